#include "CommandRunner.h"
#include "OperationHold.h"

#include "AppContext.h"
#include "CommandHooks.h"
#include "CommandRun.h"
#include "DriverFactory.h"
#include "OutputPath.h"
#include "RecordCommands.h"

#include <csignal>

namespace {

QString signalName(int number) {
    switch (number) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

// An identity reply a person could read: printable ASCII, with the fields a calibrator gives.
bool readable(const QString& reply) {
    if (reply.isEmpty())
        return false;
    for (const QChar c : reply)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return reply.contains(QLatin1Char(','));
}

} // namespace

int CommandRun::endedBySignal(const QString& howFar) {
    const int number = signalNumber();
    return fail(kExitSignalBase + number,
                QStringLiteral("interrupted by %1: %2").arg(signalName(number), howFar));
}

int CommandRun::exec() {
    if (const std::optional<int> code = checkFiles())
        return *code;
    if (const QString why = m_link.apply(m_options.link); !why.isEmpty())
        return fail(kExitNoAnswer, why);
    if (const std::optional<int> code = askIdentity())
        return *code;
    const QString& command = m_options.command;
    if (command == QLatin1String("identify"))
        return identify();
    if (command == QLatin1String("backup"))
        return backup();
    if (command == QLatin1String("compare"))
        return compareWithFile();
    if (command == QLatin1String("restore"))
        return restore();
    if (command == QLatin1String("spec-backup"))
        return specBackup();
    return specRestore();
}

std::optional<int> CommandRun::checkFiles() {
    const QString& command = m_options.command;
    const QString& file = m_options.file;
    FileFault fault;
    if (command == QLatin1String("restore") || command == QLatin1String("compare")) {
        m_calFile = LoadCheckedCalFile(file);
        fault = m_calFile.fault;
    } else if (command == QLatin1String("spec-restore")) {
        m_specFile = LoadCheckedSpecFile(file);
        fault = m_specFile.fault;
    } else if (command == QLatin1String("backup") || command == QLatin1String("spec-backup")) {
        if (const QString why = OutputPathProblem(file); !why.isEmpty())
            return fail(kExitFileError, QStringLiteral("cannot write %1: %2").arg(file, why));
    }
    if (fault.ok())
        return std::nullopt;
    return fail(kExitFileError, QStringLiteral("%1: %2; nothing was sent").arg(file, fault.text()));
}

std::optional<int> CommandRun::askIdentity() {
    const QString reply = m_dvm.SendString(QStringLiteral("*IDN?"), true, 2, 0);
    m_identity = reply.trimmed();
    if (m_identity.contains(QLatin1String("*IDN?")))
        return fail(kExitNoAnswer,
                    QStringLiteral("the replies cannot be read (%1): the line sends back what is "
                                   "sent to it (\"%2\")")
                        .arg(m_link.describe(), m_identity.simplified().left(40)));
    if (m_identity == QLatin1String("False"))
        return fail(kExitNoAnswer, QStringLiteral("no GPIB interface board or bus could be used "
                                                  "(%1); see the setting GPIB_Library")
                                       .arg(m_link.describe()));
    if (IsUnanswered(m_identity) || m_identity == QLatin1String("BUSY")) {
        const QString received = m_context.links().partialReply;
        if (!received.isEmpty())
            return fail(kExitNoAnswer,
                        QStringLiteral("the replies cannot be read (%1): %2 characters came with "
                                       "no line end (noise, or a wrong baud rate?)")
                            .arg(m_link.describe())
                            .arg(received.size()));
        if (const QString why = m_link.whyUnanswered(); !why.isEmpty())
            return fail(kExitNoAnswer, why);
        return fail(kExitNoAnswer,
                    QStringLiteral("the calibrator did not answer (%1)").arg(m_link.describe()));
    }
    if (!readable(m_identity))
        return fail(kExitNoAnswer,
                    QStringLiteral("the replies cannot be read (%1): \"%2\" is no identity")
                        .arg(m_link.describe(), m_identity.simplified().left(40)));
    // Told as the K500 driver tells its instruments: by the maker's name and the model.
    if (!CreateInstrumentDriver(QStringLiteral("K500"), m_context.links())
             ->CheckIdentity(m_identity)) {
        if (m_options.command == QLatin1String("identify"))
            m_io.out << m_identity << '\n';
        return fail(kExitNoAnswer,
                    QStringLiteral("the instrument at %1 is not a K500-series calibrator: it "
                                   "answered \"%2\"; nothing else was sent to it")
                        .arg(m_link.describe(), m_identity));
    }
    if (interrupted())
        return endedBySignal(QStringLiteral("nothing was done"));
    return std::nullopt;
}

int CommandRun::identify() {
    m_io.out << m_identity << '\n';
    return kExitDone;
}

namespace {

// A command over the calibrator's link.
int runLinkCommand(const StartOptions& options, AppContext& context, CommandIo& io) {
    static const QStringList kCommands{"identify", "backup",      "compare",
                                       "restore",  "spec-backup", "spec-restore"};
    if (!kCommands.contains(options.command)) {
        io.err << "k500setup: unknown command " << options.command << '\n';
        return kExitNoAnswer;
    }
    if (!context.activeDriver()) {
        io.err << "k500setup: no instrument driver\n";
        return kExitNoAnswer;
    }
    const CommandHooks hooks(context, io.err);
    // The command is one operation from its first command to its last, as a window's is.
    const OperationHold hold(context.links(), &io);
    int code = CommandRun(options, context, io).exec();
    io.out.flush();
    if (io.out.status() != QTextStream::Ok) {
        io.err << "k500setup: the results could not be written to standard output\n";
        if (code == kExitDone || code == kExitDifferences)
            code = kExitFileError;
    }
    io.err.flush();
    return code;
}

} // namespace

int RunCommand(const StartOptions& options, AppContext& context, CommandIo& io) {
    if (IsRecordsCommand(options.command))
        return RunRecordsCommand({options.command, options.arguments, options.exportRecords,
                                  options.syncRecords, options.serial, options.model, options.date},
                                 context.settings(), io.out, io.err);
    const int keptNowhere = context.recorder().keptNowhere();
    const int code = runLinkCommand(options, context, io);
    // A record kept nowhere (the recorder has said why) makes a command that went well end 3.
    if (code == kExitDone && context.recorder().keptNowhere() > keptNowhere)
        return kExitFileError;
    return code;
}
