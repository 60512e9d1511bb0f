/*
 * Runs spec-backup and spec-restore. spec-backup reads the whole specification table and writes
 * the file only when every row was read. spec-restore asks first unless told yes, and saves the
 * current table to the backups folder when one is set. It then gathers every non-empty cell of the
 * loaded file and stores them through StoreSpecValues, whose callbacks drive the progress bar and
 * collect problem notes. Afterwards it records the outcome and turns the stop reason into an exit
 * code.
 */
#include "CommandRun.h"

#include "FactorRecords.h"

#include "AppContext.h"
#include "AtomicFile.h"
#include "SpecTransfer.h"
#include "UnreadRows.h"

#include <QDir>

// The commands of the specification table: spec-backup, spec-restore.

int CommandRun::specBackup() {
    const SpecTableReading reading = ReadSpecTable(m_dvm, m_context.links());
    if (interrupted())
        return endedBySignal(QStringLiteral("nothing written"));
    // With every row unread and nothing accepted, the calibrator counts as silent rather than
    // partly read: for example, 40 rows with 40 unread.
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
    // On failure `why` holds the reason, which is reported with kExitFileError.
    if (!WriteFileAtomically(m_options.file, WriteSpecFile(QString(), reading.rows), &why))
        return fail(kExitFileError, QStringLiteral("cannot write %1: %2").arg(m_options.file, why));
    note(QStringLiteral("Specifications of %1 rows written to %2")
             .arg(reading.rows.size())
             .arg(m_options.file));
    return kExitDone;
}

int CommandRun::specRestore() {
    // A declined question is not a failure: the command ends with kExitDone and sends nothing.
    if (!m_options.yes && !ask(QStringLiteral("Store the specifications of %1 in the calibrator?")
                                   .arg(m_options.file))) {
        note(QStringLiteral("Nothing stored"));
        return kExitDone;
    }

    // The table about to be overwritten goes to the backups folder first.
    if (!m_context.backupFolder().isEmpty()) {
        const SpecTableReading table = ReadSpecTable(m_dvm, m_context.links());
        // An interruption here comes before any value is sent, so the calibrator is unchanged.
        if (interrupted())
            return endedBySignal(QStringLiteral("nothing stored"));
        QString error;
        QString path;
        // Only a fully read table is backed up. With unread rows `path` stays empty and `error`
        // names them.
        if (table.unread.isEmpty())
            path = WriteAutomaticBackup(m_context.backupFolder(), m_identity, m_context.now(),
                                        QStringLiteral(".spec"),
                                        WriteSpecFile(QString(), table.rows), &error);
        else
            error = UnreadRowsNote(table.unread, QStringLiteral("specification row"),
                                   QStringLiteral("specification rows"));
        if (path.isEmpty()) {
            // The code passed in tells the cause: kExitFileError when the table was read whole but
            // the backup failed, kExitNoAnswer when rows went unread. A returned code ends the
            // command, and no code lets the restore go on without a backup.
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
    // Rows and columns are counted from 1, and cell 0 of each row is never a value. A row
    // "A","1.0","","2.0" as row 1 gives (1,1,"1.0") and (1,3,"2.0").
    for (int r = 1; r <= content.rows.size(); ++r) {
        const QStringList& cells = content.rows[r - 1];
        for (int c = 1; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                values.append({r, c, cells[c]});
    }
    // Nothing to store: the calibrator is not unlocked for nothing.
    if (values.isEmpty()) {
        note(QStringLiteral("0 of 0 values stored"));
        return kExitDone;
    }
    CommandProgress progress(m_io.err, m_io.errIsTerminal, m_io.columns, QStringLiteral("Value"));
    SpecStoreCallbacks callbacks;
    int done = 0;
    // The bar shows the value being sent, one past those done: while the third of 10 goes out it
    // reads 3 of 10.
    callbacks.sending = [&](const SpecValue&) { progress.step(done + 1, int(values.size())); };
    // Cancellation is polled between values, so the value under way is finished first.
    callbacks.cancelled = [this] { return interrupted(); };
    QStringList problems;
    SpecStoreRecord record;
    // Accepted values add no note. Each other result adds one line naming the cell and its text.
    callbacks.done = [&](const SpecValue& v, SpecStoreResult result) {
        record.done(v, result);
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
    // The information record carries the file's version, the number of values and today's date. A
    // refusal joins the problem notes.
    callbacks.information = [&](bool accepted) {
        record.information(accepted, SpecInformationRecord(content.version, values.size(),
                                                           m_context.now().date()));
        if (!accepted)
            problems << QStringLiteral("the specification information record was refused");
    };
    const SpecStoreOutcome outcome =
        StoreSpecValues(m_dvm, values, content.version, m_context.now().date(), callbacks);
    progress.finish();
    // The record is written before any exit code is chosen, so every outcome that reaches here is
    // recorded.
    record.finish(m_context, outcome, QStringLiteral("spec-restore ") + m_options.file,
                  m_identity);
    for (const QString& p : problems)
        note(p);
    // A stop for calibration mode or the password comes before values are stored. NotAnswering is
    // reported through stoppedAnswering with the count accepted so far.
    if (outcome.stop == SpecStoreOutcome::Stop::NoCalibrationMode)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator did not answer or refused "
                                                  "calibration mode (%1)")
                                       .arg(m_link.describe()));
    if (outcome.stop == SpecStoreOutcome::Stop::PasswordNeeded)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator asked for its password (*6)"));
    if (outcome.stop == SpecStoreOutcome::Stop::NotAnswering)
        return stoppedAnswering(outcome.accepted, values.size());
    // Cancelled before calibration mode was entered means no value reached the calibrator.
    if (outcome.stop == SpecStoreOutcome::Stop::Cancelled && !outcome.modeEntered)
        return endedBySignal(QStringLiteral("nothing stored"));
    if (outcome.stop == SpecStoreOutcome::Stop::Cancelled)
        return endedBySignal(QStringLiteral("%1 of %2 values stored, then calibration mode left; "
                                            "the information record was not written")
                                 .arg(outcome.accepted)
                                 .arg(values.size()));
    note(QStringLiteral("%1 of %2 values stored").arg(outcome.accepted).arg(values.size()));
    // Anything short of complete is kExitNoAnswer: for example 9 of 10 stored, with one refused.
    return outcome.complete() ? kExitDone : kExitNoAnswer;
}
