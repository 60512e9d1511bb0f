/*
 * Reads decimal text into a whole mantissa and a power-of-ten scale, and does checked 128-bit
 * arithmetic on such values. Every step that could overflow returns nothing instead, letting
 * callers fall back to floating point. The quotient helpers round towards minus infinity or half
 * to even, and WholeText prints the result without going through a double.
 */
#include "ExactDecimal.h"

namespace {

// 10^36 still leaves room for a product with a small factor inside 128 bits.
constexpr int kMaxDigits = 36;
constexpr int kMaxExponentDigits = 4;

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

std::optional<Int128> CheckedMul(std::optional<Int128> a, std::optional<Int128> b) {
    Int128 out;
    // The GCC and Clang builtin reports overflow rather than wrapping; an empty input propagates
    // as empty.
    if (!a || !b || __builtin_mul_overflow(*a, *b, &out))
        return std::nullopt;
    return out;
}

std::optional<Int128> CheckedSub(std::optional<Int128> a, std::optional<Int128> b) {
    Int128 out;
    if (!a || !b || __builtin_sub_overflow(*a, *b, &out))
        return std::nullopt;
    return out;
}

std::optional<Int128> PowerOfTen(int exponent) {
    // Exponents beyond 36 are refused so that 10^exponent always fits in 128 bits.
    if (exponent < 0 || exponent > kMaxDigits)
        return std::nullopt;
    Int128 out = 1;
    for (int i = 0; i < exponent; ++i)
        out *= 10;
    return out;
}

std::optional<Int128> AtScale(const ExactDecimal& d, int scale) {
    return CheckedMul(d.mantissa, PowerOfTen(scale - d.scale));
}

std::optional<ExactDecimal> LeadingDecimal(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Only spaces and tabs are skipped before the sign.
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    QString digits;
    int fraction = 0;
    while (i < n && isDigit(text[i]))
        digits += text[i++];
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text[i])) {
            digits += text[i++];
            ++fraction;
        }
    }
    // Text with no digits, such as "abc" or ".", reads as zero rather than as nothing.
    if (digits.isEmpty())
        return ExactDecimal{};

    int exponent = 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        bool negativeExponent = false;
        if (k < n && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')))
            negativeExponent = text[k++] == QLatin1Char('-');
        QString expDigits;
        while (k < n && isDigit(text[k]))
            expDigits += text[k++];
        // An exponent of more than four digits is refused before toInt could run past the limits.
        if (expDigits.size() > kMaxExponentDigits)
            return std::nullopt;
        if (!expDigits.isEmpty())
            exponent = negativeExponent ? -expDigits.toInt() : expDigits.toInt();
    }

    // Leading zeros are dropped so that "0000012" does not count against the 36-digit limit.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > kMaxDigits)
        return std::nullopt;
    ExactDecimal d;
    for (QChar c : digits)
        d.mantissa = d.mantissa * 10 + (c.unicode() - '0');
    // For example "1.50e1" gives digits "150", fraction 2, exponent 1, so scale 1; the loop below
    // drops the trailing zero, giving mantissa 15 at scale 0.
    d.scale = fraction - exponent;
    while (d.scale > 0 && d.mantissa % 10 == 0) {
        d.mantissa /= 10;
        --d.scale;
    }
    // A negative scale means whole-number zeros, as in "12e3" (scale -3), which becomes mantissa
    // 12000 at scale 0.
    if (d.scale < 0) {
        const std::optional<Int128> widened = AtScale(d, 0);
        if (!widened)
            return std::nullopt;
        d.mantissa = *widened;
        d.scale = 0;
    }
    // Tiny values such as "1e-40" need a scale past 36 and are refused.
    if (d.scale > kMaxDigits)
        return std::nullopt;
    if (negative)
        d.mantissa = -d.mantissa;
    return d;
}

Int128 FloorQuotient(Int128 a, Int128 b) {
    Int128 q = a / b;
    // C++ division truncates towards zero, so a negative inexact quotient is stepped down: -7 / 2
    // gives -3, and the remainder -1 makes it -4.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

Int128 HalfEvenQuotient(Int128 a, Int128 b) {
    // Making b positive keeps the floor's remainder between 0 and b.
    if (b < 0) {
        a = -a;
        b = -b;
    }
    const Int128 q = FloorQuotient(a, b);
    const Int128 rest = a - q * b; // 0 <= rest < b
    if (rest < b - rest)
        return q;
    if (rest > b - rest)
        return q + 1;
    // A tie goes to the even quotient: 5 / 2 gives 2 and 7 / 2 gives 4.
    return q % 2 == 0 ? q : q + 1;
}

QString WholeText(Int128 value) {
    if (value == 0)
        return QStringLiteral("0");
    const bool negative = value < 0;
    QString out;
    while (value != 0) {
        // The remainder takes the sign of value, so negative digits are flipped here instead of
        // negating value, which could not be done for the most negative Int128.
        const int digit = int(value % 10);
        out.prepend(QChar(u'0' + (negative ? -digit : digit)));
        value /= 10;
    }
    return negative ? QLatin1Char('-') + out : out;
}
