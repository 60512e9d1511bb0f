#include "AppContext.h"
#include "CalBackup.h"
#include "Calibrator_Setup.h"
#include "CommandRunner.h"
#include "CommandSignals.h"
#include "DesktopIdentity.h"
#include "DriftCommand.h"
#include "FormMain.h"
#include "RecordCommands.h"
#include "RecordStore.h"
#include "Recorder.h"
#include "RecordsInstall.h"
#include "ReportCommand.h"
#include "SignalClose.h"
#include "StartOptions.h"
#include "TraceCsv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// The width of the terminal standard error goes to, or of a usual one.
int terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

// A command runs with no window system at all: no display is needed.
int runCommand(int argc, char* argv[], const StartOptions& options) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(SettingsStore::kAppName));
    AppContext context;
    context.setBackupFolder(DefaultBackupFolder());
    TraceFile traceFile(context.links().trace());
    if (!options.traceFile.isEmpty() && !traceFile.open(options.traceFile)) {
        std::fprintf(stderr, "k500setup: cannot write the trace to %s: %s\n",
                     qPrintable(options.traceFile), qPrintable(traceFile.errorString()));
        return kExitFileError;
    }
    LoadActiveInstrument(context);
    QTextStream out(stdout);
    QTextStream err(stderr);
    Recorder recorder(context.settings());
    InstallRecorderForCommand(context, recorder, err);
    InstallStoreGuard(context, recorder);
    QTextStream in(stdin);
    // A records command leaves no calibrator in an access mode and writes its records in
    // transactions: a signal ends it as it ends any program.
    if (!IsRecordsCommand(options.command))
        CatchCommandSignals();
    CommandIo io{out,
                 err,
                 isatty(STDERR_FILENO) == 1,
                 terminalColumns(),
                 [&in]() -> std::optional<QString> {
                     // Nothing is under way while the question waits: a signal ends it at once.
                     const SignalsEndAtOnce endAtOnce;
                     QString line;
                     if (!in.readLineInto(&line))
                         return std::nullopt;
                     return line;
                 },
                 CommandSignal};
    const int code = RunCommand(options, context, io);
    out.flush();
    err.flush();
    return code;
}

// "drift" reads the service records only: no link, no calibrator.
int runDrift(int argc, char* argv[], const QStringList& arguments) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(SettingsStore::kAppName));
    AppContext context;
    RecordStore store(context.settings().read(QStringLiteral("Records_Database")));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!store.message().isEmpty())
        err << "k500setup: " << store.message() << '\n';
    const int code = RunDriftCommand(arguments, store, out, err);
    out.flush();
    err.flush();
    return code;
}

// "report" reads the service records only: no link, no calibrator. It draws a PDF, for which
// Qt needs its GUI module, but never a window: the offscreen platform needs no display.
int runReport(int argc, char* argv[], const QStringList& arguments) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(SettingsStore::kAppName));
    AppContext context;
    const ReportCommandContext report{context.settings().read(QStringLiteral("Records_Database")),
                                      RecordStore::defaultLocalFile(),
                                      [](int range) { return RangeRowLabel(short(range)); },
                                      QStringLiteral("k500setup ") + ProgramVersion(), QLocale()};
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = RunReportCommand(arguments, report, out, err);
    out.flush();
    err.flush();
    return code;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.value(1) == QLatin1String("drift"))
        return runDrift(argc, argv, arguments);
    if (arguments.value(1) == QLatin1String("report"))
        return runReport(argc, argv, arguments);
    StartOptions options;
    if (const std::optional<int> code = ParseStartOptions(arguments, options))
        return *code;
    if (!options.command.isEmpty())
        return runCommand(argc, argv, options);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(SettingsStore::kAppName));
    SetDesktopIdentity();
    // The main window ends the program itself, after its shutdown sequence.
    QApplication::setQuitOnLastWindowClosed(false);

    AppContext context;
    context.setBackupFolder(DefaultBackupFolder());
    TraceFile traceFile(context.links().trace());
    if (!options.traceFile.isEmpty() && !traceFile.open(options.traceFile)) {
        std::fprintf(stderr, "k500setup: cannot write the trace to %s: %s\n",
                     qPrintable(options.traceFile), qPrintable(traceFile.errorString()));
        return 2;
    }
    LoadActiveInstrument(context);
    // Records go to the main window's status box; the spool is forwarded at start-up.
    Recorder recorder(context.settings());
    InstallRecorderForWindows(context, recorder);
    // Before a window stores factors, their values are judged against the service records.
    InstallStoreGuard(context, recorder);
    FormMain main(context);
    if (!main.Load())
        return 0;
    CloseOnTerminationSignals(&main);
    recorder.store(); // opens the records, forwarding any that wait for the server
    main.show();
    const int code = app.exec();
    main.finishShutdown();
    return code;
}
