// Feeds arbitrary bytes to the reader of the calibrator's history reply: one event per date
// line, at least two entries, range numbers inside 0 to 149, and every event shown with a
// date text.
#include "CalHistory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<CalEvent> events = ParseCalHistory(reply);
    if (events.size() < 2 || events.first().dateValid)
        abort();
    const qsizetype dateLines = reply.count(QLatin1String("date"), Qt::CaseInsensitive);
    if (events.size() - 1 > qMax<qsizetype>(1, dateLines))
        abort();
    for (const CalEvent& event : events) {
        if (event.dateValid != event.date.isValid())
            abort();
        if (HistoryDateText(event, QLocale::c()).isEmpty())
            abort();
        if (CalibratedRangeItems(event).size() > kHistoryRanges - 1)
            abort();
    }
    const std::optional<QDateTime> date = ReadCalibratorDate(reply.left(64));
    if (date && !date->isValid())
        abort();
    return 0;
}
