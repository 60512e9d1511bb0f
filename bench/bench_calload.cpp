// How long "Load from Calibrator" takes for all 149 ranges against the simulated calibrator on
// a pseudo-terminal, compared with the least it can take: the wire time of the bytes exchanged
// plus the pause the link keeps before each command. Runs the window's own load operation,
// once unpaced and once with the simulator paced like a 9600-baud line; prints its figures.
// The simulator runs as a process of its own (k500sim), so the CPU time is the utility's alone.
//
//   bench_calload [path of k500sim]
//   bench/calload-on-display    (the same on an X display of its own, as a technician sees it)
#include "AppContext.h"
#include "CalDataGroup.h"
#include "CalGrid.h"
#include "CpuTime.h"
#include "FormCalFactors.h"
#include "FormIoTrace.h"
#include "LinkWait.h"
#include "SerialPortObject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRanges = FormCalFactors::kRanges;
constexpr int kBaud = 9600;

struct Figures {
    double elapsedS = 0;
    double cpuS = 0;
    qint64 bytesOut = 0; // commands and their CR
    qint64 bytesIn = 0;  // replies
    double pacingS = 0;  // the link's pauses before the commands
    double wireS = 0;    // all bytes at 9600 baud, 10 bits a byte
    double replyWireS = 0;
    double simCpuS = 0; // the simulator process, for comparison
};

double wireSeconds(qint64 bytes) {
    return double(bytes) * 10.0 / kBaud;
}

bool run(const QString& simulator, int baud, Figures& out, bool traced = false) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("pty"));
    const QString log = dir.filePath(QStringLiteral("commands.log"));
    QProcess sim;
    sim.start(simulator, {QStringLiteral("--pty"), link, QStringLiteral("--baud"),
                          QString::number(baud), QStringLiteral("--log"), log});
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simulator));
        return false;
    }
    const double simCpu0 = CpuSeconds(RUSAGE_CHILDREN);

    AppContext context(dir.filePath(QStringLiteral("K500SETUP.ini")));
    context.settings().write(QStringLiteral("COM1"), link);
    LoadActiveInstrument(context);
    SerialPortObject port(&context.settings());
    port.setCommPort(1);
    context.activeDriver()->SetCommControl(&port);

    auto* window = context.window<FormCalFactors>([&] { return new FormCalFactors(context); });
    window->show();
    if (traced)
        context.window<FormIoTrace>([&] { return new FormIoTrace(context); })->show();
    // Opens the port (a lone CR and its settling time), then lets the pacing run down so the
    // first command of the load starts from rest like any other first command.
    context.activeDriver()->SendString(QStringLiteral("*IDN?"), true, 2, 0);
    LinkSleep(300);

    // The simulator holds its factory factors; a model of our own gives the same replies.
    const k500sim::CalDataGroup factory;
    // The floor, exchange by exchange, as the link spends it: after a reply is in, the link
    // pauses before the next command (20 ms when the previous command went out less than
    // 0.2 s before, else 5 ms), then the command reaches the simulator at once over the
    // pseudo-terminal and the reply comes at the simulator's pace. So the pause follows the
    // reply's wire time, never overlaps it, and the time since the previous command is that
    // reply's wire time.
    double previousExchangeS = 1.0;
    for (int r = 1; r <= kRanges; ++r) {
        const qint64 command = QByteArray("CAL:PRINT ").size() + QByteArray::number(r).size() + 1;
        const qint64 reply = factory.printReply(r).size();
        out.bytesOut += command;
        out.bytesIn += reply;
        out.pacingS += previousExchangeS < 0.2 ? 0.020 : 0.005;
        previousExchangeS = baud > 0 ? wireSeconds(reply) : 0.0;
    }
    out.wireS = wireSeconds(out.bytesOut + out.bytesIn);
    out.replyWireS = wireSeconds(out.bytesIn);

    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    window->Command_LoadAllCalFactors_Click();
    out.elapsedS = double(clock.nsecsElapsed()) / 1e9;
    out.cpuS = CpuSeconds() - cpu0;

    sim.terminate();
    sim.waitForFinished(5000);
    out.simCpuS = CpuSeconds(RUSAGE_CHILDREN) - simCpu0;

    QFile logFile(log);
    const QByteArray received =
        logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray();
    const int prints = int(received.count("CAL:PRINT "));
    const bool whole =
        window->grid()->TextMatrix(101, 66) == QString::number(factory.factors(101).value(65));
    if (prints != kRanges || !whole) {
        std::fprintf(stderr, "load incomplete: %d commands, last cell of range 101 %s\n", prints,
                     whole ? "right" : "wrong");
        return false;
    }
    return true;
}

// "k500setup backup" as a process of its own against the unpaced simulator: elapsed from the
// start of the process to its end, start-up included.
bool runBackupCommand(const QString& simulator, const QString& program, Figures& out) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("pty"));
    QProcess sim;
    sim.start(simulator, {QStringLiteral("--pty"), link});
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simulator));
        return false;
    }
    // Unpaced, every exchange is over within 0.2 s of the one before: 20 ms before each but
    // the first. The command asks the instrument who it is before the 149 ranges.
    out.pacingS = 0.005 + 0.020 * kRanges;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    QProcess cli;
    cli.setProcessEnvironment(env);
    const QString file = dir.filePath(QStringLiteral("out.cal"));
    QElapsedTimer clock;
    clock.start();
    cli.start(program, {QStringLiteral("backup"), QStringLiteral("--port"), link, file});
    const bool finished = cli.waitForFinished(120000);
    out.elapsedS = double(clock.nsecsElapsed()) / 1e9;
    sim.terminate();
    sim.waitForFinished(5000);
    QFile written(file);
    if (!finished || cli.exitCode() != 0 || !written.open(QIODevice::ReadOnly) ||
        written.readAll().count("\r\n") != kRanges) {
        std::fprintf(stderr, "k500setup backup failed: %s\n",
                     cli.readAllStandardError().constData());
        return false;
    }
    return true;
}

void report(const char* title, const Figures& f, bool paced, double goal) {
    const double floorS = (paced ? f.replyWireS : 0.0) + f.pacingS;
    std::printf("%s\n", title);
    std::printf("  bytes: %lld out (commands + CR), %lld in (replies), %lld in all\n",
                (long long)f.bytesOut, (long long)f.bytesIn, (long long)(f.bytesOut + f.bytesIn));
    std::printf("  wire time of those bytes at %d baud: %.3f s (replies alone %.3f s)\n", kBaud,
                f.wireS, f.replyWireS);
    std::printf("  pacing before the commands: %.3f s\n", f.pacingS);
    std::printf("  floor: %.3f s%s\n", floorS,
                paced ? " (the replies' wire time + the pauses before the commands; the "
                        "simulator paces only its replies)"
                      : " (pacing)");
    std::printf("  elapsed: %.3f s = %.3f x floor (goal: within %.0f%%)\n", f.elapsedS,
                f.elapsedS / floorS, goal * 100.0);
    std::printf("  CPU time: %.3f s = %.1f%% of elapsed (goal: under 10%%); the simulator's "
                "process: %.3f s\n",
                f.cpuS, 100.0 * f.cpuS / f.elapsedS, f.simCpuS);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString simulator =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(K500SIM_PATH);
    Figures unpaced;
    Figures paced;
    Figures traced;
    if (!run(simulator, 0, unpaced) || !run(simulator, kBaud, paced) ||
        !run(simulator, 0, traced, true))
        return 1;
    const bool display = QGuiApplication::platformName() != QLatin1String("offscreen");
    std::printf("Load from Calibrator, %d ranges, window shown %s, over a pseudo-terminal\n",
                kRanges, display ? "on a display" : "offscreen");
    report("unpaced simulator:", unpaced, false, 0.15);
    report("simulator paced at 9600 baud:", paced, true, display ? 0.05 : 0.10);
    std::printf("unpaced, with the I/O Trace window open:\n");
    std::printf("  elapsed: %.3f s = %.3f x the load with it closed (goal: under 1.05)\n",
                traced.elapsedS, traced.elapsedS / unpaced.elapsedS);
    std::printf("  CPU time: %.3f s against %.3f s closed\n", traced.cpuS, unpaced.cpuS);
    Figures command;
    if (!runBackupCommand(simulator, QStringLiteral(K500SETUP_PATH), command))
        return 1;
    std::printf("k500setup backup (a process of its own, start-up included), unpaced simulator:\n");
    std::printf("  pacing floor: %.3f s\n", command.pacingS);
    std::printf("  elapsed: %.3f s = %.3f x floor (goal: within 1.10 x)\n", command.elapsedS,
                command.elapsedS / command.pacingS);
    return 0;
}
