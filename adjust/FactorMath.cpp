/*
 * Computes the guided adjustments' new factors exactly from the typed decimal texts, using
 * ExactDecimal's checked integer arithmetic. Each function first forms one exact fraction and
 * rounds it as its adjustment requires. When a text has too many digits or a product overflows, it
 * falls back to the same formula in doubles.
 */
#include "FactorMath.h"

#include "ExactDecimal.h"
#include "NumberFormat.h"
#include "Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMicro = 1000000;

// Numerator and denominator of an exact quotient, or nothing when the texts do not fit.
struct Fraction {
    Int128 numerator;
    Int128 denominator;
};

std::optional<Fraction> fraction(std::optional<Int128> numerator,
                                 std::optional<Int128> denominator) {
    // A zero denominator, such as a measured reading of "0", gives no fraction, so the caller
    // takes the double path.
    if (!numerator || !denominator || *denominator == 0)
        return std::nullopt;
    return Fraction{*numerator, *denominator};
}

// x * n / m with every value exact: (X * n * 10^sm) / (M * 10^sx).
std::optional<Fraction> productOverQuotient(const QString& x, Int128 n, const QString& y,
                                            const QString& m) {
    const auto dx = LeadingDecimal(x);
    const auto dy = LeadingDecimal(y);
    const auto dm = LeadingDecimal(m);
    if (!dx || !dy || !dm)
        return std::nullopt;
    // For PowerFullScaleFactor("1.5", 100, "99.9"): top 15 × 1 × 100 × 10 = 15000, bottom 999 × 10
    // = 9990, and 15000 / 9990 rounds half-even to 2.
    const auto top =
        CheckedMul(CheckedMul(CheckedMul(dx->mantissa, dy->mantissa), n), PowerOfTen(dm->scale));
    const auto bottom = CheckedMul(dm->mantissa, PowerOfTen(dx->scale + dy->scale));
    return fraction(top, bottom);
}

} // namespace

QString PowerFullScaleFactor(const QString& factor, int nominal, const QString& measured) {
    if (const auto f = productOverQuotient(factor, nominal, QStringLiteral("1"), measured))
        return WholeText(HalfEvenQuotient(f->numerator, f->denominator));
    // The double path yields an empty string when the quotient is infinite or not a number.
    const double whole = RoundHalfEven(LeadingNumber(factor) * nominal / LeadingNumber(measured));
    return std::isfinite(whole) ? PlainInteger(whole) : QString();
}

QString KvZeroFactor(const QString& zero, const QString& nominal, const QString& measured,
                     int divisor) {
    // (Z * divisor - (V - M) * 10^6) / (divisor * 10^s), all at one scale s.
    const auto dz = LeadingDecimal(zero);
    const auto dv = LeadingDecimal(nominal);
    const auto dm = LeadingDecimal(measured);
    if (dz && dv && dm) {
        // All three values are brought to the largest scale so they subtract exactly. For zero
        // "100", nominal "10", measured "9.99" and divisor 1000: s is 2, the difference is 1, the
        // top is 10000000 − 1000000, the bottom 100000, giving 90.
        const int s = std::max({dz->scale, dv->scale, dm->scale});
        const auto difference = CheckedSub(AtScale(*dv, s), AtScale(*dm, s));
        const auto top =
            CheckedSub(CheckedMul(AtScale(*dz, s), divisor), CheckedMul(difference, kMicro));
        if (const auto f = fraction(top, CheckedMul(divisor, PowerOfTen(s))))
            return WholeText(FloorQuotient(f->numerator, f->denominator));
    }
    // Reached when a text does not fit or an intermediate overflows.
    const double v = LeadingNumber(nominal);
    const double m = LeadingNumber(measured);
    return PlainInteger(std::floor(LeadingNumber(zero) - (v - m) * kMicro / divisor));
}

QString KvFullScaleFactor(const QString& nominal, const QString& factor, const QString& measured) {
    // Unlike the power factor, this quotient is rounded down.
    if (const auto f = productOverQuotient(nominal, 1, factor, measured))
        return WholeText(FloorQuotient(f->numerator, f->denominator));
    return PlainInteger(
        std::floor(LeadingNumber(nominal) * LeadingNumber(factor) / LeadingNumber(measured)));
}
