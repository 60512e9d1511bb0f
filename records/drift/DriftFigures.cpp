/*
 * Turns a drift fit and an optional limit into the texts shown beside the drift plot, one
 * DriftFigures field each. Fields with nothing to say stay empty. With no services, every field
 * but noLine is empty. With no line, rate, ppm and scatter are empty, and forecast is empty when
 * no limit was given and none was refused.
 */
#include "DriftFigures.h"

namespace {

QString signedFigure(double v, int decimals) {
    // The "+" goes only on values above zero; negative values carry QString::number's own minus
    // sign. 12.5 with 2 decimals gives "+12.50", and -3 gives "-3.00".
    return (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', decimals);
}

} // namespace

DriftFigures DescribeDrift(const DriftFit& fit, std::optional<double> limitCounts,
                           bool limitInPpmRefused) {
    DriftFigures out;
    out.noLine = fit.whyNoLine();
    if (fit.services == 0)
        return out;
    out.services =
        QStringLiteral("Services: %1, %2 to %3")
            .arg(fit.services)
            .arg(fit.firstDate.toString(Qt::ISODate), fit.lastDate.toString(Qt::ISODate));
    const double change = fit.changeSinceFirst();
    // Given even without a line, for example with one or two services.
    out.change = QStringLiteral("Change since the first: %1 counts").arg(signedFigure(change, 0));
    // The ppm part is added only when the first value is at least kPpmFloorCounts in magnitude.
    if (fit.inPpm())
        out.change += QStringLiteral(" (%1 ppm)").arg(signedFigure(fit.toPpm(change), 1));
    if (fit.hasLine()) {
        out.rate = QStringLiteral("Rate: %1 counts a year").arg(signedFigure(fit.slope, 2));
        out.ppm =
            fit.ppmPerYear()
                ? QStringLiteral("Rate: %1 ppm a year").arg(signedFigure(*fit.ppmPerYear(), 2))
                : QStringLiteral("Rate in ppm: none, counts only (a value near zero)");
        out.scatter = QStringLiteral("Scatter: %1 counts").arg(fit.scatter, 0, 'f', 2);
    }
    // A refused ppm limit takes precedence over any limit in counts. A limit on a fit without a
    // line gets its own message.
    if (limitInPpmRefused)
        out.forecast = QStringLiteral("A limit in ppm means nothing near zero: give it in counts");
    else if (limitCounts && fit.hasLine()) {
        const std::optional<QDate> reaches = BandReachesLimit(fit, *limitCounts);
        out.forecast = reaches ? QStringLiteral("The band reaches the limit on %1")
                                     .arg(reaches->toString(Qt::ISODate))
                               : QStringLiteral("The data do not reach the limit within %1 years")
                                     .arg(kForecastYears);
    } else if (limitCounts)
        out.forecast = QStringLiteral("No forecast without a line");
    return out;
}
