/*
 * Turns the program's arguments into StartOptions before any Qt application object exists, and
 * supplies the version and help texts that go with them. ParseStartOptions builds a
 * QCommandLineParser whose description ends with CommandsHelpText, answers --help and --version
 * itself, then copies the options and checks the command word against kCommands. Commands that
 * IsRecordsCommand accepts skip that table and the checks after it, keeping every remaining
 * argument. A returned code means the program should end with it. An empty result means go on; an
 * empty command then means the windows start.
 */
#include "StartOptions.h"

#include "DriftCommand.h"
#include "RecordCommands.h"
#include "ReportCommand.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {
// Each command and whether it takes a file.
struct CommandName {
    // The command word exactly as typed; the comparison is case-sensitive.
    const char* name;
    // True when exactly one positional argument must follow the command, false when none may.
    bool takesFile;
};
// Looked up by a linear scan. drift and report are absent because main dispatches them before
// parsing; any other word not here and not a records command is refused.
constexpr CommandName kCommands[] = {{"identify", false},   {"backup", true},
                                     {"restore", true},     {"compare", true},
                                     {"spec-backup", true}, {"spec-restore", true}};
} // namespace

// Joins the two version macros with a dot, so major 3 and minor 12 give "3.12".
QString ProgramVersion() {
    return QStringLiteral("%1.%2").arg(K500_VERSION_MAJOR).arg(K500_VERSION_MINOR);
}

// The drift and report sections come from their own commands and are spliced between the records
// commands and the notes on links, backups and exit codes; the text only describes, nothing here
// enforces it.
QString CommandsHelpText() {
    return QStringLiteral(
        "Commands (run without windows; no display is needed):\n"
        "  identify                 Print the calibrator's identity.\n"
        "  backup FILE.cal          Read the calibration factors of all 149 ranges into FILE.cal,\n"
        "                           as the Calibration Factors window's \"Save to File\" writes "
        "it.\n"
        "  restore FILE.cal         Store the factors of FILE.cal that differ from the\n"
        "                           calibrator's. Asks first unless --yes is given; backs up the\n"
        "                           factors it replaces into the backups folder beforehand.\n"
        "                           A value far beyond its factor's history in the\n"
        "                           service records (its sign turned, a digit too many,\n"
        "                           another column's or calibrator's value) stops it with\n"
        "                           exit 2, listing them, unless --accept-unusual is given.\n"
        "  compare FILE.cal         List every factor on which FILE.cal and the calibrator "
        "differ:\n"
        "                           range label, factor number (as CALIBRATION:SETCAL numbers "
        "it),\n"
        "                           the file's value and the calibrator's.\n"
        "  spec-backup FILE.spec    Read the calibrator's specification table into FILE.spec,\n"
        "                           as the Specifications window's \"Save to File\" writes it.\n"
        "  spec-restore FILE.spec   Store every value of FILE.spec in the calibrator, as the\n"
        "                           Specifications window's \"Load from File\" and \"Save To\n"
        "                           Meter\" do, then the specification information record.\n"
        "                           Asks first unless --yes is given.\n"
        "  records [SERIAL]         List the service records (of one calibrator), newest first,\n"
        "                           tab-separated: UTC time, serial number, model, kind,\n"
        "                           technician, bench, outcome, number of values.\n"
        "  records --export SERIAL FILE.csv\n"
        "                           Write every recorded factor value of that calibrator:\n"
        "                           time, range, factor number, value.\n"
        "  records --sync           Forward the records waiting for the records server.\n"
        "  import FILE.cal... [--serial SN --model M --date DATE]\n"
        "                           Take .cal files into the service records: automatic backups\n"
        "                           by their names, any other file with --serial and --date.\n"
        "                           A file imported before adds nothing.\n") +
        DriftCommandHelp() + ReportCommandHelp() +
        QStringLiteral(
        "\n"
        "The link is the one in the settings unless --port, --gpib, --usb or --ethernet names\n"
        "another for this run (a relative --port is a path from the working folder). Every\n"
        "command first asks the instrument who it is and refuses anything but a K500-series\n"
        "calibrator. restore, compare and spec-restore check the whole file before anything is\n"
        "sent: a .cal file has 149 lines, line k starting with k as three digits and a colon;\n"
        "a .spec file has the table's 70 rows in order, row k labelled R and k; every value\n"
        "must be one the calibrator takes. A file that fails names the line and why, and\n"
        "nothing is sent. backup and spec-backup check that FILE can be written first.\n"
        "Factors 62 to 65, which the calibrator prints but never stores, are not sent by\n"
        "restore and are listed apart, not counted, by compare. Progress (\"Range r of 149\")\n"
        "goes to standard error, as a bar the width of the terminal when that is one.\n"
        "\n"
        "SIGINT (Ctrl-C), SIGTERM or SIGHUP ends a command after the exchange under way: the\n"
        "calibrator is taken out of setup or calibration mode and the command says how far it\n"
        "got. While a question waits for its answer a signal ends the program at once.\n"
        "\n"
        "Automatic backups: before restore (and before every operation of the windows that\n"
        "destroys calibration factors) the factors are written to\n"
        "$XDG_DATA_HOME/K500SETUP/backups (default ~/.local/share/K500SETUP/backups) as\n"
        "<model>-<serial number>-<yyyyMMdd-HHmmss>.cal, and before spec-restore the\n"
        "specification table as <model>-<serial number>-<yyyyMMdd-HHmmss>.spec; the newest 100\n"
        "of each calibrator are kept, of each kind. When that backup cannot be made, restore\n"
        "and spec-restore ask whether to go on; with --yes they do not.\n"
        "\n"
        "Exit codes:\n"
        "  0    done, or no differences found by compare (also a restore not confirmed)\n"
        "  1    differences found by compare; no records of the calibrator for drift\n"
        "  2    the link failed (the message says how: no such device, not a serial device,\n"
        "       no permission, replies that cannot be read), the calibrator did not answer,\n"
        "       refused or left unanswered a value, the instrument is not a K500-series\n"
        "       calibrator; or a command line that cannot be understood; or values restore\n"
        "       found unusual; no records of the calibrator (or of the period) for report\n"
        "  3    a file error: the file cannot be read, is not one of ours, or cannot be\n"
        "       written; or the results could not be written to standard output; also a\n"
        "       command whose service record was kept nowhere; the service records cannot be\n"
        "       read for drift or report\n"
        "  128+n  ended by signal n (130 SIGINT, 143 SIGTERM, 129 SIGHUP)\n"
        "\n"
        "Service records: every read and store is recorded in\n"
        "$XDG_DATA_HOME/K500SETUP/records.sqlite, or on the PostgreSQL server that the setting\n"
        "Records_Database (postgresql://user@host[:port]/dbname) names; \"off\" keeps none.\n");
}

// options is written only after parsing succeeds and neither --help nor --version is set; a later
// refusal can leave it partly filled, since the trace, link and flag fields are copied before the
// command is checked.
std::optional<int> ParseStartOptions(const QStringList& arguments, StartOptions& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Service and factory setup of K500-series calibrators.\n\n") +
        CommandsHelpText());
    // Both are answered below by hand, because parser.process() would need an application object
    // and would end the program itself.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Options built with a third argument take a value, given as "--trace out.log" or
    // "--trace=out.log"; those without one are flags.
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Write every exchange with the instrument to <file> as it happens."),
        QStringLiteral("file"));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Serial link through <device> for this run (the stored port number "
                       "is mapped to it; the settings are not changed)."),
        QStringLiteral("device"));
    const QCommandLineOption gpib(QStringLiteral("gpib"),
                                  QStringLiteral("GPIB link to primary <address>."),
                                  QStringLiteral("address"));
    const QCommandLineOption usb(QStringLiteral("usb"),
                                 QStringLiteral("USB link to the device with <serial> number."),
                                 QStringLiteral("serial"));
    const QCommandLineOption ethernet(QStringLiteral("ethernet"),
                                      QStringLiteral("Ethernet link to the module at <ip:port>."),
                                      QStringLiteral("ip:port"));
    const QCommandLineOption yes(QStringLiteral("yes"),
                                 QStringLiteral("restore, spec-restore: do not ask before "
                                                "storing."));
    const QCommandLineOption acceptUnusual(
        QStringLiteral("accept-unusual"),
        QStringLiteral("restore: store values far beyond their factor's history as well."));
    // A flag only: the SERIAL and FILE that follow --export stay positional and reach
    // options.arguments.
    const QCommandLineOption exportRecords(
        QStringLiteral("export"), QStringLiteral("records: write one calibrator's factor values."));
    const QCommandLineOption syncRecords(QStringLiteral("sync"),
                                         QStringLiteral("records: forward waiting records."));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("import: the files' serial <number>."),
                                    QStringLiteral("number"));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("import: the files' calibrator <model>."),
                                   QStringLiteral("model"));
    const QCommandLineOption date(QStringLiteral("date"),
                                  QStringLiteral("import: the files' <date> (ISO 8601)."),
                                  QStringLiteral("date"));
    // Every option has to be in this list; one declared above but left out would make parse()
    // reject it as unknown.
    for (const QCommandLineOption* o : {&trace, &port, &gpib, &usb, &ethernet, &yes, &acceptUnusual,
                                        &exportRecords, &syncRecords, &serial, &model, &date})
        parser.addOption(*o);
    // This only shapes the help text; parse() accepts any number of positional arguments, and
    // their count is checked below per command.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("identify, backup, restore, compare, "
                                                "spec-backup, spec-restore, records, import, drift "
                                                "or report; none starts the windows."),
                                 QStringLiteral("[command [file]]"));

    // Every refusal prints one line prefixed with the program name to standard error and gives
    // exit 2, the code the help lists for a command line that cannot be understood.
    const auto refuse = [](const QString& why) {
        std::fprintf(stderr, "k500setup: %s\n", qPrintable(why));
        return 2;
    };
    // Unknown options and an option missing its value end here, with Qt's own message.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        // Parsed before the application object exists, so the text has no program name yet.
        QString text = parser.helpText();
        text.replace(QLatin1String("<executable_name>"), QLatin1String("k500setup"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    // Printed directly rather than through parser.showVersion(), which reads the version from the
    // application object that does not exist yet.
    if (parser.isSet(version)) {
        std::printf("k500setup %s\n", qPrintable(ProgramVersion()));
        return 0;
    }
    // Copied before the command is known, so these are set even when the command is refused a few
    // lines later.
    options.traceFile = parser.value(trace);
    options.yes = parser.isSet(yes);
    options.acceptUnusual = parser.isSet(acceptUnusual);
    // Filled in LinkChoice's member order: port, gpib, usb, ethernet.
    options.link = {parser.value(port), parser.value(gpib), parser.value(usb),
                    parser.value(ethernet)};
    // How many link options were given; "--port /dev/ttyUSB0 --gpib 5" counts 2 and is refused
    // below, but only for the commands of kCommands.
    const int links = int(!options.link.port.isEmpty()) + int(!options.link.gpib.isEmpty()) +
                      int(!options.link.usb.isEmpty()) + int(!options.link.ethernet.isEmpty());
    QStringList positional = parser.positionalArguments();
    // No command starts the windows. The link options, --yes and --accept-unusual only mean
    // something to a command and are refused here; --trace alone is let through, since main opens
    // the trace for the windows as well.
    if (positional.isEmpty()) {
        if (links > 0 || options.yes || options.acceptUnusual)
            return refuse(QStringLiteral("--port, --gpib, --usb, --ethernet, --yes and "
                                         "--accept-unusual go with a command; see --help"));
        return std::nullopt;
    }
    // The first positional argument is the command; positional keeps only what follows it.
    const QString command = positional.takeFirst();
    // The service-record commands take their own arguments (none to several).
    if (IsRecordsCommand(command)) {
        options.command = command;
        options.arguments = positional;
        options.exportRecords = parser.isSet(exportRecords);
        options.syncRecords = parser.isSet(syncRecords);
        options.serial = parser.value(serial);
        options.model = parser.value(model);
        options.date = parser.value(date);
        return std::nullopt;
    }
    // The names are distinct, so at most one entry matches.
    const CommandName* known = nullptr;
    for (const CommandName& c : kCommands)
        if (command == QLatin1String(c.name))
            known = &c;
    // A misspelt word such as "bakup" prints "unknown command bakup; see --help" and exits 2.
    if (!known)
        return refuse(QStringLiteral("unknown command %1; see --help").arg(command));
    // Checked only after the command is known, so an unknown command is named first even when
    // several links are given.
    if (links > 1)
        return refuse(QStringLiteral("name one link at most"));
    // "backup" with no file, or with two, is refused here.
    if (known->takesFile && positional.size() != 1)
        return refuse(QStringLiteral("%1 takes one file").arg(command));
    // "identify extra" is refused, naming "extra".
    if (!known->takesFile && !positional.isEmpty())
        return refuse(QStringLiteral("unexpected argument %1").arg(positional.constFirst()));
    options.command = command;
    // value(0) gives an empty string when no file follows, as for identify.
    options.file = positional.value(0);
    return std::nullopt;
}
