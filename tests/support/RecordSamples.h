#pragma once

#include "RecordTypes.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

// Records as the recorder makes them, for the tests and benchmarks of the record store.

// A full read of `ranges` ranges with `factors` factor texts each; the texts tell range,
// factor index and `seed` apart ("1012003" is range 12, index 3 of seed 1).
inline ServiceRecord SampleRead(const QString& serial, const QDateTime& time, int seed = 1,
                                int ranges = 149, int factors = 66) {
    ServiceRecord r;
    r.id = QUuid::createUuid();
    r.time = time.toUTC();
    r.model = QStringLiteral("K524");
    r.serial = serial;
    r.firmware = QStringLiteral("V2.04");
    r.technician = QStringLiteral("tech");
    r.bench = QStringLiteral("bench-1");
    r.link = QStringLiteral("serial /dev/ttyS0");
    r.version = QStringLiteral("1.0");
    r.kind = QLatin1String(RecordKind::Read);
    r.outcome = QLatin1String(RecordOutcome::Done);
    for (int range = 1; range <= ranges; ++range) {
        RangeFactors row{range, {}};
        for (int f = 0; f < factors; ++f)
            row.factors << QString::number(seed * 1000000 + range * 1000 + f);
        r.snapshot.append(row);
    }
    return r;
}

// A store of the given values, each stored unless its outcome says otherwise.
inline ServiceRecord SampleStore(const QString& serial, const QDateTime& time,
                                 const QList<RecordValue>& values) {
    ServiceRecord r = SampleRead(serial, time, 0, 0, 0);
    r.kind = QLatin1String(RecordKind::Store);
    r.values = values;
    return r;
}

// One value of a records file read straight through SQL, as a second program would.
inline QVariant SqliteValue(const QString& file, const QString& sql) {
    QVariant value;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-peek"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-peek"));
    return value;
}
