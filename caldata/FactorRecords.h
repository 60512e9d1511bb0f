#pragma once

#include "CalBackup.h"
#include "CalFactorsTransfer.h"
#include "ServiceRecorder.h"
#include "SpecTransfer.h"

#include <QList>
#include <QString>

class AppContext;

// What the factors and specifications windows and the command line hand to the service
// recorder when a read or a store ends (AppContext::recorder()).

// A full read of the factors: the rows as read (row k range k + 1, label first) and how it
// ended (RecordOutcome; "not answered" also when nothing was read, unless it was cancelled).
void RecordFactorRead(AppContext& context, const char* kind, const QList<CalFileRow>& rows,
                      const QString& outcome, const QString& detail = QString());
// The same for a read without a window, which stops at a range left unanswered or when
// cancelled ...
void RecordFactorRead(AppContext& context, const char* kind, const CalFactorsRead& read,
                      const QString& detail);
// ... and for an automatic backup (a file not written is "failed").
void RecordBackupRead(AppContext& context, const BackupResult& backup);

// An operation with no values of its own (a secondary-storage copy, a clear, a clock set, a
// setup task): its kind, whether the calibrator took it, and words.
void RecordOperation(AppContext& context, const char* kind, bool accepted,
                     const QString& detail = QString(), const QList<RecordValue>& values = {});

// The values of a store of factors as they are dealt with, each with the text it replaced
// (from the read before the store, when there was one), recorded at the end; with the
// calibrator's identity when the caller has it (else the recorder asks for it).
class FactorStoreRecord {
public:
    explicit FactorStoreRecord(QList<CalFileRow> before) : m_before(std::move(before)) {}
    void stored(const CalFactorChange& change, CalStoreResult result);
    void finish(AppContext& context, const CalStoreOutcome& outcome, const QString& detail,
                const QString& identity = QString());

private:
    QList<CalFileRow> m_before;
    QList<RecordValue> m_values;
};

// The same for a store of specification values and its information record.
class SpecStoreRecord {
public:
    explicit SpecStoreRecord(QList<QStringList> before = {}) : m_before(std::move(before)) {}
    void done(const SpecValue& value, SpecStoreResult result);
    void information(bool accepted, const QString& text = QString());
    void finish(AppContext& context, const SpecStoreOutcome& outcome, const QString& detail,
                const QString& identity = QString());

private:
    QList<QStringList> m_before;
    QList<RecordValue> m_values;
};
