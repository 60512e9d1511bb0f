/*
 * Fits a line to each factor's as-left series, keeps only those that have one, and orders them by
 * clarity, highest first, with ties broken by range and then by factor.
 */
#include "DriftRanking.h"

#include <algorithm>

QList<RankedFactor> RankDrift(const QList<FactorSeries>& series) {
    QList<RankedFactor> out;
    for (const FactorSeries& s : series) {
        DriftFit fit = FitDrift(s.asLeft);
        if (fit.hasLine())
            out.append({s.range, s.factor, std::move(fit)});
    }
    std::stable_sort(out.begin(), out.end(), [](const RankedFactor& a, const RankedFactor& b) {
        if (a.fit.clarity() != b.fit.clarity())
            return a.fit.clarity() > b.fit.clarity();
        return a.range != b.range ? a.range < b.range : a.factor < b.factor;
    });
    return out;
}
