#pragma once

#include "DriftFit.h"

#include <QString>

#include <optional>

// The figures shown beside a drift plot, as the text the technician reads (and the exported
// PDF carries):
//   services  "Services: 3, 2020-01-01 to 2028-01-01"
//   rate      "Rate: +12.50 counts a year"
//   ppm       "Rate: +125.00 ppm a year" / "Rate in ppm: none, counts only (a value near zero)"
//   scatter   "Scatter: 8.16 counts"
//   change    "Change since the first: +100 counts (+1000.0 ppm)"
//   forecast  "The band reaches the limit on 2041-03-26" / "The data do not reach the limit
//             within 20 years" / empty without a limit
//   noLine    why there is no line, empty when there is one
struct DriftFigures {
    QString services;
    QString rate;
    QString ppm;
    QString scatter;
    QString change;
    QString forecast;
    QString noLine;
};

// `limitCounts`: the limit asked for, in counts from the first value (nothing when none was
// given); `limitInPpmRefused`: a limit given in ppm of a factor near zero.
DriftFigures DescribeDrift(const DriftFit& fit, std::optional<double> limitCounts,
                           bool limitInPpmRefused = false);
