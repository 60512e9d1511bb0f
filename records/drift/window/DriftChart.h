#pragma once

#include "DriftFit.h"

#include <QList>

#include <optional>

class QChart;

// The drift plot of one factor: each record a point with the mark of its kind, the value held
// between records as steps, the least-squares line and its 95 % prediction band when there
// is a line, and the limits when one is given. The series carry these names, which the
// legend shows and the tests find them by.
namespace DriftSeries {
inline constexpr char Read[] = "Read";
inline constexpr char Stored[] = "Stored";
inline constexpr char Imported[] = "Imported";
inline constexpr char Held[] = "Value held";
inline constexpr char Line[] = "Least-squares line";
inline constexpr char Band[] = "95 % prediction band";
inline constexpr char Limit[] = "Limit";
} // namespace DriftSeries

struct DriftPlot {
    QList<FactorRecord> records; // oldest first
    DriftFit fit;
    std::optional<double> limitCounts; // from the first value
    std::optional<QDate> reaches;      // the day the band reaches the limit
};

// Replaces the chart's series and axes with the plot.
void FillDriftChart(QChart* chart, const DriftPlot& plot);
