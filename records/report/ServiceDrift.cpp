/*
 * Builds a report's drift summary from a calibrator's factor history. Points after the service's
 * end are dropped, and the rest are grouped into one series per factor across services and ranked.
 * Factors whose fitted rate is not told apart from zero are removed. The clearest few become rows
 * with their points, the ends of their fitted line and, when a limit is given, a forecast date.
 * The counts of factors with a line and of moving factors go into a note that explains an empty or
 * short table.
 */
#include "ServiceDrift.h"

#include "FactorHistory.h"
#include "ServiceReportData.h"

namespace {

// The line is evaluated at zero years and at the years of its last date, so that the report can
// draw it across the span of the points. The forecast stays empty when no limit is given, and also
// when LimitCountsFromPpm gives none for this fit.
ReportDriftRow rowOf(const RankedFactor& ranked, const QList<DriftPoint>& asLeft,
                     std::optional<double> limitPpm, const RangeLabeller& label) {
    const DriftFit& fit = ranked.fit;
    ReportDriftRow row;
    row.range = ranked.range;
    row.rowLabel = label(ranked.range);
    row.factor = ranked.factor;
    row.services = fit.services;
    row.countsPerYear = fit.slope;
    row.ppmPerYear = fit.ppmPerYear();
    row.points = asLeft;
    row.fitAtFirst = fit.valueAt(0);
    row.fitAtLast = fit.valueAt(fit.yearsAt(fit.lastDate));
    if (limitPpm)
        if (const std::optional<double> counts = LimitCountsFromPpm(fit, *limitPpm))
            row.forecast = BandReachesLimit(fit, *counts);
    return row;
}

} // namespace

void CollectDriftSummary(const QList<FactorPoint>& points, const QDateTime& until,
                         std::optional<double> limitPpm, const RangeLabeller& label,
                         ServiceReportData& data) {
    // The test is <=, so a point stamped at exactly the service's last record is kept.
    QList<FactorPoint> upToService;
    upToService.reserve(points.size());
    for (const FactorPoint& point : points)
        if (point.time <= until)
            upToService.append(point);
    const QList<FactorSeries> series = ServiceSeries(GroupFactorHistory(upToService));
    // A factor moves when its rate is told apart from none at the band's 95 %.
    QList<RankedFactor> ranked = RankDrift(series);
    // This count is taken before the filter, so that the note can give both the factors with a
    // line and how many of them move.
    const qsizetype withLine = ranked.size();
    // A clarity exactly equal to t975 keeps the factor.
    ranked.removeIf([](const RankedFactor& r) { return r.fit.clarity() < r.fit.t975; });
    if (limitPpm)
        data.driftLimit =
            QStringLiteral("%1 ppm from the first value (offsets have none)").arg(*limitPpm);
    if (withLine == 0) {
        data.driftNote = QStringLiteral("No factor of this calibrator has three services or "
                                        "more on different days in the records up to this "
                                        "service: there are no rates yet.");
        return;
    }
    if (ranked.isEmpty()) {
        data.driftNote = QStringLiteral("None of the %1 factors with three services or more "
                                        "moves: no rate differs from none at 95 %.")
                             .arg(withLine);
        return;
    }
    // RankedFactor carries only a range and a factor index, so the series are indexed by that pair
    // to find each row's as-left points. The pointers are into the const list series, which
    // outlives this loop.
    QHash<std::pair<int, int>, const FactorSeries*> byKey;
    for (const FactorSeries& s : series)
        byKey.insert({s.range, s.factor}, &s);
    for (const RankedFactor& factor : ranked.mid(0, kReportDriftRows))
        data.drift.append(
            rowOf(factor, byKey.value({factor.range, factor.factor})->asLeft, limitPpm, label));
    data.driftNote = QStringLiteral("Factors with three services or more: %1; of them moving "
                                    "(the rate differs from none at 95 %): %2. Below, the "
                                    "moving factors that move most clearly (rate over its "
                                    "standard error), at most %3, as left at each service, "
                                    "with the least-squares line through them.")
                         .arg(withLine)
                         .arg(ranked.size())
                         .arg(kReportDriftRows);
}
