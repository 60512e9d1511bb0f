#pragma once

#include "ServiceFactors.h"

#include <QDateTime>
#include <QList>

#include <optional>

struct ServiceReportData;

// How many factors the report's drift summary shows at most.
constexpr int kReportDriftRows = 10;

// The drift summary of a report: the factors that move most clearly across the calibrator's
// services up to the end of this one (the drift ranking: rate over its standard error), each
// with its rate, its points and fitted line and, when a limit in ppm of the first value is
// given, the date the prediction band reaches it. `points` is the calibrator's factor history
// (the record store's factorHistory); those after `until` are left out, so that a report made
// again later says what it said at the time.
void CollectDriftSummary(const QList<FactorPoint>& points, const QDateTime& until,
                         std::optional<double> limitPpm, const RangeLabeller& label,
                         ServiceReportData& data);
