#pragma once

#include "FactorHistory.h"

#include <QStringList>

#include <optional>

// The drift of a calibrator's factors as tab-separated lines, for "k500setup drift":
//
//   range  label  factor  services  first  last  rate_per_year  ppm_per_year  scatter  [forecast]
//
// dates as YYYY-MM-DD (UTC), the rate and scatter in counts. Fields that do not apply are
// empty: the rate, ppm and scatter without a line (fewer than three services), ppm and the
// forecast of an offset near zero. The forecast column, present when a limit is given, holds
// the date the prediction band reaches the limit or "not reached".
struct DriftTableOptions {
    int range = 0;   // 0: every range
    int factor = -1; // -1: every factor; else the factor index (0..65)
    std::optional<double> limitPpm;
};

QString DriftTableHeader(const DriftTableOptions& options);
// One line per factor of `histories` the options select, by range and factor.
QStringList DriftTableLines(const FactorHistories& histories, const DriftTableOptions& options);
