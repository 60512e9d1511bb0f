/*
 * Runs the drift command. It parses the command line, checks its numbers, reads one factor history
 * of the calibrator from the record store and writes the drift table, a header and then one line
 * each, to out. Every complaint goes to err with the program's name in front. The exit codes are
 * the constants below, with 0 for success, and nothing is written to out unless there is at least
 * one line.
 */
#include "DriftCommand.h"

#include "DriftTable.h"
#include "RecordStore.h"

#include <QCommandLineParser>

namespace {

constexpr int kNoRecords = 1;
constexpr int kBadCommandLine = 2;
constexpr int kRecordsUnreadable = 3;

// A whole number within [low, high], or nothing.
std::optional<int> wholeNumber(const QString& text, int low, int high) {
    bool ok = false;
    // toInt refuses text such as "1.5" or "12a". The bounds are inclusive: "--range 149" passes
    // and "150" is refused.
    const int v = text.toInt(&ok);
    return ok && v >= low && v <= high ? std::optional<int>(v) : std::nullopt;
}

} // namespace

QString DriftCommandHelp() {
    return QStringLiteral(
        "  drift SERIAL [--range N] [--factor I] [--limit-ppm X]\n"
        "                           The drift of each factor of calibrator SERIAL across its\n"
        "                           service records: tab-separated lines with a header (range,\n"
        "                           label, factor index as compare gives it, services, first and\n"
        "                           last date, rate per year in counts and in ppm, scatter, and\n"
        "                           with --limit-ppm the date the 95 % prediction band reaches\n"
        "                           X ppm from the first value).\n"
        "                           Reads the service records only; exits 1 when there are none\n"
        "                           of SERIAL.\n");
}

int RunDriftCommand(const QStringList& arguments, RecordStore& store, QTextStream& out,
                    QTextStream& err) {
    QCommandLineParser parser;
    const QCommandLineOption range(QStringLiteral("range"), QString(), QStringLiteral("N"));
    const QCommandLineOption factor(QStringLiteral("factor"), QString(), QStringLiteral("I"));
    const QCommandLineOption limit(QStringLiteral("limit-ppm"), QString(), QStringLiteral("X"));
    parser.addOptions({range, factor, limit});
    const auto refuse = [&err](const QString& why) {
        err << "k500setup: " << why << '\n';
        return kBadCommandLine;
    };
    // Fails on an unknown option or an option without its value. parse takes the first argument as
    // the program name, so the positional arguments are "drift" and the serial.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    // Refuses "drift" alone, two serials, or any other first word.
    if (positional.size() != 2 || positional[0] != QLatin1String("drift"))
        return refuse(QStringLiteral("drift takes one serial number; see --help"));
    const QString serial = positional[1];
    DriftTableOptions options;
    if (parser.isSet(range)) {
        const std::optional<int> n = wholeNumber(parser.value(range), 1, 149);
        if (!n)
            return refuse(QStringLiteral("--range takes a range number from 1 to 149"));
        options.range = *n;
    }
    if (parser.isSet(factor)) {
        const std::optional<int> n = wholeNumber(parser.value(factor), 0, 65);
        if (!n)
            return refuse(QStringLiteral("--factor takes a factor index from 0 to 65"));
        options.factor = *n;
    }
    if (parser.isSet(limit)) {
        bool ok = false;
        const double ppm = parser.value(limit).toDouble(&ok);
        // !(ppm > 0) refuses NaN as well as 0 and negative numbers.
        if (!ok || !(ppm > 0))
            return refuse(QStringLiteral("--limit-ppm takes a number of ppm above 0"));
        options.limitPpm = ppm;
    }

    // Checked only after the command line, so a bad command line still exits 2 while the records
    // are off.
    if (store.mode() == RecordStore::Mode::Off) {
        err << "k500setup: no service records are kept (Records_Database is off)\n";
        return kRecordsUnreadable;
    }
    const QList<FactorPoint> points = store.factorHistory(serial, options.range, options.factor);
    // An empty history with no error means no records, not a failure: it goes on and ends in exit
    // 1 below.
    if (points.isEmpty() && !store.lastError().isEmpty()) {
        err << "k500setup: " << store.lastError() << '\n';
        return kRecordsUnreadable;
    }
    const QStringList lines = DriftTableLines(GroupFactorHistory(points), options);
    if (lines.isEmpty()) {
        err << "k500setup: no records of calibrator " << serial
            << (options.range || options.factor >= 0 ? QStringLiteral(" for that range and factor")
                                                     : QString())
            << '\n';
        return kNoRecords;
    }
    // The header is built from the options, so it matches the lines' columns, such as the forecast
    // column with --limit-ppm.
    out << DriftTableHeader(options) << '\n';
    for (const QString& line : lines)
        out << line << '\n';
    return 0;
}
