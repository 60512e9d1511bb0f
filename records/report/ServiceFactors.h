#pragma once

#include "RecordTypes.h"

#include <QList>
#include <functional>

struct ServiceReportData;

// The label of a range's row ("001: 200mv DC"), given by the caller: the names live with the
// calibration data, which this library does not link.
using RangeLabeller = std::function<QString(int range)>;

// The factors as found and as left over one service's records (whole, oldest first), into
// data: the changes, the unchanged ranges, the ranges left unread, and what the records leave
// open.
//
// As found, each factor's value at its first appearance in the service: in a full read (or a
// ".cal" file taken in), or else the value a store replaced. As left, its value after the
// last record that shows it: a full read, or a value a store wrote and the calibrator took.
// A value the calibrator did not take leaves the factor as it was.
void CollectFactorChanges(const QList<ServiceRecord>& records, const RangeLabeller& label,
                          ServiceReportData& data);
