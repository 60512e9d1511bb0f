/*
 * Writes a date and time in the calibrator's stamp form, reads the calibrator's clock reply back
 * into a QDateTime, and renders a clock for display. Reading tries the calibrator's own day-first
 * forms before the workstation locale's formats.
 */
#include "ClockStamp.h"

#include "CalHistory.h"

#include <QLocale>

QString ClockStamp(const QDate& date, const QTime& time) {
    // year % 100 keeps the last two digits, so 2024 becomes 24, and every field is zero-padded, so
    // hour 9 becomes 09.
    return QStringLiteral("%1%2%3%4%5")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

namespace {

QDate readDate(const QString& text) {
    // The calibrator's own day-first forms first, read as its history is read; then the
    // workstation's formats.
    if (const std::optional<QDateTime> date = ReadCalibratorDate(text))
        return date->date();
    const QLocale locale;
    for (const QString& format :
         {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat)}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return {};
}

QTime readTime(const QString& text) {
    const QLocale locale;
    // The 24-hour forms, with and without seconds and with one- or two-digit hours, come before
    // the locale's, so hh:mm:ss replies read whatever the workstation settings are.
    const QString formats[] = {QStringLiteral("HH:mm:ss"),
                               QStringLiteral("H:mm:ss"),
                               QStringLiteral("HH:mm"),
                               QStringLiteral("H:mm"),
                               locale.timeFormat(QLocale::ShortFormat),
                               locale.timeFormat(QLocale::LongFormat)};
    for (const QString& format : formats) {
        const QTime time = QTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

} // namespace

QDateTime ParseMeterClock(const QString& dateLine, const QString& timeLine) {
    const QDate date = readDate(dateLine.trimmed());
    const QTime time = readTime(timeLine.trimmed());
    // Either part failing makes the whole result invalid, so a readable date is never paired with
    // a default time.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString ClockDisplay(const QDateTime& when) {
    const QLocale locale;
    return locale.toString(when.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::ShortFormat);
}
