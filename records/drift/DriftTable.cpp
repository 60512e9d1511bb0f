/*
 * Builds the drift table as tab-separated text: a header whose forecast column appears only when a
 * limit is given, and one line per selected factor history, fitted afresh from its as-left values.
 * Histories come out in the map's key order, so the lines run by range, then by factor.
 */
#include "DriftTable.h"

#include "Calibrator_Setup.h"

namespace {

QString figure(double v) {
    return QString::number(v, 'f', 2);
}

QString isoDate(const QDate& date) {
    return date.toString(Qt::ISODate);
}

} // namespace

QString DriftTableHeader(const DriftTableOptions& options) {
    QStringList fields{
        QStringLiteral("range"),         QStringLiteral("label"),        QStringLiteral("factor"),
        QStringLiteral("services"),      QStringLiteral("first"),        QStringLiteral("last"),
        QStringLiteral("rate_per_year"), QStringLiteral("ppm_per_year"), QStringLiteral("scatter")};
    if (options.limitPpm)
        fields << QStringLiteral("forecast");
    return fields.join(QLatin1Char('\t'));
}

QStringList DriftTableLines(const FactorHistories& histories, const DriftTableOptions& options) {
    QStringList lines;
    for (const auto& [key, records] : histories) {
        const auto [range, factor] = key;
        // A range of 0, or a factor below 0, selects every range or every factor; each filter
        // skips only the keys it does not match.
        if ((options.range && range != options.range) ||
            (options.factor >= 0 && factor != options.factor))
            continue;
        const DriftFit fit = FitDrift(ValuesAsLeft(records));
        QStringList fields{QString::number(range),  RangeRowLabel(short(range)),
                           QString::number(factor), QString::number(fit.services),
                           isoDate(fit.firstDate),  isoDate(fit.lastDate)};
        const std::optional<double> ppm = fit.ppmPerYear();
        // Without a line the rate and scatter stay empty; ppm is empty whenever ppmPerYear gives
        // nothing.
        fields << (fit.hasLine() ? figure(fit.slope) : QString())
               << (ppm ? figure(*ppm) : QString())
               << (fit.hasLine() ? figure(fit.scatter) : QString());
        if (options.limitPpm) {
            const std::optional<double> limit = LimitCountsFromPpm(fit, *options.limitPpm);
            QString forecast;
            // The forecast stays empty when there is no line or no limit in counts can be derived,
            // so each line still has as many fields as the header.
            if (fit.hasLine() && limit) {
                const std::optional<QDate> date = BandReachesLimit(fit, *limit);
                forecast = date ? isoDate(*date) : QStringLiteral("not reached");
            }
            fields << forecast;
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}
