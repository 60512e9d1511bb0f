#pragma once

#include "RecordStore.h"

#include <QTest>

// Service records of one calibrator whose drift was worked out by hand, for the tests of the
// drift command and the Drift window.
//
// Factors by their index. Range 1: factor 0 a gain at 100000 (imported), 100040, 100100
// (read) four years apart: 12.5 counts a year, 125 ppm, s = 8.16 (tst_driftfit); factor 1
// recorded twice only; factor 2 an offset near zero, -150, -148, -140: 1.25 counts a year,
// s = 2.45. Range 3, factor 0: read at 400 and 450, and on 2028-01-01 read at 500 and stored at 560
// the same day (and a value refused after it): the services are 400, 450, 560.
namespace DriftRecords {

inline const QString kSerial = QStringLiteral("100123");

inline ServiceRecord record(const QString& kind, const QDateTime& time) {
    ServiceRecord r;
    r.id = QUuid::createUuid();
    r.time = time;
    r.model = QStringLiteral("K524");
    r.serial = kSerial;
    r.firmware = QStringLiteral("V2.04");
    r.kind = kind;
    r.outcome = QLatin1String(RecordOutcome::Done);
    return r;
}

inline QDateTime utc(int y, int m, int d, int h = 10) {
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

inline void fill(RecordStore& store) {
    const QList<std::pair<QDateTime, QStringList>> reads{
        {utc(2020, 1, 1), {"100000", "-100000", "-150"}},
        {utc(2024, 1, 1), {"100040", "", "-148"}},
        {utc(2028, 1, 1), {"100100", "-100020", "-140"}},
    };
    int k = 0;
    for (const auto& [time, range1] : reads) {
        ServiceRecord r =
            record(QLatin1String(k == 0 ? RecordKind::Import : RecordKind::Read), time);
        r.snapshot = {{1, range1}, {3, {QString::number(400 + 50 * k)}}};
        QVERIFY(store.add(r).keptSomewhere());
        ++k;
    }
    ServiceRecord stored = record(QLatin1String(RecordKind::Store), utc(2028, 1, 1, 11));
    stored.values = {{3, 0, {}, "560", "500", QLatin1String(RecordOutcome::Stored)},
                     {3, 0, {}, "9999", "560", QLatin1String(RecordOutcome::Refused)}};
    QVERIFY(store.add(stored).keptSomewhere());
}

} // namespace DriftRecords
