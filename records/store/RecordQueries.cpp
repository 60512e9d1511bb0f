/*
 * Reads records back from a RecordDatabase: a summary per calibrator, lists of records, one record
 * whole with its values and snapshot, and the history of one calibrator's factor values. Each call
 * reconnects first when the connection is not open. On a failed query it sets lastError and
 * returns an empty list or nothing, except that factorHistory keeps what its first query found.
 * Times are parsed from the stored text with RecordTimeFromText.
 */
#include "RecordDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// The column order here must match the indexes recordOf reads: 0 for id through 12 for
// value_count.
const char kRecordColumns[] = "id, utc, serial, model, firmware, technician, bench, link, "
                              "version, kind, outcome, detail, value_count";

ServiceRecord recordOf(const QSqlQuery& q) {
    ServiceRecord r;
    r.id = QUuid::fromString(q.value(0).toString());
    r.time = RecordTimeFromText(q.value(1).toString());
    r.serial = q.value(2).toString();
    r.model = q.value(3).toString();
    r.firmware = q.value(4).toString();
    r.technician = q.value(5).toString();
    r.bench = q.value(6).toString();
    r.link = q.value(7).toString();
    r.version = q.value(8).toString();
    r.kind = q.value(9).toString();
    r.outcome = q.value(10).toString();
    r.detail = q.value(11).toString();
    r.valueCount = q.value(12).toInt();
    return r;
}

// A serial number as the records hold it: the calibrator without one is "" (never NULL).
QString serialKey(const QString& serial) {
    // Lookups use "" for a null serial, because insert stores a missing serial number as empty
    // text, and a NULL bound to "serial = ?" matches no row.
    return serial.isNull() ? QStringLiteral("") : serial;
}

SnapshotKind snapshotKindOf(const QString& kind) {
    // Only the import kind maps to Import; every other kind, including an unknown one, is Read.
    return kind == QLatin1String(RecordKind::Import) ? SnapshotKind::Import : SnapshotKind::Read;
}

} // namespace

QList<CalibratorSummary> RecordDatabase::calibrators() {
    QList<CalibratorSummary> found;
    if (!m_open && !reconnect())
        return found;
    QSqlQuery q(db());
    // The subquery finds each serial's count, first time and last time. The join keeps the rows at
    // that last time, which gives the newest record's model and firmware.
    q.setForwardOnly(true);
    // Model and firmware of each calibrator's newest record.
    if (!q.exec(QStringLiteral(
            "SELECT r.serial, r.model, r.firmware, n.records, n.first, n.last FROM records r "
            "JOIN (SELECT serial, COUNT(*) AS records, MIN(utc) AS first, MAX(utc) AS last "
            "FROM records GROUP BY serial) n ON r.serial = n.serial AND r.utc = n.last "
            "ORDER BY r.serial"))) {
        fail(QStringLiteral("the records cannot be read"), q.lastError().text());
        return found;
    }
    while (q.next()) {
        // Rows come ordered by serial, so a second row of the same serial is adjacent and skipped.
        // Which of the tied rows is kept depends on the order the database returns them in.
        if (!found.isEmpty() && found.constLast().serial == q.value(0).toString())
            continue; // two newest records in the same millisecond
        found.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toInt(), RecordTimeFromText(q.value(4).toString()),
                      RecordTimeFromText(q.value(5).toString())});
    }
    return found;
}

// An empty optional lists every record; "" lists those of the calibrator without a serial number.
// Records come newest first, and id breaks ties within one millisecond.
QList<ServiceRecord> RecordDatabase::records(const std::optional<QString>& serial) {
    QList<ServiceRecord> found;
    if (!m_open && !reconnect())
        return found;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM records %2 ORDER BY utc DESC, id")
                  .arg(QLatin1String(kRecordColumns),
                       serial ? QStringLiteral("WHERE serial = ?") : QString()));
    if (serial)
        q.addBindValue(serialKey(*serial));
    if (!q.exec()) {
        fail(QStringLiteral("the records cannot be read"), q.lastError().text());
        return found;
    }
    while (q.next())
        found.append(recordOf(q));
    return found;
}

std::optional<ServiceRecord> RecordDatabase::record(const QUuid& id) {
    if (!m_open && !reconnect())
        return std::nullopt;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    // One query object serves all three statements; each call prepares, binds the id again and
    // runs.
    const auto select = [&q, key = id.toString(QUuid::WithoutBraces)](const QString& sql) {
        if (!q.prepare(sql))
            return false;
        q.addBindValue(key);
        return q.exec();
    };
    const auto failed = [this, &q] {
        fail(QStringLiteral("the record cannot be read"), q.lastError().text());
        return std::nullopt;
    };
    if (!select(QStringLiteral("SELECT %1 FROM records WHERE id = ?")
                    .arg(QLatin1String(kRecordColumns))))
        return failed();
    // No such id gives a default record whose id is null. This differs from nullopt, which means a
    // read failed.
    if (!q.next())
        return ServiceRecord();
    ServiceRecord r = recordOf(q);
    if (!select(QStringLiteral("SELECT range_no, factor_no, item, value, replaced, outcome FROM "
                               "record_values WHERE record_id = ? ORDER BY seq")))
        return failed();
    while (q.next())
        r.values.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString(), q.value(5).toString()});
    if (!select(QStringLiteral("SELECT range_no, factors FROM snapshot_ranges WHERE record_id = ? "
                               "ORDER BY range_no")))
        return failed();
    while (q.next())
        r.snapshot.append({q.value(0).toInt(), q.value(1).toString().split(QLatin1Char(','))});
    return r;
}

// A range of 0 or less takes every range; a negative factor takes every factor.
QList<FactorPoint> RecordDatabase::factorHistory(const QString& serial, int range, int factor) {
    QList<FactorPoint> points;
    if (!m_open && !reconnect())
        return points;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT r.id, r.utc, r.kind, s.range_no, s.factors FROM records r "
                             "JOIN snapshot_ranges s ON s.record_id = r.id WHERE r.serial = ?%1")
                  .arg(range > 0 ? QStringLiteral(" AND s.range_no = ?") : QString()));
    q.addBindValue(serialKey(serial));
    if (range > 0)
        q.addBindValue(range);
    if (!q.exec()) {
        fail(QStringLiteral("the records cannot be read"), q.lastError().text());
        return points;
    }
    while (q.next()) {
        const QUuid id = QUuid::fromString(q.value(0).toString());
        const QDateTime time = RecordTimeFromText(q.value(1).toString());
        const SnapshotKind kind = snapshotKindOf(q.value(2).toString());
        const int r = q.value(3).toInt();
        const QStringList factors = q.value(4).toString().split(QLatin1Char(','));
        // The factor number is the position in the stored list, counted from 0. With factor -1,
        // "1.0,,2.0" gives points for factors 0 and 2 and none for the empty one.
        for (int f = 0; f < factors.size(); ++f)
            if ((factor < 0 || f == factor) && !factors[f].isEmpty())
                points.append({id, time, kind, r, f, factors[f]});
    }
    // The values stores left behind.
    QString where = QStringLiteral("r.serial = ? AND v.range_no > 0 AND v.outcome = ?");
    // Only values whose outcome is Stored and whose range is above 0 are taken, as AsLeft points.
    // If this query fails, the snapshot points are returned alone.
    if (range > 0)
        where += QStringLiteral(" AND v.range_no = ?");
    if (factor >= 0)
        where += QStringLiteral(" AND v.factor_no = ?");
    q.prepare(QStringLiteral("SELECT r.id, r.utc, v.range_no, v.factor_no, v.value FROM records r "
                             "JOIN record_values v ON v.record_id = r.id WHERE ") +
              where);
    q.addBindValue(serialKey(serial));
    q.addBindValue(QString::fromLatin1(RecordOutcome::Stored));
    if (range > 0)
        q.addBindValue(range);
    if (factor >= 0)
        q.addBindValue(factor);
    if (q.exec())
        while (q.next())
            points.append({QUuid::fromString(q.value(0).toString()),
                           RecordTimeFromText(q.value(1).toString()), SnapshotKind::AsLeft,
                           q.value(2).toInt(), q.value(3).toInt(), q.value(4).toString()});
    // Sorts by time, then range, then factor. The sort is stable, so equal keys keep the
    // collection order: a snapshot point comes before a stored value with the same time, range and
    // factor.
    std::stable_sort(points.begin(), points.end(), [](const FactorPoint& a, const FactorPoint& b) {
        if (a.time != b.time)
            return a.time < b.time;
        return a.range != b.range ? a.range < b.range : a.factor < b.factor;
    });
    return points;
}
