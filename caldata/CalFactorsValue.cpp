/*
 * Turns a factor cell's text into the 32-bit integer sent to the calibrator, refusing anything but
 * a plain decimal number.
 */
#include "CalFactorsValue.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

std::optional<qint32> CalFactorValue(const QString& text) {
    static const QRegularExpression plainNumber(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *$"));
    if (!plainNumber.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Rounds half to even by hand: 12.5 floors to even 12 and stays, while -2.5 floors to odd -3
    // and so becomes -2.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (whole < double(std::numeric_limits<qint32>::min()) ||
        whole > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(whole);
}
