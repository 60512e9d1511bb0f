// k500sim: a simulated K500-family calibrator behind a pseudo-terminal (and, on request, a
// simulated Ethernet-serial module), for trying the utility without an instrument on the bench.

#include "AdjustGroup.h"
#include "BackupHistory.h"
#include "CalibratorModel.h"
#include "EthernetModule.h"
#include "ModuleOptions.h"
#include "PtyServer.h"
#include "UsbPresence.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using k500sim::CalibratorModel;
using k500sim::PtyServer;

namespace {

// Self-pipe: the signal handler writes into end 1 and the event loop reads end 0. Both stay -1
// until installSignalHandlers succeeds.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only async-signal-safe work here; the event loop picks the byte up.
    const char byte = 1;
    // errno is saved and restored so the interrupted code does not see a value that this write
    // changed. The result is ignored: when the non-blocking pipe is full, a wake-up byte is
    // already waiting in it.
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool installSignalHandlers() {
    // O_NONBLOCK keeps the handler from blocking on a full pipe and lets the drain loop stop when
    // the pipe is empty. O_CLOEXEC keeps both ends out of any child process.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by one of these signals resume instead of failing
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    // SIGTERM, SIGINT and SIGHUP all lead to the same orderly quit, so main returns and the
    // destructors run.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(sig, &sa, nullptr) != 0)
            return false;
    }
    return true;
}

// Every command-line or start-up failure ends the same way: one line on stderr and exit status 2.
int fail(const QString& message) {
    std::fprintf(stderr, "k500sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("k500sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated K500-family calibrator on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption ptyOption(QStringLiteral("pty"),
                                       QStringLiteral("Symlink to create, pointing at the slave."),
                                       QStringLiteral("PATH"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Append every command received to FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption baudOption(QStringLiteral("baud"),
                                        QStringLiteral("Pace output like a line at N baud."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption modelOption(QStringLiteral("model"),
                                         QStringLiteral("k500, k940, v746 or foreign."),
                                         QStringLiteral("MODEL"), QStringLiteral("k500"));
    const QCommandLineOption identityOption(QStringLiteral("identity"),
                                            QStringLiteral("Reply to *IDN? with TEXT."),
                                            QStringLiteral("TEXT"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Inject a fault (repeatable)."),
                                         QStringLiteral("NAME[=VALUE]"));
    const QCommandLineOption kvOption(QStringLiteral("kv-option"),
                                      QStringLiteral("Fit the kV amplifier option."));
    const QCommandLineOption backupsOption(
        QStringLiteral("write-backups"),
        QStringLiteral(
            "Write years of automatic backups with drifting factors into DIR, then end."),
        QStringLiteral("DIR"));
    const QCommandLineOption yearsOption(QStringLiteral("backup-years"),
                                         QStringLiteral("How many years of backups (default 5)."),
                                         QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({ptyOption, logOption, baudOption, modelOption, identityOption, faultOption,
                       kvOption, backupsOption, yearsOption});
    // UsbPresence and ModuleOptions add their options to the same parser before it parses, so
    // option checking and --help cover them too.
    k500sim::UsbPresence usb;
    usb.addOptions(parser);
    const k500sim::ModuleOptions moduleOptions;
    moduleOptions.addTo(parser);
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    // showHelp prints the help text and ends the process with status 0.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    const bool wantsBackups = parser.isSet(backupsOption);
    const bool wantsUsb = usb.requested(parser);
    const bool wantsPty = parser.isSet(ptyOption);
    // The pseudo-terminal is served at one link only, so a --pty symlink and a USB device node
    // cannot both be asked for.
    if (wantsPty && wantsUsb)
        return fail(QStringLiteral("give one of --pty PATH and --usb-tree DIR"));
    // Something must be served or written; with none of pty, USB, backups or module there is
    // nothing to do.
    if (!wantsPty && !wantsUsb && !wantsBackups && !parser.isSet(moduleOptions.module))
        return fail(QStringLiteral("--pty PATH, --usb-tree DIR or --module ADDRESS is required"));

    const QString modelName = parser.value(modelOption);
    const std::optional<CalibratorModel::Family> family = CalibratorModel::familyNamed(modelName);
    if (!family)
        return fail(QStringLiteral("unknown model %1").arg(modelName));

    bool baudOk = false;
    const int baud = parser.value(baudOption).toInt(&baudOk);
    // The default 0 passes; a negative or non-numeric value such as "-1" or "fast" ends with
    // status 2.
    if (!baudOk || baud < 0)
        return fail(QStringLiteral("bad baud rate %1").arg(parser.value(baudOption)));

    CalibratorModel model(*family);
    if (parser.isSet(identityOption))
        model.setIdentityText(parser.value(identityOption));

    model.adjust().setKvOptionInstalled(parser.isSet(kvOption));
    if (wantsBackups) {
        bool yearsOk = false;
        const int years = parser.value(yearsOption).toInt(&yearsOk);
        // Years must lie in 1 to 50, so --backup-years 0 or 51 ends with status 2.
        if (!yearsOk || years < 1 || years > 50)
            return fail(QStringLiteral("bad number of years %1").arg(parser.value(yearsOption)));
        QString error;
        const QStringList written = k500sim::WriteBackupHistory(
            model.calData(), model.identityText(), parser.value(backupsOption),
            QDateTime::currentDateTime(), years, &error);
        // An empty list means writing failed, and the reason is in error.
        if (written.isEmpty())
            return fail(error);
        std::printf("k500sim: %d backups written to %s\n", int(written.size()),
                    qPrintable(parser.value(backupsOption)));
        std::fflush(stdout);
        // With only --write-backups the program ends after writing; with a pty, USB device or
        // module as well, it goes on to serve.
        if (!wantsPty && !wantsUsb && !parser.isSet(moduleOptions.module))
            return 0;
    }
    PtyServer server(&model);
    server.setBaud(baud);
    // Each --fault is split at its first '=': "name=a=b" gives the name "name" and the value
    // "a=b", and a bare "name" gives an empty value. Any fault the server refuses stops start-up.
    for (const QString& fault : parser.values(faultOption)) {
        const qsizetype eq = fault.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? fault : fault.left(eq);
        const QString value = eq < 0 ? QString() : fault.mid(eq + 1);
        if (!server.setFault(name, value))
            return fail(QStringLiteral("bad fault %1").arg(fault));
    }
    if (parser.isSet(logOption) && !server.setLogFile(parser.value(logOption)))
        return fail(QStringLiteral("cannot open log %1").arg(parser.value(logOption)));

    // The Ethernet-serial module: its line to the instrument is shaped as the serial one.
    k500sim::EthernetModule module(&model);
    if (parser.isSet(moduleOptions.module)) {
        k500sim::EthernetModule::Config config;
        QString error;
        if (!moduleOptions.read(parser, config, error))
            return fail(error);
        module.line().setBaud(baud);
        // The faults are copied from the server, so this has to come after the --fault loop above.
        module.line().setFaults(server.faults());
        if (parser.isSet(logOption))
            module.line().setLogFile(parser.value(logOption));
        if (!module.start(config))
            return fail(QStringLiteral("cannot start the module: %1").arg(module.errorString()));
        std::printf("k500sim: module %s, data port %d, MAC %s\n",
                    qPrintable(config.address.toString()), config.dataPort, qPrintable(config.mac));
        std::fflush(stdout);
    }

    // Installed before the pty or USB device is made, so a signal that arrives once they exist
    // still goes through the loop and lets the destructors remove them.
    if (!installSignalHandlers())
        return fail(QStringLiteral("cannot install signal handlers"));
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    // Several signals may have queued bytes, so every pending byte is drained before app.exec is
    // ended and main returns normally.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char drain[16];
        while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
        }
        QCoreApplication::quit();
    });

    if (wantsPty || wantsUsb) {
        // The USB device is plugged only now, after the handlers are in place. Its device node
        // becomes the link the server makes.
        const QString link = wantsUsb ? usb.plug(parser) : parser.value(ptyOption);
        if (link.isEmpty())
            return fail(wantsUsb ? usb.errorString()
                                 : QStringLiteral("--pty PATH may not be empty"));
        if (!server.start(link))
            return fail(QStringLiteral("cannot make pty: %1").arg(server.errorString()));
        // Shows the link and the slave it points to. Flushing makes the line visible at once to a
        // script reading stdout through a pipe.
        std::printf("k500sim: %s -> %s\n", qPrintable(link), qPrintable(server.slavePath()));
        if (wantsUsb)
            std::printf("%s\n", qPrintable(usb.announcement()));
        std::fflush(stdout);
    }

    // The server's destructor removes the symlink once the loop ends.
    return app.exec();
}
