/*
 * Parses the calibrator's history reply into CalEvent entries and turns each event back into
 * display text. ReadCalibratorDate uses MonthNumber and FullYear for the month and year parts.
 * ParseCalHistory walks the reply lines: each DATE line opens a new event, and each RANGE line
 * sets range bits in the latest event. HistoryDateText and CalibratedRangeItems give one event's
 * date and range texts.
 */
#include "CalHistory.h"

#include "Calibrator_Setup.h"
#include "NumberFormat.h"
#include "Reply.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// A numeric month is returned unchecked, and QDate later rejects values such as 13. A name matches
// in any case, in full, as its first three letters, or as "sept": "Sep" and "sept" give 9, while
// "septe" gives nothing.
std::optional<int> MonthNumber(const QString& text) {
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber)
        return number;
    static const char* const kMonths[] = {"january",   "february", "march",    "april",
                                          "may",       "june",     "july",     "august",
                                          "september", "october",  "november", "december"};
    const QString lower = text.toLower();
    for (int m = 0; m < 12; ++m) {
        const QString name = QLatin1String(kMonths[m]);
        if (lower == name || (lower.size() == 3 && name.startsWith(lower)) ||
            (lower == QLatin1String("sept") && m == 8))
            return m + 1;
    }
    return std::nullopt;
}

// Two-digit years as the workstation's calendar takes them: 00 to 29 are this century,
// 30 to 99 the last.
int FullYear(const QString& digits) {
    const int year = digits.toInt();
    // Only one- or two-digit years are widened: "29" gives 2029, "30" gives 1930 and "7" gives
    // 2007. Longer digit strings are taken as they are.
    if (digits.size() <= 2)
        return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

} // namespace

std::optional<QDateTime> ReadCalibratorDate(const QString& text) {
    // Group 1 is the first number and group 2 the separator, which the backreference makes both
    // separators share. Group 3 is the month as digits or letters, group 4 the last number, and
    // groups 5 to 7 the optional time.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,4})([/.-])(\\d{1,2}|[A-Za-z]{3,9})\\2(\\d{1,4})"
                       "(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString day = m.captured(1);
    QString year = m.captured(4);
    // A four-digit first field makes the date year first, so the last field is the day and must
    // have at most two digits: "2021-06-05" gives day "05" and year "2021". Otherwise the first
    // field is the day, and the year must have two or four digits.
    if (day.size() == 4) { // year first
        std::swap(day, year);
        if (day.size() > 2)
            return std::nullopt;
    } else if (day.size() > 2 || year.size() == 3 || year.size() == 1) {
        return std::nullopt;
    }
    const std::optional<int> month = MonthNumber(m.captured(3));
    if (!month)
        return std::nullopt;
    const QDate date(FullYear(year), *month, day.toInt());
    // With no time the event is at midnight; missing seconds capture empty and read as 0.
    const QTime time = m.captured(5).isEmpty() ? QTime(0, 0)
                                               : QTime(m.captured(5).toInt(), m.captured(6).toInt(),
                                                       m.captured(7).toInt());
    // Impossible dates or times, such as 31 June or 25:00, make the whole text unreadable.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

QList<CalEvent> ParseCalHistory(const QString& reply) {
    // Index 0 collects ranges listed before any DATE. Index 1 is already there, so the first DATE
    // line fills it rather than appending.
    QList<CalEvent> history(2);
    qsizetype current = 0;
    for (const QString& line : SplitReplyLines(reply)) {
        if (line.startsWith(QLatin1String("DATE"), Qt::CaseInsensitive)) {
            ++current;
            if (current >= history.size())
                history.append(CalEvent());
            CalEvent& event = history[current];
            // An event whose date text does not read is still kept, with dateValid false and a
            // null date.
            const std::optional<QDateTime> date = ReadCalibratorDate(line.mid(4));
            event.dateValid = date.has_value();
            event.date = date.value_or(QDateTime());
            for (int r = 1; r < kHistoryRanges; ++r)
                event.calibrated.reset(size_t(r));
        } else if (line.startsWith(QLatin1String("RANGE"), Qt::CaseInsensitive)) {
            for (const QString& item : SplitReplyFields(line.mid(5), QStringLiteral(","))) {
                // Each comma-separated item counts by its leading number. Rounding uses the
                // current mode, by default half to even, so 2.5 sets range 2 and 3.5 sets range 4.
                const double value = LeadingNumber(item);
                // Halves go to the even number, as the log was always read.
                if (value > 0 && value < kHistoryRanges - 1)
                    history[current].calibrated.set(size_t(std::nearbyint(value)));
            }
        }
    }
    return history;
}

QString HistoryDateText(const CalEvent& event, const QLocale& locale) {
    // The fixed placeholder is shown whatever the locale.
    if (!event.dateValid)
        return QStringLiteral(" --- ");
    return locale.toString(event.date.date(), QStringLiteral("dd-MMM-yy"));
}

QStringList CalibratedRangeItems(const CalEvent& event) {
    QStringList items;
    // Range 0 is never listed. Each item pairs the range's name with its number, as in "2V DC
    // (2)".
    for (int r = 1; r < kHistoryRanges; ++r)
        if (event.calibrated.test(size_t(r)))
            items.append(RangeName(short(r)) + QStringLiteral(" (%1)").arg(r));
    return items;
}
