/*
 * Fits a straight line to a factor's values as left at each service, against the time in years
 * since the first service. It also answers questions about the fit: why there is no line, the ppm
 * form of counts, the prediction band, and when the band reaches a limit. FitDrift takes points
 * sorted by date, as ValuesAsLeft gives them, and reads the first and last dates and values from
 * the list's ends. The band and the forecast use the meanT, sxx, scatter and t975 that FitDrift
 * fills in only when there is a line.
 */
#include "DriftFit.h"

#include "StudentT.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kDaysPerYear = 365.25;

} // namespace

QList<DriftPoint> ValuesAsLeft(QList<FactorRecord> records) {
    // The sort is stable, so records with the same time keep their input order and the later one
    // wins.
    std::stable_sort(records.begin(), records.end(),
                     [](const FactorRecord& a, const FactorRecord& b) { return a.when < b.when; });
    QList<DriftPoint> out;
    for (const FactorRecord& r : records) {
        // A record's day is its UTC date. A read of 5 at 10:00 and a store of 7 at 10:05 on the
        // same day give one point with the value 7.
        const QDate day = r.when.toUTC().date();
        if (!out.isEmpty() && out.constLast().date == day)
            out.last().value = r.value;
        else
            out.append({day, r.value});
    }
    return out;
}

double YearsBetween(const QDate& from, const QDate& to) {
    // For example, 730 days give 730 / 365.25 ≈ 1.9986 years.
    return double(from.daysTo(to)) / kDaysPerYear;
}

QString DriftFit::whyNoLine() const {
    switch (noLine) {
    case NoLine::None:
        return {};
    case NoLine::NoServices:
        return QStringLiteral("No records of this factor.");
    case NoLine::TooFewServices:
        // The count takes a plural: "1 service" but "2 services".
        return QStringLiteral("%1 service%2: a line needs three, since a line through two "
                              "points leaves nothing to judge its scatter by.")
            .arg(services)
            .arg(services == 1 ? QString() : QStringLiteral("s"));
    case NoLine::OneDate:
        return QStringLiteral("Every service is on the same day: no time to draw a line over.");
    }
    return {};
}

bool DriftFit::inPpm() const {
    return std::fabs(firstValue) >= kPpmFloorCounts;
}

double DriftFit::toPpm(double counts) const {
    // 100 counts of a first value of 100000 give 100 / 100000 × 1e6 = 1000 ppm.
    return counts / std::fabs(firstValue) * 1e6;
}

double DriftFit::bandHalfWidth(double t) const {
    const double d = t - meanT;
    // Grows with the distance from meanT, so it widens far into a forecast. sxx is above zero
    // whenever there is a line.
    return t975 * scatter * std::sqrt(1.0 + 1.0 / services + d * d / sxx);
}

std::optional<double> DriftFit::ppmPerYear() const {
    if (!hasLine() || !inPpm())
        return std::nullopt;
    return toPpm(slope);
}

double DriftFit::clarity() const {
    // A fit with no line, or a flat slope, gives 0.
    if (!hasLine() || slope == 0)
        return 0;
    if (slopeError == 0)
        return std::numeric_limits<double>::infinity();
    return std::fabs(slope) / slopeError;
}

DriftFit FitDrift(const QList<DriftPoint>& services) {
    DriftFit fit;
    fit.services = int(services.size());
    // An empty list keeps the default NoLine::NoServices.
    if (services.isEmpty())
        return fit;
    fit.firstDate = services.constFirst().date;
    fit.lastDate = services.constLast().date;
    fit.firstValue = services.constFirst().value;
    fit.lastValue = services.constLast().value;
    if (services.size() < 3) {
        fit.noLine = DriftFit::NoLine::TooFewServices;
        return fit;
    }
    const double n = double(services.size());
    double sumT = 0;
    double sumY = 0;
    for (const DriftPoint& p : services) {
        sumT += fit.yearsAt(p.date);
        sumY += p.value;
    }
    fit.meanT = sumT / n;
    const double meanY = sumY / n;
    double sxy = 0;
    for (const DriftPoint& p : services) {
        const double dt = fit.yearsAt(p.date) - fit.meanT;
        // fit.sxx starts at its default of 0 and gathers the sum here.
        fit.sxx += dt * dt;
        sxy += dt * (p.value - meanY);
    }
    // With at least three points sorted by date, sxx is zero only when every point is on the same
    // day.
    if (fit.sxx <= 0) {
        fit.noLine = DriftFit::NoLine::OneDate;
        return fit;
    }
    fit.noLine = DriftFit::NoLine::None;
    fit.slope = sxy / fit.sxx;
    // The intercept is the line's value at t = 0, the first service's date.
    fit.intercept = meanY - fit.slope * fit.meanT;
    double rss = 0;
    for (const DriftPoint& p : services) {
        const double r = p.value - fit.valueAt(fit.yearsAt(p.date));
        rss += r * r;
    }
    // n − 2 degrees of freedom, since the line has two parameters, and n ≥ 3 keeps the divisor
    // positive. Three points exactly on a line give a scatter of 0, a slopeError of 0 and an
    // infinite clarity.
    fit.scatter = std::sqrt(rss / (n - 2));
    fit.slopeError = fit.scatter / std::sqrt(fit.sxx);
    fit.t975 = StudentTQuantile(kBandProbability, fit.services - 2);
    return fit;
}

std::optional<QDate> BandReachesLimit(const DriftFit& fit, double limitCounts) {
    if (!fit.hasLine())
        return std::nullopt;
    // Using fabs makes the limit's sign irrelevant. The limits are measured from the first value,
    // not from the line: a first value of 100000 with a limit of 50 gives 99950 to 100050.
    const double upperLimit = fit.firstValue + std::fabs(limitCounts);
    const double lowerLimit = fit.firstValue - std::fabs(limitCounts);
    // The band's upper edge is convex in t and its lower edge concave, so from a day where
    // the band is inside the limits it leaves them at most once: the days that reach a limit
    // are the tail of the range, and halving finds the first of them.
    auto reaches = [&](int day) {
        const double t = fit.yearsAt(fit.lastDate.addDays(day));
        const double y = fit.valueAt(t);
        const double h = fit.bandHalfWidth(t);
        return y + h >= upperLimit || y - h <= lowerLimit;
    };
    int low = 0;
    // ceil(20 × 365.25) = 7305 days after the last service.
    int high = int(std::ceil(kForecastYears * kDaysPerYear));
    // A band that already reaches a limit on the day of the last service returns that day.
    if (reaches(low))
        return fit.lastDate;
    if (!reaches(high))
        return std::nullopt;
    // Throughout, reaches(low) is false and reaches(high) is true. The loop ends with high = low +
    // 1, so high is the first day that reaches a limit, found in about 13 halvings.
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (reaches(mid) ? high : low) = mid;
    }
    return fit.lastDate.addDays(high);
}

std::optional<double> LimitCountsFromPpm(const DriftFit& fit, double ppm) {
    if (!fit.inPpm())
        return std::nullopt;
    // The magnitude of the first value is used, so the limit comes out positive: a first value of
    // −200000 at 50 ppm gives 10 counts.
    return std::fabs(fit.firstValue) * ppm / 1e6;
}
