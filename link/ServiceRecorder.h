#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class IDVM;

// The service records as the windows and commands below them see them: whoever finishes a
// read or a store of the calibrator hands what happened to the recorder, and the recorder
// (records/, installed by the program) keeps it. Recording never holds up or fails the
// operation. Qt Core only.

// The kinds of record, as the database and the listings spell them.
namespace RecordKind {
inline constexpr char Read[] = "read";                          // a full read of the factors
inline constexpr char Compare[] = "compare";                    // a full read compared with a file
inline constexpr char AutomaticBackup[] = "auto-backup";        // the read before a store
inline constexpr char Store[] = "store";                        // factors written
inline constexpr char Clear[] = "clear";                        // the factors cleared
inline constexpr char SecondaryBackup[] = "secondary-backup";   // copied into secondary storage
inline constexpr char SecondaryRestore[] = "secondary-restore"; // copied back from it
inline constexpr char SpecStore[] = "spec-store";     // specification values and information
inline constexpr char SetupTask[] = "setup-task";     // a Quick Setup task and its outcome
inline constexpr char AdjustStore[] = "adjust-store"; // an adjustment's store
inline constexpr char ClockSet[] = "clock-set";       // the calibrator's clock set
inline constexpr char Import[] = "import";            // a ".cal" file taken in
} // namespace RecordKind

// Outcomes of a record and of a stored value.
namespace RecordOutcome {
inline constexpr char Done[] = "done";
inline constexpr char Partial[] = "partial"; // some values stored, some not
inline constexpr char Cancelled[] = "cancelled";
inline constexpr char NotAnswered[] = "not answered";
inline constexpr char Refused[] = "refused";
inline constexpr char Failed[] = "failed";
inline constexpr char Stored[] = "stored"; // a value the calibrator took
} // namespace RecordOutcome

// One value a store wrote: what was sent, what it replaced (empty when unknown) and how the
// calibrator took it. A calibration factor has its range (1..149) and its factor index as
// "CALIBRATION:SETCAL" numbers it (0..65); any other value (a specification cell, the
// information record, a date) has range 0 and is named by `item`.
struct RecordValue {
    int range = 0;
    int factor = 0;
    QString item;
    QString value;
    QString replaced;
    QString outcome;
};

// One range of a full read: the factor texts by index, factors[i] being factor index i, exactly
// as the ".cal" file and the factors grid hold them (empty texts kept as empty).
struct RangeFactors {
    int range = 0;
    QStringList factors;
};

// The ranges of file rows as the ".cal" file and the grid hold them: row k is range k + 1,
// [0] its label, [1..] the factor texts. Rows without any text are left out.
inline QList<RangeFactors> RangeFactorsOfRows(const QList<QStringList>& rows) {
    QList<RangeFactors> ranges;
    for (int k = 0; k < rows.size(); ++k) {
        const QStringList factors = rows[k].mid(1);
        if (!factors.join(QString()).trimmed().isEmpty())
            ranges.append({k + 1, factors});
    }
    return ranges;
}

// An operation just finished.
struct RecordedOperation {
    QString kind;                 // RecordKind
    QString outcome;              // RecordOutcome, or the operation's own words
    QString detail;               // a file name, a task's name
    QString identity;             // the calibrator's identity reply when the caller has it
    QList<RecordValue> values;    // what a store wrote
    QList<RangeFactors> snapshot; // what a full read gave
};

class ServiceRecorder {
public:
    virtual ~ServiceRecorder() = default;
    // Keeps a record of `operation`, done on the calibrator `dvm` talks to. When the identity
    // is not given the recorder asks the calibrator through dvm (unless it did not answer:
    // then the record has no identity). Returns false when the record was kept nowhere (the
    // recorder has then said so where the technician sees it).
    virtual bool record(const RecordedOperation& operation, IDVM* dvm) = 0;
    // How many records of this run were kept nowhere.
    virtual int keptNowhere() const { return 0; }
};

// The recorder that keeps nothing: tests and programs without records.
class NoRecorder : public ServiceRecorder {
public:
    bool record(const RecordedOperation&, IDVM*) override { return true; }
};
