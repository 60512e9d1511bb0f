#pragma once

#include "DriftFit.h"

#include <QList>

// Which factors of a calibrator move most clearly: every factor with three services or
// more, by |rate| / its standard error, the clearest first.

struct FactorSeries {
    int range = 0;
    int factor = 0; // factor index, from 0
    QList<DriftPoint> asLeft;
};

struct RankedFactor {
    int range = 0;
    int factor = 0;
    DriftFit fit;
};

// Factors with fewer than three services, or every service on one day, are left out. Ties
// keep range and factor order.
QList<RankedFactor> RankDrift(const QList<FactorSeries>& series);
