#include "CommandRunner.h"

#include "AppContext.h"
#include "AtomicFile.h"
#include "CalBackup.h"
#include "CalCompare.h"
#include "CalFactorsTransfer.h"
#include "CommandHooks.h"
#include "CommandLink.h"
#include "CommandProgress.h"
#include "DriverFactory.h"
#include "FileCheck.h"
#include "OutputPath.h"
#include "SpecTransfer.h"
#include "UnansweredWrites.h"
#include "UnreadRows.h"

#include <QDir>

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

// One command's run: the driver, the streams and the settings of the run.
class Run {
public:
    Run(const StartOptions& options, AppContext& context, CommandIo& io)
        : m_options(options), m_context(context), m_io(io), m_dvm(*context.activeDriver()),
          m_link(context) {}

    int exec();

private:
    int identify();
    int backup();
    int compareWithFile();
    int restore();
    int specBackup();
    int specRestore();

    // Before anything is sent: the file, the link, the instrument.
    std::optional<int> checkFiles();
    std::optional<int> askIdentity();

    int fail(int code, const QString& why) {
        m_io.err << "k500setup: " << why << '\n';
        m_io.err.flush();
        return code;
    }
    int noAnswer(const CalFactorsRead& factors) {
        return fail(kExitNoAnswer, QStringLiteral("the calibrator did not answer for range %1 (%2)")
                                       .arg(factors.unanswered.constFirst())
                                       .arg(m_link.describe()));
    }
    // A store that its watch for a silent calibrator ended.
    int stoppedAnswering(int stored, qsizetype total) {
        return fail(kExitNoAnswer,
                    QStringLiteral("the calibrator stopped answering (%1); the store was stopped "
                                   "after %2 unanswered values in a row, %3 of %4 values stored")
                        .arg(m_link.describe())
                        .arg(UnansweredWrites::kToStop)
                        .arg(stored)
                        .arg(total));
    }
    int signalNumber() const { return m_io.interrupted ? m_io.interrupted() : 0; }
    bool interrupted() const { return signalNumber() != 0; }
    // The command was ended by a signal; `howFar` says what was done.
    int endedBySignal(const QString& howFar) {
        const int number = signalNumber();
        return fail(kExitSignalBase + number,
                    QStringLiteral("interrupted by %1: %2").arg(signalName(number), howFar));
    }
    void note(const QString& text) {
        m_io.err << text << '\n';
        m_io.err.flush();
    }
    CalFactorsRead readFactors() {
        CommandProgress progress(m_io.err, m_io.errIsTerminal, m_io.columns);
        return ReadCalFactorRows(
            m_dvm, [&](int r) { progress.step(r, kCalRanges); }, [this] { return interrupted(); });
    }
    int readInterrupted(const CalFactorsRead& factors, const QString& outcome) {
        return endedBySignal(QStringLiteral("%1 of %2 ranges read; %3")
                                 .arg(factors.rows.size())
                                 .arg(kCalRanges)
                                 .arg(outcome));
    }
    // The backup in front of a store could not be made: --yes never goes on without it, a
    // technician is asked. The exit code when the command stops.
    std::optional<int> goOnWithoutBackup(const QString& what, const QString& error, int code) {
        note(QStringLiteral("%1 not backed up: %2").arg(what, error));
        const QString question =
            QStringLiteral("The %1 could not be backed up first. Go on anyway?")
                .arg(what.toLower());
        if (m_options.yes) {
            note(question + QStringLiteral(" No (--yes never goes on without it)"));
            return code;
        }
        if (!ask(question))
            return code;
        return std::nullopt;
    }
    bool ask(const QString& question) {
        m_io.err << question << " [y/N] ";
        m_io.err.flush();
        const std::optional<QString> answer = m_io.readLine ? m_io.readLine() : std::nullopt;
        if (!answer)
            m_io.err << '\n';
        const QString a = answer.value_or(QString()).trimmed().toLower();
        return a == QLatin1String("y") || a == QLatin1String("yes");
    }
    static QString orNone(const QString& text) {
        return text.isEmpty() ? QStringLiteral("(none)") : text;
    }

    const StartOptions& m_options;
    AppContext& m_context;
    CommandIo& m_io;
    IDVM& m_dvm;
    CommandLink m_link;
    QString m_identity;
    CheckedCalFile m_calFile;
    CheckedSpecFile m_specFile;
};

int Run::exec() {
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

std::optional<int> Run::checkFiles() {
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

std::optional<int> Run::askIdentity() {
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

int Run::identify() {
    m_io.out << m_identity << '\n';
    return kExitDone;
}

int Run::backup() {
    const CalFactorsRead factors = readFactors();
    if (factors.cancelled)
        return readInterrupted(factors, QStringLiteral("nothing written"));
    if (!factors.complete())
        return noAnswer(factors);
    QString why;
    if (!WriteFileAtomically(m_options.file, WriteCalFile(factors.rows), &why))
        return fail(kExitFileError, QStringLiteral("cannot write %1: %2").arg(m_options.file, why));
    note(QStringLiteral("Calibration factors of %1 ranges written to %2")
             .arg(kCalRanges)
             .arg(m_options.file));
    return kExitDone;
}

int Run::compareWithFile() {
    const CalFactorsRead factors = readFactors();
    if (factors.cancelled)
        return readInterrupted(factors, QStringLiteral("nothing compared"));
    if (!factors.complete())
        return noAnswer(factors);
    // As the factors window: values the calibrator never stores are not differences.
    QList<CalDifference> differences;
    QStringList notStored;
    for (const CalDifference& d : CompareCalFactors(m_calFile.rows, factors.rows)) {
        if (d.index <= kLastStoredFactorIndex)
            differences.append(d);
        else
            notStored << QStringLiteral("range %1 factor %2 (file %3, calibrator %4)")
                             .arg(d.range)
                             .arg(d.index)
                             .arg(orNone(d.fileText), orNone(d.calibratorText));
    }
    if (!notStored.isEmpty())
        note(QStringLiteral("Not counted, as the calibrator never stores factors past %1: ")
                 .arg(kLastStoredFactorIndex) +
             notStored.join(QStringLiteral("; ")));
    if (differences.isEmpty()) {
        note(QStringLiteral("No differences"));
        return kExitDone;
    }
    m_io.out << "range\tfactor\tfile\tcalibrator\n";
    for (const CalDifference& d : differences)
        m_io.out << d.label << '\t' << d.index << '\t' << orNone(d.fileText) << '\t'
                 << orNone(d.calibratorText) << '\n';
    note(QStringLiteral("%1 %2")
             .arg(differences.size())
             .arg(differences.size() == 1 ? QStringLiteral("difference")
                                          : QStringLiteral("differences")));
    return kExitDifferences;
}

int Run::restore() {
    if (!m_options.yes &&
        !ask(QStringLiteral("Store the calibration factors of %1 in the calibrator?")
                 .arg(m_options.file))) {
        note(QStringLiteral("Nothing stored"));
        return kExitDone;
    }

    // The factors about to be replaced go to the backups folder first; the same reading
    // tells which values of the file differ from the calibrator's.
    const CalFactorsRead read = readFactors();
    if (read.cancelled)
        return readInterrupted(read, QStringLiteral("nothing stored"));
    if (!read.complete())
        return noAnswer(read);
    if (!m_context.backupFolder().isEmpty()) {
        QString error;
        const QString path =
            WriteAutomaticBackup(m_context.backupFolder(), m_identity, m_context.now(),
                                 QStringLiteral(".cal"), WriteCalFile(read.rows), &error);
        if (path.isEmpty()) {
            if (const std::optional<int> code =
                    goOnWithoutBackup(QStringLiteral("Calibration factors"), error, kExitFileError))
                return *code;
        } else {
            note(QStringLiteral("Calibration factors backed up to ") +
                 QDir::toNativeSeparators(path));
        }
    }

    // As the factors window: the calibrator never stores factors past kLastStoredFactorIndex,
    // so they are not sent and not counted.
    QList<CalFactorChange> changes;
    for (const CalDifference& d : CompareCalFactors(m_calFile.rows, read.rows))
        if (!d.fileText.isEmpty() && d.index <= kLastStoredFactorIndex)
            changes.append({d.range, d.index, d.fileText});
    CommandProgress progress(m_io.err, m_io.errIsTerminal, m_io.columns, QStringLiteral("Value"));
    CalStoreCallbacks callbacks;
    callbacks.progress = [&](int done, int total) { progress.step(done + 1, total); };
    callbacks.cancelled = [this] { return interrupted(); };
    QStringList problems;
    callbacks.stored = [&](const CalFactorChange& change, CalStoreResult result) {
        const QString where = QStringLiteral("range %1 factor %2 (%3)")
                                  .arg(change.range)
                                  .arg(change.index)
                                  .arg(change.text);
        if (result == CalStoreResult::Refused)
            problems << where + QStringLiteral(": refused by the calibrator");
        else if (result == CalStoreResult::Unanswered)
            problems << where + QStringLiteral(": unanswered (no reply within the time-out)");
    };
    const CalStoreOutcome outcome = StoreCalFactors(m_dvm, changes, callbacks);
    progress.finish();
    for (const QString& p : problems)
        note(p);
    if (outcome.stop == CalStoreOutcome::Stop::NoSetupMode)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator refused setup mode"));
    if (outcome.stop == CalStoreOutcome::Stop::PasswordNeeded)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator asked for its password (*7)"));
    if (outcome.stop == CalStoreOutcome::Stop::NotAnswering)
        return stoppedAnswering(outcome.accepted, changes.size());
    if (outcome.stop == CalStoreOutcome::Stop::Cancelled)
        return endedBySignal(QStringLiteral("%1 of %2 changed values stored, then setup mode left")
                                 .arg(outcome.accepted)
                                 .arg(changes.size()));
    note(
        QStringLiteral("%1 of %2 changed values stored").arg(outcome.accepted).arg(changes.size()));
    return outcome.accepted == changes.size() ? kExitDone : kExitNoAnswer;
}

int Run::specBackup() {
    const SpecTableReading reading = ReadSpecTable(m_dvm, m_context.links());
    if (interrupted())
        return endedBySignal(QStringLiteral("nothing written"));
    if (!reading.accepted() && reading.unread.size() == reading.rows.size())
        return fail(
            kExitNoAnswer,
            QStringLiteral("the calibrator did not answer \"ps\" (%1)").arg(m_link.describe()));
    // A backup is of the whole table or not written at all.
    if (!reading.unread.isEmpty())
        return fail(kExitNoAnswer,
                    UnreadRowsNote(reading.unread, QStringLiteral("specification row"),
                                   QStringLiteral("specification rows")) +
                        QStringLiteral("; nothing written (%1)").arg(m_link.describe()));
    QString why;
    if (!WriteFileAtomically(m_options.file, WriteSpecFile(QString(), reading.rows), &why))
        return fail(kExitFileError, QStringLiteral("cannot write %1: %2").arg(m_options.file, why));
    note(QStringLiteral("Specifications of %1 rows written to %2")
             .arg(reading.rows.size())
             .arg(m_options.file));
    return kExitDone;
}

int Run::specRestore() {
    if (!m_options.yes && !ask(QStringLiteral("Store the specifications of %1 in the calibrator?")
                                   .arg(m_options.file))) {
        note(QStringLiteral("Nothing stored"));
        return kExitDone;
    }

    // The table about to be overwritten goes to the backups folder first.
    if (!m_context.backupFolder().isEmpty()) {
        const SpecTableReading table = ReadSpecTable(m_dvm, m_context.links());
        if (interrupted())
            return endedBySignal(QStringLiteral("nothing stored"));
        QString error;
        QString path;
        if (table.unread.isEmpty())
            path = WriteAutomaticBackup(m_context.backupFolder(), m_identity, m_context.now(),
                                        QStringLiteral(".spec"),
                                        WriteSpecFile(QString(), table.rows), &error);
        else
            error = UnreadRowsNote(table.unread, QStringLiteral("specification row"),
                                   QStringLiteral("specification rows"));
        if (path.isEmpty()) {
            if (const std::optional<int> code =
                    goOnWithoutBackup(QStringLiteral("Specifications"), error,
                                      table.unread.isEmpty() ? kExitFileError : kExitNoAnswer))
                return *code;
        } else {
            note(QStringLiteral("Specifications backed up to ") + QDir::toNativeSeparators(path));
        }
    }

    // Every value of the file, as loading it into the window marks them all.
    const SpecFileContent& content = m_specFile.content;
    QList<SpecValue> values;
    for (int r = 1; r <= content.rows.size(); ++r) {
        const QStringList& cells = content.rows[r - 1];
        for (int c = 1; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                values.append({r, c, cells[c]});
    }
    CommandProgress progress(m_io.err, m_io.errIsTerminal, m_io.columns, QStringLiteral("Value"));
    SpecStoreCallbacks callbacks;
    int done = 0;
    callbacks.sending = [&](const SpecValue&) { progress.step(done + 1, int(values.size())); };
    callbacks.cancelled = [this] { return interrupted(); };
    QStringList problems;
    callbacks.done = [&](const SpecValue& v, SpecStoreResult result) {
        ++done;
        const QString where =
            QStringLiteral("row %1 column %2 (%3)").arg(v.row).arg(v.column).arg(v.text);
        if (result == SpecStoreResult::Refused)
            problems << where + QStringLiteral(": refused by the calibrator");
        else if (result == SpecStoreResult::OtherReply)
            problems << where + QStringLiteral(": no acceptance from the calibrator");
        else if (result == SpecStoreResult::Unanswered)
            problems << where + QStringLiteral(": unanswered (no reply within the time-out)");
    };
    callbacks.information = [&](bool accepted) {
        if (!accepted)
            problems << QStringLiteral("the specification information record was refused");
    };
    const SpecStoreOutcome outcome =
        StoreSpecValues(m_dvm, values, content.version, m_context.now().date(), callbacks);
    progress.finish();
    for (const QString& p : problems)
        note(p);
    if (outcome.stop == SpecStoreOutcome::Stop::NoCalibrationMode)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator did not answer or refused "
                                                  "calibration mode (%1)")
                                       .arg(m_link.describe()));
    if (outcome.stop == SpecStoreOutcome::Stop::PasswordNeeded)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator asked for its password (*6)"));
    if (outcome.stop == SpecStoreOutcome::Stop::NotAnswering)
        return stoppedAnswering(outcome.accepted, values.size());
    if (outcome.stop == SpecStoreOutcome::Stop::Cancelled)
        return endedBySignal(QStringLiteral("%1 of %2 values stored, then calibration mode left; "
                                            "the information record was not written")
                                 .arg(outcome.accepted)
                                 .arg(values.size()));
    note(QStringLiteral("%1 of %2 values stored").arg(outcome.accepted).arg(values.size()));
    return outcome.complete() || values.isEmpty() ? kExitDone : kExitNoAnswer;
}

} // namespace

int RunCommand(const StartOptions& options, AppContext& context, CommandIo& io) {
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
    int code = Run(options, context, io).exec();
    io.out.flush();
    if (io.out.status() != QTextStream::Ok) {
        io.err << "k500setup: the results could not be written to standard output\n";
        if (code == kExitDone || code == kExitDifferences)
            code = kExitFileError;
    }
    io.err.flush();
    return code;
}
