#include "StudentT.h"

#include <cmath>
#include <limits>

namespace {

// The continued fraction of I_x(a, b), evaluated by the modified Lentz method; converges
// quickly for x < (a + 1) / (a + b + 2).
double betaContinuedFraction(double a, double b, double x) {
    constexpr double tiny = 1e-300;
    constexpr double epsilon = 1e-15;
    auto guard = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
    double c = 1.0;
    double d = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
    double f = d;
    for (int m = 1; m <= 1000; ++m) {
        // Even step: d_{2m} = m (b - m) x / ((a + 2m - 1)(a + 2m)).
        const double even = m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
        d = 1.0 / guard(1.0 + even * d);
        c = guard(1.0 + even / c);
        f *= d * c;
        // Odd step: d_{2m+1} = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)).
        const double odd = -(a + m) * (a + b + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
        d = 1.0 / guard(1.0 + odd * d);
        c = guard(1.0 + odd / c);
        const double step = d * c;
        f *= step;
        if (std::fabs(step - 1.0) < epsilon)
            break;
    }
    return f;
}

// P(T > t) for t >= 0, without the loss of digits of 1 - P(T <= t) far out in the tail.
double upperTail(double t, int dof) {
    const double nu = dof;
    // P(|T| > t) = I_{nu / (nu + t^2)}(nu / 2, 1 / 2), half of it on each side.
    return 0.5 * RegularisedIncompleteBeta(nu / 2.0, 0.5, nu / (nu + t * t));
}

} // namespace

double RegularisedIncompleteBeta(double a, double b, double x) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // x^a (1-x)^b / (a B(a, b)), through logarithms to keep large a and b in range.
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaContinuedFraction(a, b, x) / a;
    // The symmetry I_x(a, b) = 1 - I_{1-x}(b, a) keeps the fraction where it converges.
    return 1.0 - front * betaContinuedFraction(b, a, 1.0 - x) / b;
}

double StudentTCdf(double t, int dof) {
    const double tail = upperTail(std::fabs(t), dof);
    return t >= 0 ? 1.0 - tail : tail;
}

double StudentTQuantile(double p, int dof) {
    if (!(p > 0.0 && p < 1.0) || dof < 1)
        return std::numeric_limits<double>::quiet_NaN();
    if (p < 0.5)
        return -StudentTQuantile(1.0 - p, dof);
    if (p == 0.5)
        return 0.0;
    // The tail falls as t rises: find a bracket, then halve it until its ends meet to the
    // last few digits.
    const double wantedTail = 1.0 - p;
    auto tail = [dof](double t) { return upperTail(t, dof); };
    double low = 0.0;
    double high = 1.0;
    while (tail(high) > wantedTail && high < 1e300)
        high *= 2.0;
    for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
        const double mid = 0.5 * (low + high);
        (tail(mid) > wantedTail ? low : high) = mid;
    }
    return 0.5 * (low + high);
}
