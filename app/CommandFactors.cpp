/*
 * Runs the calibration-factor commands of a CommandRun. Each begins with readFactors, which reads
 * every range with a progress line and stops on a signal. It records that reading in the service
 * records whatever its outcome, and stops early on a cancelled or incomplete reading.
 * compareWithFile and restore set the file's rows held in m_calFile against the reading; restore
 * then backs up, filters, passes guardChanges and stores. Data goes to standard output, notes and
 * errors to standard error, and the return value is the exit code.
 */
#include "CommandRun.h"

#include "AppContext.h"
#include "AtomicFile.h"
#include "CalCompare.h"
#include "CalFactorsTransfer.h"
#include "FactorRecords.h"

#include <QDir>

// The commands of the calibration factors: backup, compare, restore.

int CommandRun::backup() {
    const CalFactorsRead factors = readFactors();
    // Recorded before the outcome is checked, so a cancelled or partial reading is also in the
    // records.
    RecordFactorRead(m_context, RecordKind::Read, factors,
                     QStringLiteral("backup ") + m_options.file);
    // A cancelled reading is reported as ended by a signal, before it could be reported as an
    // unanswered range.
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

int CommandRun::compareWithFile() {
    const CalFactorsRead factors = readFactors();
    RecordFactorRead(m_context, RecordKind::Compare, factors,
                     QStringLiteral("compare ") + m_options.file);
    if (factors.cancelled)
        return readInterrupted(factors, QStringLiteral("nothing compared"));
    if (!factors.complete())
        return noAnswer(factors);
    // As the factors window: values the calibrator never stores are not differences.
    QList<CalDifference> differences;
    QStringList notStored;
    // A difference past kLastStoredFactorIndex is only listed in the note, so a file that differs
    // only there ends with "No differences" and kExitDone.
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
    // The table goes to standard output and every note to standard error, so the table alone can
    // be redirected; an empty value shows as "(none)".
    m_io.out << "range\tfactor\tfile\tcalibrator\n";
    for (const CalDifference& d : differences)
        m_io.out << d.label << '\t' << d.index << '\t' << orNone(d.fileText) << '\t'
                 << orNone(d.calibratorText) << '\n';
    note(QStringLiteral("%1 %2")
             .arg(differences.size())
             .arg(differences.size() == 1 ? QStringLiteral("difference")
                                          : QStringLiteral("differences")));
    // Differences end with their own code, not kExitDone, so a caller can tell the two apart.
    return kExitDifferences;
}

// Returns nothing to let the store go on, or the exit code to end with. Each change becomes a
// RecordValue with only range, index and text filled. An empty list from unusualValues goes on
// silently; a non-empty one is listed, then either accepted with --accept-unusual or ends the run
// with kExitNoAnswer.
std::optional<int> CommandRun::guardChanges(const QList<CalFactorChange>& changes) {
    QList<RecordValue> values;
    for (const CalFactorChange& c : changes)
        values.append({c.range, c.index, {}, c.text, {}, {}});
    // The identity the command began with: the calibrator is not asked again.
    const QStringList unusual = m_context.unusualValues([this] { return m_identity; }, values);
    if (unusual.isEmpty())
        return std::nullopt;
    note(QStringLiteral("Values far beyond their history in the service records:"));
    for (const QString& line : unusual)
        note(QStringLiteral("  ") + line);
    if (m_options.acceptUnusual) {
        note(QStringLiteral("Stored all the same (--accept-unusual)"));
        return std::nullopt;
    }
    // One value gives "1 unusual value", two give "2 unusual values".
    return fail(kExitNoAnswer,
                QStringLiteral("%1 unusual value%2: nothing stored (--accept-unusual stores them)")
                    .arg(unusual.size())
                    .arg(unusual.size() == 1 ? QString() : QStringLiteral("s")));
}

int CommandRun::restore() {
    // --yes skips the question; a declined question is not a failure and ends with kExitDone.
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
    // With no backups folder the store goes on unasked. With one, a failed backup is recorded as
    // Failed and goOnWithoutBackup decides, while a written one is recorded as Done with its path.
    if (!m_context.backupFolder().isEmpty()) {
        QString error;
        const QString path =
            WriteAutomaticBackup(m_context.backupFolder(), m_identity, m_context.now(),
                                 QStringLiteral(".cal"), WriteCalFile(read.rows), &error);
        if (path.isEmpty()) {
            RecordFactorRead(m_context, RecordKind::AutomaticBackup, read.rows,
                             QLatin1String(RecordOutcome::Failed), error);
            if (const std::optional<int> code =
                    goOnWithoutBackup(QStringLiteral("Calibration factors"), error, kExitFileError))
                return *code;
        } else {
            RecordFactorRead(m_context, RecordKind::AutomaticBackup, read.rows,
                             QLatin1String(RecordOutcome::Done), path);
            note(QStringLiteral("Calibration factors backed up to ") +
                 QDir::toNativeSeparators(path));
        }
    }

    // As the factors window: the calibrator never stores factors past kLastStoredFactorIndex,
    // so they are not sent and not counted.
    QList<CalFactorChange> changes;
    // Only values the file has are sent: a factor the calibrator holds and the file lacks (empty
    // fileText) stays as it is.
    for (const CalDifference& d : CompareCalFactors(m_calFile.rows, read.rows))
        if (!d.fileText.isEmpty() && d.index <= kLastStoredFactorIndex)
            changes.append({d.range, d.index, d.fileText});
    // Nothing to store: the calibrator is not unlocked for nothing.
    if (changes.isEmpty()) {
        note(QStringLiteral("0 of 0 changed values stored"));
        return kExitDone;
    }
    if (const std::optional<int> code = guardChanges(changes))
        return *code;
    CommandProgress progress(m_io.err, m_io.errIsTerminal, m_io.columns, QStringLiteral("Value"));
    CalStoreCallbacks callbacks;
    // A callback with 0 values done shows "Value 1 of N", so the line names the value being
    // stored.
    callbacks.progress = [&](int done, int total) { progress.step(done + 1, total); };
    callbacks.cancelled = [this] { return interrupted(); };
    QStringList problems;
    FactorStoreRecord record(read.rows);
    // Problems are gathered here and printed only after progress.finish, so they do not land
    // inside a terminal's rewritten bar line.
    callbacks.stored = [&](const CalFactorChange& change, CalStoreResult result) {
        record.stored(change, result);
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
    // Finished, with the identity the run began with, before any problem or exit is reported, so
    // every outcome leaves a record.
    record.finish(m_context, outcome, QStringLiteral("restore ") + m_options.file, m_identity);
    for (const QString& p : problems)
        note(p);
    if (outcome.stop == CalStoreOutcome::Stop::NoSetupMode)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator refused setup mode"));
    if (outcome.stop == CalStoreOutcome::Stop::PasswordNeeded)
        return fail(kExitNoAnswer, QStringLiteral("the calibrator asked for its password (*7)"));
    if (outcome.stop == CalStoreOutcome::Stop::NotAnswering)
        return stoppedAnswering(outcome.accepted, changes.size());
    // A signal before setup mode was entered stored nothing; after it, the count stored so far is
    // told.
    if (outcome.stop == CalStoreOutcome::Stop::Cancelled && !outcome.modeEntered)
        return endedBySignal(QStringLiteral("nothing stored"));
    if (outcome.stop == CalStoreOutcome::Stop::Cancelled)
        return endedBySignal(QStringLiteral("%1 of %2 changed values stored, then setup mode left")
                                 .arg(outcome.accepted)
                                 .arg(changes.size()));
    note(
        QStringLiteral("%1 of %2 changed values stored").arg(outcome.accepted).arg(changes.size()));
    // Example: 5 of 5 accepted ends kExitDone; 4 of 5, with one refused or unanswered, ends
    // kExitNoAnswer.
    return outcome.accepted == changes.size() ? kExitDone : kExitNoAnswer;
}
