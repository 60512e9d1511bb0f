#pragma once

#include <QDateTime>
#include <QString>

// DDMMYYhhmm: day, month, the year's last two digits, hour (00 to 23) and minute, each two
// digits, no seconds, no separators — how the calibrator takes a date and time.
QString ClockStamp(const QDate& date, const QTime& time);

// The date and time lines of the calibrator's information reply, or an invalid value when
// either does not read. The calibrator writes dd/MM/yy and hh:mm:ss, read as its history
// dates are; the workstation's own formats are accepted as well.
QDateTime ParseMeterClock(const QString& dateLine, const QString& timeLine);

// The clock as the windows show it: the long date, one space, the short time.
QString ClockDisplay(const QDateTime& when);
