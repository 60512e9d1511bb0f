#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "ServiceRecorder.h"

// What the service records hold. Plain values, Qt Core only: the store, the recorder, the
// command line, the windows, the drift statistics and the report all share them. The kinds,
// outcomes, RecordValue and RangeFactors are those of link/ServiceRecorder.h.

// One record: an operation on one calibrator, appended and never changed.
struct ServiceRecord {
    QUuid id;       // made by the recorder; the server refuses a second record of the same id
    QDateTime time; // UTC
    QString model;
    QString serial;
    QString firmware;
    QString technician;
    QString bench;
    QString link;
    QString version;              // of this program
    QString kind;                 // RecordKind
    QString outcome;              // RecordOutcome, or words of the operation's own
    QString detail;               // free text: a file name, a task's name
    QList<RecordValue> values;    // stores
    QList<RangeFactors> snapshot; // full reads and imports
    int valueCount = 0;           // in listings: values.size() + the snapshot's factor texts

    bool done() const { return outcome == QLatin1String(RecordOutcome::Done); }
};

// A calibrator that has records, by serial number.
struct CalibratorSummary {
    QString serial;
    QString model;    // of its newest record
    QString firmware; // of its newest record
    int records = 0;
    QDateTime first; // UTC
    QDateTime last;  // UTC
};

// Where a factor value in the history came from.
enum class SnapshotKind {
    Read,   // a full read: "read", "compare", "auto-backup"
    AsLeft, // a value a store wrote and the calibrator took (outcome "stored")
    Import, // a ".cal" file taken in
};

// One factor value at one time.
struct FactorPoint {
    QUuid record;
    QDateTime time; // UTC
    SnapshotKind kind = SnapshotKind::Read;
    int range = 0;
    int factor = 0; // the index as "CALIBRATION:SETCAL" numbers it (0..65)
    QString value;  // the text as read or stored
};
