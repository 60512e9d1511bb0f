#pragma once

#include <QString>

#include <optional>

// Whole-number arithmetic on what the technician typed, so that a factor computed from a
// decimal reading such as 999.9 comes out as exactly as the decimal says: in binary floating
// point 1000 - 999.9 is a little more than 0.1, and rounding down would then lose a count.
using Int128 = __int128;

// A decimal held exactly: mantissa / 10^scale, scale >= 0.
struct ExactDecimal {
    Int128 mantissa = 0;
    int scale = 0;
};

// The leading number of a text (0 when it does not start with one), read with the same rules
// as LeadingNumber but exactly. Nothing when it has too many digits to hold.
std::optional<ExactDecimal> LeadingDecimal(const QString& text);

// Products and sums, nothing on overflow.
std::optional<Int128> CheckedMul(std::optional<Int128> a, std::optional<Int128> b);
std::optional<Int128> CheckedSub(std::optional<Int128> a, std::optional<Int128> b);
std::optional<Int128> PowerOfTen(int exponent);
// The mantissa of d brought to a larger scale.
std::optional<Int128> AtScale(const ExactDecimal& d, int scale);

// a / b as a whole number (b != 0): towards minus infinity, or to the nearest with a half
// going to the even neighbour.
Int128 FloorQuotient(Int128 a, Int128 b);
Int128 HalfEvenQuotient(Int128 a, Int128 b);

QString WholeText(Int128 value);
