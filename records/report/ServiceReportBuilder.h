#pragma once

#include "ServiceFactors.h"
#include "ServiceReportData.h"

#include <QDate>
#include <QString>

#include <optional>

class RecordStore;

// The days a report covers, as UTC dates (the records' own times), both ends included.
// Neither given: the most recent day the calibrator has records. Only `to`: that day. Only
// `from`: from that day to the most recent day with records.
struct ReportPeriod {
    std::optional<QDate> from;
    std::optional<QDate> to;
};

struct ReportBuild {
    std::optional<ServiceReportData> data;
    QString problem; // why there is no report: no records of the calibrator, or of the period
    bool unreadable = false; // the records could not be read at all
};

// What a report is asked for.
struct ReportRequest {
    QString serial;
    ReportPeriod period;
    std::optional<double> limitPpm; // for the drift summary's forecasts
};

// Makes a service report from the records alone: those of the calibrator in the period, each
// read whole from the store, and the drift summary from its factor history up to the end of
// the service. `madeBy` names the program making it.
ReportBuild BuildServiceReport(const RecordStore& store, const ReportRequest& request,
                               const RangeLabeller& label, const QString& madeBy);

// The same from records already in hand (whole, oldest first, all of one calibrator).
ServiceReportData ServiceReportFromRecords(const QList<ServiceRecord>& records,
                                           const RangeLabeller& label);
