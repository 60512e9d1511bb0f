#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <bitset>
#include <optional>

// The calibrator's log of calibration events as its history reply gives it: "DATE" lines,
// each starting an event, and "RANGE" lines listing the range numbers calibrated then.

// Range numbers 0 to 149.
constexpr int kHistoryRanges = 150;

struct CalEvent {
    QDateTime date;
    bool dateValid = false;
    std::bitset<kHistoryRanges> calibrated;
};

// The events of a reply, in the order the calibrator lists them, from index 1; index 0
// collects the ranges listed before the first date and is never shown. There are always at
// least two entries, so an empty log still has one event (with no date and no ranges).
// Keywords are matched without regard to case; a range item counts when its value is above
// 0 and below 149 (so 149 itself never does), rounded to the nearest whole number.
QList<CalEvent> ParseCalHistory(const QString& reply);

// A date as the calibrator writes it (in its log, in its information reply): day, month and year
// (two or four digits) separated by "/", "-" or ".", or year first with four digits; the month may
// be a name (English, three letters or in full); a time of day (hh:mm or hh:mm:ss) may follow.
std::optional<QDateTime> ReadCalibratorDate(const QString& text);

// An event's date as the list shows it: day, abbreviated month name and two-digit year in
// the locale's words ("05-Jun-21" in English), or " --- " when the date was not a date.
QString HistoryDateText(const CalEvent& event, const QLocale& locale = QLocale());

// The ranges calibrated in an event, 1 to 149 in ascending order, as "2V DC (2)".
QStringList CalibratedRangeItems(const CalEvent& event);
