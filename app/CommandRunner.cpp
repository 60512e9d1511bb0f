/*
 * Runs one command given at start-up without a window. RunCommand hands record commands to
 * RunRecordsCommand; every other command goes through runLinkCommand, which points the driver at a
 * link with CommandLink and dispatches by name to a method of Run. Each Run method exchanges with
 * the calibrator through m_dvm, writes data to io.out and notes to io.err, records its readings
 * and stores, and returns an exit code: kExitDone, kExitDifferences, kExitNoAnswer or
 * kExitFileError.
 */
#include "CommandRunner.h"

#include "AppContext.h"
#include "AtomicFile.h"
#include "BackupFirst.h"
#include "CalBackup.h"
#include "CalCompare.h"
#include "CalFactorsTransfer.h"
#include "CalFile.h"
#include "CommandLink.h"
#include "CommandProgress.h"
#include "FactorRecords.h"
#include "RecordCommands.h"
#include "SpecFile.h"
#include "SpecTransfer.h"
#include "UnansweredWrites.h"
#include "UnreadRows.h"

#include <QDir>

namespace {

// One command's run: the driver, the streams and the settings of the run.
class Run {
public:
    // Dereferences the active driver at once; runLinkCommand builds a Run only after apply
    // succeeded, and apply refuses when there is no driver.
    Run(const StartOptions& options, AppContext& context, CommandIo& io, const QString& link)
        : m_options(options), m_context(context), m_io(io), m_dvm(*context.activeDriver()),
          m_link(link) {}

    int identify();
    int backup();
    int compareWithFile();
    int restore();
    int specBackup();
    int specRestore();

private:
    // Prints the reason with the program's prefix and hands back `code`, so callers can write
    // return fail(...).
    int fail(int code, const QString& why) {
        m_io.err << "k500setup: " << why << '\n';
        m_io.err.flush();
        return code;
    }
    // Names the first range listed in `unanswered`, with the link's description.
    int noAnswer(const CalFactorsRead& factors) {
        return fail(kExitNoAnswer, QStringLiteral("the calibrator did not answer for range %1 (%2)")
                                       .arg(factors.unanswered.constFirst())
                                       .arg(m_link));
    }
    // A store that its watch for a silent calibrator ended.
    int stoppedAnswering(int stored, qsizetype total) {
        return fail(kExitNoAnswer,
                    QStringLiteral("the calibrator stopped answering (%1); the store was stopped "
                                   "after %2 unanswered values in a row, %3 of %4 values stored")
                        .arg(m_link)
                        .arg(UnansweredWrites::kToStop)
                        .arg(stored)
                        .arg(total));
    }
    void note(const QString& text) {
        m_io.err << text << '\n';
        m_io.err.flush();
    }
    CalFactorsRead readFactors() {
        CommandProgress progress(m_io.err, m_io.errIsTerminal);
        return ReadCalFactorRows(m_dvm, [&](int r) { progress.step(r, kCalRanges); });
    }
    // The file's rows, or the exit code when it is not a file of ours.
    std::optional<int> loadFile(CalFileContent& content) {
        // Asks for kCalRanges rows of kCalFactorColumns + 1 cells. Anything short of complete is
        // named as too many lines, as the line that is not .cal text, or as a file that could not
        // be read.
        content = LoadCalFile(m_options.file, kCalRanges, kCalFactorColumns + 1);
        if (content.complete())
            return std::nullopt;
        const QString why =
            content.stop == CalFileContent::Stop::PastLastRow
                ? QStringLiteral("more than %1 lines").arg(kCalRanges)
            : content.stop == CalFileContent::Stop::Unreadable
                ? QStringLiteral("line %1 is not text of a .cal file").arg(content.stopLine)
                : QStringLiteral("cannot be read");
        return fail(kExitFileError, QStringLiteral("%1: %2").arg(m_options.file, why));
    }
    // Only "y" or "yes", trimmed and in any case, means yes. No reader, or end of input, means no,
    // and a newline is written so the next text starts its own line.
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
    QString m_link;
};

int Run::identify() {
    const QString id = m_dvm.Identify().trimmed();
    // These replies count as silence: empty, TIMEOUT, BUSY and False.
    if (id.isEmpty() || id == QLatin1String("TIMEOUT") || id == QLatin1String("BUSY") ||
        id == QLatin1String("False"))
        return fail(kExitNoAnswer,
                    QStringLiteral("the calibrator did not answer (%1)").arg(m_link));
    m_io.out << id << '\n';
    return kExitDone;
}

int Run::backup() {
    const CalFactorsRead factors = readFactors();
    // Recorded whether or not the reading was complete, before the check that stops on it.
    RecordFactorRead(m_context, RecordKind::Read, factors.rows, factors.complete(),
                     QStringLiteral("backup ") + m_options.file);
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
    // The file is loaded before the calibrator is read, so a bad file ends the command with no
    // exchange.
    CalFileContent content;
    if (const std::optional<int> code = loadFile(content))
        return *code;
    const CalFactorsRead factors = readFactors();
    // Compared before the completeness check so the record carries the count of differing values.
    const QList<CalDifference> differences = CompareCalFactors(content.rows, factors.rows);
    RecordFactorRead(
        m_context, RecordKind::Compare, factors.rows, factors.complete(),
        QStringLiteral("compare %1: %2 values differ").arg(m_options.file).arg(differences.size()));
    if (!factors.complete())
        return noAnswer(factors);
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
    // The file check and the question come before any reading, so a refusal costs no exchange.
    CalFileContent content;
    if (const std::optional<int> code = loadFile(content))
        return *code;
    if (!m_options.yes &&
        !ask(QStringLiteral("Store the calibration factors of %1 in the calibrator?")
                 .arg(m_options.file))) {
        note(QStringLiteral("Nothing stored"));
        return kExitDone;
    }

    // The factors about to be replaced go to the backups folder first; the same reading
    // tells which values of the file differ from the calibrator's.
    BackupResult saved;
    {
        // The progress object lives in this block, so its line is ended before the backup notes
        // are written.
        CommandProgress progress(m_io.err, m_io.errIsTerminal);
        const auto step = [&](int r) { progress.step(r, kCalRanges); };
        // Without a backups folder only the reading is made; with one, MakeAutomaticBackup reads
        // and writes the backup together.
        if (m_context.backupFolder().isEmpty())
            saved.read = ReadCalFactorRows(m_dvm, step);
        else
            saved = MakeAutomaticBackup(m_dvm, m_context.backupFolder(), m_context.now(), step);
    }
    // Recorded whatever happened, with the backup's path on success and the error otherwise.
    RecordFactorRead(m_context, RecordKind::AutomaticBackup, saved.read.rows, saved.ok(),
                     saved.ok() ? saved.path : saved.error);
    if (!saved.ok()) {
        note(QStringLiteral("Calibration factors not backed up: ") + saved.error);
        // A calibrator that did not answer ends kExitNoAnswer; any other backup failure ends
        // kExitFileError.
        const int code = saved.noAnswer ? kExitNoAnswer : kExitFileError;
        if (m_options.yes) {
            note(BackupFailedQuestion() + QStringLiteral(" No (--yes never goes on without it)"));
            return code;
        }
        if (!ask(BackupFailedQuestion()))
            return code;
    } else if (!saved.path.isEmpty()) {
        note(QStringLiteral("Calibration factors backed up to ") +
             QDir::toNativeSeparators(saved.path));
    }

    QList<CalFactorChange> changes;
    // Every difference the file has a value for is sent, whatever its index; the store's NotStored
    // result is reported against kLastStoredFactorIndex.
    for (const CalDifference& d : CompareCalFactors(content.rows, saved.read.rows))
        if (!d.fileText.isEmpty())
            changes.append({d.range, d.index, d.fileText});
    CommandProgress progress(m_io.err, m_io.errIsTerminal, QStringLiteral("Value"));
    CalStoreCallbacks callbacks;
    callbacks.progress = [&](int done, int total) { progress.step(done + 1, total); };
    QStringList problems;
    FactorStoreRecord record(saved.read.rows);
    callbacks.stored = [&](const CalFactorChange& change, CalStoreResult result) {
        record.stored(change, result);
        const QString where = QStringLiteral("range %1 factor %2 (%3)")
                                  .arg(change.range)
                                  .arg(change.index)
                                  .arg(change.text);
        if (result == CalStoreResult::Refused)
            problems << where + QStringLiteral(": refused by the calibrator");
        else if (result == CalStoreResult::NotANumber)
            problems << where + QStringLiteral(": not a whole number the calibrator can take");
        else if (result == CalStoreResult::NotStored)
            problems << where + QStringLiteral(": the calibrator does not store factors past %1")
                                    .arg(kLastStoredFactorIndex);
    };
    const CalStoreOutcome outcome = StoreCalFactors(m_dvm, changes, callbacks);
    progress.finish();
    // With nothing to store, no record is finished.
    if (!changes.isEmpty())
        record.finish(m_context, outcome, QStringLiteral("restore ") + m_options.file);
    for (const QString& p : problems)
        note(p);
    if (outcome.stop == CalStoreOutcome::Stop::NoSetupMode)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator refused setup mode"));
    if (outcome.stop == CalStoreOutcome::Stop::PasswordNeeded)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator asked for its password (*7)"));
    if (outcome.stop == CalStoreOutcome::Stop::NotAnswering)
        return stoppedAnswering(outcome.accepted, changes.size());
    note(
        QStringLiteral("%1 of %2 changed values stored").arg(outcome.accepted).arg(changes.size()));
    // Refused values or any stop end kExitNoAnswer; otherwise values that were not numbers end
    // kExitFileError. Example: 3 accepted, 0 refused and 1 not a number ends kExitFileError.
    if (outcome.refused > 0 || outcome.stop != CalStoreOutcome::Stop::None)
        return kExitNoAnswer;
    return outcome.notNumbers > 0 ? kExitFileError : kExitDone;
}

int Run::specBackup() {
    const SpecTableReading reading = ReadSpecTable(m_dvm, m_context.links());
    // Every row unread with nothing accepted means the calibrator did not answer at all; a partial
    // reading gets the list of unread rows instead.
    if (!reading.accepted() && reading.unread.size() == reading.rows.size())
        return fail(kExitNoAnswer,
                    QStringLiteral("the calibrator did not answer \"ps\" (%1)").arg(m_link));
    // A backup is of the whole table or not written at all.
    if (!reading.unread.isEmpty())
        return fail(kExitNoAnswer,
                    UnreadRowsNote(reading.unread, QStringLiteral("specification row"),
                                   QStringLiteral("specification rows")) +
                        QStringLiteral("; nothing written (%1)").arg(m_link));
    QString why;
    if (!WriteFileAtomically(m_options.file, WriteSpecFile(QString(), reading.rows), &why))
        return fail(kExitFileError, QStringLiteral("cannot write %1: %2").arg(m_options.file, why));
    note(QStringLiteral("Specifications of %1 rows written to %2")
             .arg(reading.rows.size())
             .arg(m_options.file));
    return kExitDone;
}

int Run::specRestore() {
    QByteArray bytes;
    QString why;
    // The file's bytes are read and parsed before the question, so a bad file asks nothing and
    // sends nothing.
    if (!ReadSpecFileBytes(m_options.file, &bytes, &why))
        return fail(kExitFileError, QStringLiteral("%1: %2").arg(m_options.file, why));
    const SpecFileContent content = ReadSpecFile(bytes);
    if (!content.error.isEmpty())
        return fail(kExitFileError, QStringLiteral("%1: %2").arg(m_options.file, content.error));
    if (!m_options.yes && !ask(QStringLiteral("Store the specifications of %1 in the calibrator?")
                                   .arg(m_options.file))) {
        note(QStringLiteral("Nothing stored"));
        return kExitDone;
    }

    // Every value of the file, as loading it into the window marks them all.
    QList<SpecValue> values;
    // Rows are numbered from 1, column 0 is never sent, and empty cells are skipped: a row of
    // cells "a", "1", "", "2" gives columns 1 and 3.
    for (int r = 1; r <= content.rows.size(); ++r) {
        const QStringList& cells = content.rows[r - 1];
        for (int c = 1; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                values.append({r, c, cells[c]});
    }
    CommandProgress progress(m_io.err, m_io.errIsTerminal, QStringLiteral("Value"));
    SpecStoreCallbacks callbacks;
    int done = 0;
    // `done` is raised only in the done callback, so the first value sent shows "Value 1 of N".
    callbacks.sending = [&](const SpecValue&) { progress.step(done + 1, int(values.size())); };
    QStringList problems;
    SpecStoreRecord record;
    // Each result is recorded; the four failing kinds become problem lines, printed after
    // progress.finish.
    callbacks.done = [&](const SpecValue& v, SpecStoreResult result) {
        record.done(v, result);
        ++done;
        const QString where =
            QStringLiteral("row %1 column %2 (%3)").arg(v.row).arg(v.column).arg(v.text);
        if (result == SpecStoreResult::Refused)
            problems << where + QStringLiteral(": refused by the calibrator");
        else if (result == SpecStoreResult::OtherReply)
            problems << where + QStringLiteral(": no acceptance from the calibrator");
        else if (result == SpecStoreResult::NotANumber)
            problems << where + QStringLiteral(": not a number the calibrator can take");
        else if (result == SpecStoreResult::NotSent)
            problems << where + QStringLiteral(": the calibrator has %1 rows").arg(kSpecSentRows);
    };
    // Records the information record made from the file's version, the count of values and today's
    // date, and notes its refusal.
    callbacks.information = [&](bool accepted) {
        record.information(accepted, SpecInformationRecord(content.version, values.size(),
                                                           m_context.now().date()));
        if (!accepted)
            problems << QStringLiteral("the specification information record was refused");
    };
    const SpecStoreOutcome outcome =
        StoreSpecValues(m_dvm, values, content.version, m_context.now().date(), callbacks);
    progress.finish();
    record.finish(m_context, outcome, QStringLiteral("spec-restore ") + m_options.file);
    for (const QString& p : problems)
        note(p);
    if (outcome.stop == SpecStoreOutcome::Stop::NoCalibrationMode)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator did not answer or refused "
                                                  "calibration mode (%1)")
                                       .arg(m_link));
    if (outcome.stop == SpecStoreOutcome::Stop::PasswordNeeded)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator asked for its password (*6)"));
    if (outcome.stop == SpecStoreOutcome::Stop::NotAnswering)
        return stoppedAnswering(outcome.accepted, values.size());
    note(QStringLiteral("%1 of %2 values stored").arg(outcome.accepted).arg(values.size()));
    // Any value sent but not accepted, or an information record sent and refused, ends
    // kExitNoAnswer; otherwise values that were not numbers end kExitFileError.
    if (outcome.accepted < outcome.sent ||
        (outcome.informationSent && !outcome.informationAccepted))
        return kExitNoAnswer;
    return outcome.notNumbers > 0 ? kExitFileError : kExitDone;
}

// A command over the calibrator's link.
int runLinkCommand(const StartOptions& options, AppContext& context, CommandIo& io) {
    // Held for the whole run, so the serial port it opened stays open and is detached from the
    // driver when the command returns.
    CommandLink link(context);
    if (const QString why = link.apply(options.link); !why.isEmpty()) {
        io.err << "k500setup: " << why << '\n';
        io.err.flush();
        return kExitNoAnswer;
    }
    // Run keeps only the link's description, for its messages.
    Run run(options, context, io, link.describe());
    if (options.command == QLatin1String("identify"))
        return run.identify();
    if (options.command == QLatin1String("backup"))
        return run.backup();
    if (options.command == QLatin1String("compare"))
        return run.compareWithFile();
    if (options.command == QLatin1String("restore"))
        return run.restore();
    if (options.command == QLatin1String("spec-backup"))
        return run.specBackup();
    if (options.command == QLatin1String("spec-restore"))
        return run.specRestore();
    // An unknown name ends kExitNoAnswer, after the link has already been set.
    io.err << "k500setup: unknown command " << options.command << '\n';
    return kExitNoAnswer;
}

} // namespace

int RunCommand(const StartOptions& options, AppContext& context, CommandIo& io) {
    // Record commands work on the settings alone: no link is set and the kept-nowhere count is not
    // checked.
    if (IsRecordsCommand(options.command))
        return RunRecordsCommand({options.command, options.arguments, options.exportRecords,
                                  options.syncRecords, options.serial, options.model, options.date},
                                 context.settings(), io.out, io.err);
    // Counted before the run, so only records this run failed to keep are compared.
    const int keptNowhere = context.recorder().keptNowhere();
    const int code = runLinkCommand(options, context, io);
    // A record kept nowhere (the recorder has said why) makes a command that went well end 3.
    if (code == kExitDone && context.recorder().keptNowhere() > keptNowhere)
        return kExitFileError;
    return code;
}
