#pragma once

#include "DriftFit.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a service report holds: one service of one calibrator, as its records tell it. A plain
// value with no knowledge of where it came from; the writer lays it out, the builder fills it.

// One calibration factor that changed between the first read of the service (as found) and
// what the calibrator held at its end (as left).
struct ReportFactorChange {
    int range = 0;
    QString rowLabel; // "001: 200mv DC"
    int factor = 0;   // the factor's index as "CALIBRATION:SETCAL" numbers it (0..65)
    qint64 asFound = 0;
    qint64 asLeft = 0;

    qint64 changeCounts() const { return asLeft - asFound; }
    // The change in parts per million of the value as found; none for a factor near zero (an
    // offset), whose change means something only in counts.
    std::optional<double> changePpm() const;
};

// Below kPpmFloorCounts in size a factor is an offset: its changes are given in counts only,
// as the drift figures give its rate.

// A store the records show: of factors, of the specification table, of an adjustment, of
// the secondary storage. `completed` is true only when the records say every value went in;
// a store that stopped, was refused or was cancelled is never reported as done.
struct ReportStore {
    QDateTime at; // UTC
    QString what; // "Calibration factors", "Adjustment: 10 V DC", ...
    bool completed = false;
    int valuesStored = 0;
    int valuesSent = 0;
    QString outcome; // the records' own words: "stored", "stopped: the calibrator ..."
};

// A setup task run during the service and how it ended.
struct ReportTask {
    QDateTime at; // UTC
    QString name;
    bool succeeded = false;
    QString outcome;
};

// The specification table's information record, when a store of the table carried one.
struct ReportSpecInformation {
    QDateTime at; // UTC
    QString information;
    bool stored = false; // false: the store that carried it did not complete
};

// One range and factor of the drift summary: its rate and, when a limit was given, the date
// the forecast reaches it.
struct ReportDriftRow {
    int range = 0;
    QString rowLabel;
    int factor = 0;
    int services = 0;
    double countsPerYear = 0;
    std::optional<double> ppmPerYear; // none for an offset
    std::optional<QDate> forecast;    // the date the limit is reached, when one was given
    QList<DriftPoint> points;         // the values as left at each service, oldest first
    // The fitted line at the first and last point's dates (none below three services).
    std::optional<double> fitAtFirst;
    std::optional<double> fitAtLast;
};

struct ServiceReportData {
    // The calibrator.
    QString model;
    QString serial;
    QString firmware;
    // The service: the times of its first and last record, in UTC.
    QDateTime serviceStart;
    QDateTime serviceEnd;
    QStringList technicians;
    QStringList benches;
    QStringList programVersions;
    QStringList links;

    // Factors as found and as left. False when the period holds no full read of the factors
    // nor any store of them: then nothing can be said of what changed.
    bool factorsKnown = false;
    QDateTime asFoundAt; // the read the as-found values come from
    QDateTime asLeftAt;  // the last store or final read the as-left values come from
    QList<ReportFactorChange> changes;
    int unchangedRanges = 0;
    QStringList rangesNotRead; // the row labels of ranges a read of the service left unread
    // What the records leave open about the factors as left (a clear that stopped, a restore
    // from secondary storage with no read after it), said beside the table.
    QStringList factorCautions;
    // Failures the sections above do not show: a read that stopped part way, and the like.
    QStringList otherFailures;

    std::optional<ReportSpecInformation> specInformation;
    QList<ReportTask> tasks;
    QList<ReportStore> stores;

    QList<ReportDriftRow> drift; // the fastest-moving factors first
    QString driftLimit;          // "50 ppm from the first value"; empty when none was given
    QString driftNote;           // why the summary is empty or short ("fewer than three services")

    QDateTime madeAt; // UTC, when the report was made
    QString madeBy;   // the program and version that made it: "k500setup 1.0"

    // The report's number: the same calibrator and service always give the same number, and
    // no other calibrator or service gives it.
    QString reportNumber() const;
    // How many changed ranges the changes cover.
    int changedRanges() const;
};

// A time as the report prints it: "2026-03-01 14:05:00 UTC", or "unknown".
QString ReportTimeText(const QDateTime& time);
