/*
 * Runs the report subcommand: checks the command line, tries the output path, then opens the
 * record store and has MakeServiceReportFile write the PDF. Each outcome becomes an exit code and
 * a line on `out` or `err`. Every refusal before the store is opened returns 2 or 3 and writes
 * nothing.
 */
#include "ReportCommand.h"

#include "RecordStore.h"
#include "ServiceReportFile.h"
#include "ServiceReportWriter.h"

#include <QCommandLineParser>

namespace {

constexpr int kDone = 0;
// No records and a bad command line share exit code 2, as the header's list of codes has it.
constexpr int kNoRecords = 2;
constexpr int kBadCommandLine = 2;
constexpr int kCannotWrite = 3;

// Refuses anything that is not a valid date or is not exactly ten characters, the length of
// YYYY-MM-DD.
std::optional<QDate> parseDate(const QString& text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || text.size() != 10)
        return std::nullopt;
    return date;
}

} // namespace

QString ReportCommandHelp() {
    return QStringLiteral(
        "  report SERIAL --out FILE.pdf [--from DATE] [--to DATE] [--paper a4|letter]\n"
        "         [--limit-ppm X]\n"
        "                           Write the service report of calibrator SERIAL from its\n"
        "                           service records as a PDF/A file: the records from DATE to\n"
        "                           DATE (YYYY-MM-DD, UTC), by default those of its most recent\n"
        "                           day of records. The paper follows the locale unless given.\n"
        "                           FILE.pdf is tried before the records are read. The drift\n"
        "                           summary gives, with --limit-ppm, the date each factor's\n"
        "                           95 % prediction band reaches X ppm from its first value.\n");
}

int RunReportCommand(const QStringList& arguments, const ReportCommandContext& context,
                     QTextStream& out, QTextStream& err) {
    QCommandLineParser parser;
    const QCommandLineOption fromOption(QStringLiteral("from"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption toOption(QStringLiteral("to"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption outOption(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption paperOption(QStringLiteral("paper"), QString(),
                                         QStringLiteral("PAPER"));
    const QCommandLineOption limitOption(QStringLiteral("limit-ppm"), QString(),
                                         QStringLiteral("X"));
    parser.addOptions({fromOption, toOption, outOption, paperOption, limitOption});
    // Every refusal is one prefixed line on `err` and exit code 2.
    auto refuse = [&err](const QString& why) {
        err << "k500setup report: " << why << '\n';
        return kBadCommandLine;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    // parse() takes arguments[0] as the program name, so "report" comes first among the positional
    // arguments and mid(1) leaves the serial.
    const QStringList positional = parser.positionalArguments().mid(1); // "report" itself
    if (positional.size() != 1)
        return refuse(QStringLiteral("give one serial number (report SERIAL --out FILE.pdf)"));
    if (!parser.isSet(outOption))
        return refuse(QStringLiteral("give the file to write with --out FILE.pdf"));

    ReportRequest request{positional.first(), {}, std::nullopt};
    ReportPeriod& period = request.period;
    // Both ends are handled by one loop over (option, field) pairs. A date that is given but bad
    // refuses and names its option: "--to soon" gives "--to takes a date as YYYY-MM-DD, not
    // "soon"".
    for (const auto& [option, end] :
         {std::pair{&fromOption, &period.from}, {&toOption, &period.to}}) {
        if (!parser.isSet(*option))
            continue;
        *end = parseDate(parser.value(*option));
        if (!*end)
            return refuse(QStringLiteral("--%1 takes a date as YYYY-MM-DD, not \"%2\"")
                              .arg(option->names().first(), parser.value(*option)));
    }
    // Equal dates are allowed and give a single day.
    if (period.from && period.to && *period.from > *period.to)
        return refuse(QStringLiteral("--from is after --to"));
    // The locale chooses the paper unless --paper names one.
    ReportPaper paper = PaperForLocale(context.locale);
    if (parser.isSet(paperOption)) {
        const std::optional<ReportPaper> chosen = ParseReportPaper(parser.value(paperOption));
        if (!chosen)
            return refuse(QStringLiteral("--paper takes a4 or letter"));
        paper = *chosen;
    }

    if (parser.isSet(limitOption)) {
        bool ok = false;
        // "0", "-5" and "abc" are all refused, so a set limit is always above 0.
        request.limitPpm = parser.value(limitOption).toDouble(&ok);
        if (!ok || *request.limitPpm <= 0)
            return refuse(QStringLiteral("--limit-ppm takes a number of ppm above 0"));
    }

    const QString path = parser.value(outOption);
    QString why;
    // The path is tried before the store is opened, so a bad path fails fast with code 3.
    if (!ReportPathWritable(path, &why)) {
        err << "k500setup report: cannot write " << path << ": " << why << '\n';
        return kCannotWrite;
    }

    const RecordStore store(context.databaseSetting, context.localFile);
    // The store's message goes to `err` as a note and does not stop the report.
    if (!store.message().isEmpty())
        err << "k500setup report: " << store.message() << '\n';
    const ServiceReportFile made =
        MakeServiceReportFile(store, request, path, paper, context.label, context.madeBy);
    // Written goes to `out` with code 0, and NoRecords goes to `err` with code 2. CannotWrite,
    // Unreadable and any other value fall through to the line below and code 3.
    switch (made.result) {
    case ServiceReportFile::Result::Written:
        out << made.message << '\n';
        return kDone;
    case ServiceReportFile::Result::NoRecords:
        err << "k500setup report: " << made.message << '\n';
        return kNoRecords;
    case ServiceReportFile::Result::CannotWrite:
    case ServiceReportFile::Result::Unreadable:
        break;
    }
    err << "k500setup report: " << made.message << '\n';
    return kCannotWrite;
}
