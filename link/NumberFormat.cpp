/*
 * Formats doubles for commands, either in a shortest general form with up to 15 significant digits
 * or in a fixed two-decimal scientific form, and reads the leading number of a typed text.
 * GeneralNumber starts from printf's exponent form and rebuilds the digits itself; LeadingNumber
 * scans the longest number-shaped prefix before handing it to Qt.
 */
#include "NumberFormat.h"

#include <cmath>
#include <cstdio>

QString GeneralNumber(double value) {
    // Zero has no useful exponent, and infinities and NaN are left to Qt's own text.
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    // Fifteen significant digits, then drop what is not needed.
    char buf[64];
    // %.14e gives one digit before the point and 14 after, 15 significant in all; for 0.0012 it is
    // 1.20000000000000e-03, so digits ends as 12 with exponent -3, written 0.0012.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    QString text = QString::fromLatin1(buf);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const int exponent = text.mid(e + 1).toInt();
    QString mantissa = text.left(e);
    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative)
        mantissa.remove(0, 1);
    QString digits = mantissa.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out;
    // Between these bounds the value is written plainly: 1.5e3 gives digits 15 and exponent 3,
    // padded with zeros to 1500.
    if (exponent < -6 || exponent >= 15) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QStringLiteral("E%1%2")
                   .arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent < 0) {
        out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        out = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        out = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    }
    return negative ? QLatin1Char('-') + out : out;
}

QString ScientificNumber(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2E", value);
    return QString::fromLatin1(buf);
}

double LeadingNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit = [&](qsizetype k) {
        return k < n && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9');
    };
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    bool any = false;
    while (digit(i)) {
        ++i;
        any = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (digit(i)) {
            ++i;
            any = true;
        }
    }
    if (!any)
        return 0;
    qsizetype end = i;
    // An e with no digit after it is left out of the number, so 2e reads as 2.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < n && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')))
            ++k;
        if (digit(k)) {
            while (digit(k))
                ++k;
            end = k;
        }
    }
    // Out of a double's range Qt gives an infinity for a number too large and 0 for one too
    // small, and says it failed.
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    return ok || std::isinf(value) ? value : 0;
}
