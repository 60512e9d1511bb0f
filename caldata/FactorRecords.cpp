/*
 * Builds RecordedOperation entries from factor reads, backups, stores and value-less operations,
 * and hands each to the context's recorder with the active driver. Reads take their snapshot from
 * the rows read. The store records gather one RecordValue per value through stored(), or through
 * done() and information(). Their finish() then turns the run's stop reason and accepted count
 * into one outcome and records everything at once. Values must therefore be reported before
 * finish(), and each finish() call records once.
 */
#include "FactorRecords.h"

#include "AppContext.h"

namespace {

// The outcome of one factor value. Values that were never sent get their own words rather than a
// RecordOutcome constant.
QString outcomeOf(CalStoreResult result) {
    switch (result) {
    case CalStoreResult::Accepted:
        return QLatin1String(RecordOutcome::Stored);
    case CalStoreResult::Refused:
        return QLatin1String(RecordOutcome::Refused);
    case CalStoreResult::NotANumber:
        return QStringLiteral("not a number");
    case CalStoreResult::NotStored:
        return QStringLiteral("not sent");
    }
    return {};
}

// A password demand counts as a refusal of the value, and a reply other than yes or no counts as
// not answered.
QString outcomeOf(SpecStoreResult result) {
    switch (result) {
    case SpecStoreResult::Accepted:
        return QLatin1String(RecordOutcome::Stored);
    case SpecStoreResult::Refused:
    case SpecStoreResult::PasswordNeeded:
        return QLatin1String(RecordOutcome::Refused);
    case SpecStoreResult::OtherReply:
        return QLatin1String(RecordOutcome::NotAnswered);
    case SpecStoreResult::NotANumber:
        return QStringLiteral("not a number");
    case SpecStoreResult::NotSent:
        return QStringLiteral("not sent");
    }
    return {};
}

// The whole outcome of a store: done when every value sent was taken.
template <typename Stop> QString storeOutcome(Stop stop, bool allTaken, int taken) {
    if (stop == Stop::Cancelled || stop == Stop::Stopped)
        return QLatin1String(RecordOutcome::Cancelled);
    if (stop == Stop::NotAnswering)
        return QLatin1String(RecordOutcome::NotAnswered);
    if (stop == Stop::PasswordNeeded)
        return QLatin1String(RecordOutcome::Refused);
    if (allTaken)
        return QLatin1String(RecordOutcome::Done);
    return QLatin1String(taken > 0 ? RecordOutcome::Partial : RecordOutcome::Refused);
}

RecordedOperation factorReadOperation(const char* kind, const QList<CalFileRow>& rows,
                                      const QString& outcome, const QString& detail) {
    RecordedOperation op;
    op.kind = QLatin1String(kind);
    op.outcome = outcome;
    op.detail = detail;
    op.snapshot = RangeFactorsOfRows(rows);
    // A read that produced no rows is recorded as not answered unless it was done or cancelled. A
    // "failed" backup with no rows, for example, becomes not answered.
    if (op.snapshot.isEmpty() && outcome != QLatin1String(RecordOutcome::Done) &&
        outcome != QLatin1String(RecordOutcome::Cancelled))
        op.outcome = QLatin1String(RecordOutcome::NotAnswered);
    return op;
}

} // namespace

void RecordFactorRead(AppContext& context, const char* kind, const QList<CalFileRow>& rows,
                      const QString& outcome, const QString& detail) {
    context.recorder().record(factorReadOperation(kind, rows, outcome, detail),
                              context.activeDriver());
}

void RecordFactorRead(AppContext& context, const char* kind, const CalFactorsRead& read,
                      const QString& detail) {
    // A complete read counts as done even if it was also flagged cancelled.
    const char* outcome = read.complete()  ? RecordOutcome::Done
                          : read.cancelled ? RecordOutcome::Cancelled
                                           : RecordOutcome::NotAnswered;
    RecordFactorRead(context, kind, read.rows, QLatin1String(outcome), detail);
}

void RecordBackupRead(AppContext& context, const BackupResult& backup) {
    // A successful backup is done. One with no answer from the calibrator is not answered, and any
    // other failure is failed.
    const char* outcome = backup.ok()       ? RecordOutcome::Done
                          : backup.noAnswer ? RecordOutcome::NotAnswered
                                            : RecordOutcome::Failed;
    RecordedOperation op =
        factorReadOperation(RecordKind::AutomaticBackup, backup.read.rows, QLatin1String(outcome),
                            backup.ok() ? backup.path : backup.error);
    op.identity = backup.identity; // asked by the backup itself
    context.recorder().record(op, context.activeDriver());
}

void RecordOperation(AppContext& context, const char* kind, bool accepted, const QString& detail,
                     const QList<RecordValue>& values) {
    RecordedOperation op;
    op.kind = QLatin1String(kind);
    // No snapshot is taken: only the values the caller passes are recorded.
    op.outcome = QLatin1String(accepted ? RecordOutcome::Done : RecordOutcome::Refused);
    op.detail = detail;
    op.values = values;
    context.recorder().record(op, context.activeDriver());
}

void FactorStoreRecord::stored(const CalFactorChange& change, CalStoreResult result) {
    // Row k of the earlier read holds range k + 1 with its label first, hence range - 1 and index
    // + 1. QList::value gives an empty row or text when the earlier read has no such entry, so the
    // replaced text is then empty.
    const CalFileRow row = m_before.value(change.range - 1);
    m_values.append({change.range, change.index, QString(), change.text,
                     row.value(change.index + 1), outcomeOf(result)});
}

void FactorStoreRecord::finish(AppContext& context, const CalStoreOutcome& outcome,
                               const QString& detail, const QString& identity) {
    // A refused setup mode is recorded as a plain refused operation, and the values gathered so
    // far are dropped.
    if (outcome.stop == CalStoreOutcome::Stop::NoSetupMode) {
        RecordOperation(context, RecordKind::Store, false, QStringLiteral("setup mode refused"));
        return;
    }
    RecordedOperation op;
    op.kind = QLatin1String(RecordKind::Store);
    // Values reported as not sent or not a number still sit in m_values, so any of them keeps the
    // outcome from Done.
    op.outcome = storeOutcome(outcome.stop, outcome.accepted == m_values.size(), outcome.accepted);
    op.detail = detail;
    op.identity = identity;
    op.values = m_values;
    context.recorder().record(op, context.activeDriver());
}

void SpecStoreRecord::done(const SpecValue& value, SpecStoreResult result) {
    // Spec values carry no range or index, so both are 0 and the cell is named by its row and
    // column instead. The old text is looked up at row - 1, with the column used as given.
    m_values.append({0, 0, QStringLiteral("row %1 column %2").arg(value.row).arg(value.column),
                     value.text, m_before.value(value.row - 1).value(value.column),
                     outcomeOf(result)});
}

void SpecStoreRecord::information(bool accepted, const QString& text) {
    // The information record has no earlier text to show.
    m_values.append({0, 0, QStringLiteral("information record"), text, QString(),
                     QLatin1String(accepted ? RecordOutcome::Stored : RecordOutcome::Refused)});
}

void SpecStoreRecord::finish(AppContext& context, const SpecStoreOutcome& outcome,
                             const QString& detail, const QString& identity) {
    // A refused calibration mode is recorded like a refused setup mode in a factor store, with no
    // values.
    if (outcome.stop == SpecStoreOutcome::Stop::NoCalibrationMode) {
        RecordOperation(context, RecordKind::SpecStore, false,
                        QStringLiteral("calibration mode refused"));
        return;
    }
    RecordedOperation op;
    op.kind = QLatin1String(RecordKind::SpecStore);
    // Here whether every value was taken comes from the outcome's complete(), not from a count of
    // the gathered values.
    op.outcome = storeOutcome(outcome.stop, outcome.complete(), outcome.accepted);
    op.detail = detail;
    op.identity = identity;
    op.values = m_values;
    context.recorder().record(op, context.activeDriver());
}
