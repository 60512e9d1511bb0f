#pragma once

#include <QString>

class ReportPages;
struct ServiceReportData;

// The report's sections, in order, laid out on the pages: the calibrator and the service, the
// factors as found and as left, the specification table's information record, the setup
// tasks, the stores, the failures, the drift summary, and the end mark.
void LayOutServiceReport(const ServiceReportData& data, ReportPages& pages);

// The report's last line: what a reader looks for to know that nothing is missing.
QString ServiceReportEndMark(const ServiceReportData& data);
