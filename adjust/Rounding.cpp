/*
 * Rounds to the nearest whole number with ties going to the even neighbour, and prints whole
 * numbers as plain digits without a sign on zero.
 */
#include "Rounding.h"

#include <cmath>

double RoundHalfEven(double value) {
    if (!std::isfinite(value))
        return value;
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest < 0.5)
        return below;
    if (rest > 0.5)
        return below + 1;
    // For negatives, -2.5 gives below -3 and rest 0.5; fmod(-3, 2) is -1, not 0, so the result is
    // -2.
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

QString PlainInteger(double whole) {
    if (!std::isfinite(whole))
        return QStringLiteral("0");
    const QString text = QString::number(whole, 'f', 0);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}
