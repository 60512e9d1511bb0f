/*
 * Assembles a service report from the record store. BuildServiceReport selects a calibrator's
 * records within a range of UTC days and reads each one whole. It passes them, oldest first, to
 * ServiceReportFromRecords, which fills in the identity, the factor changes, the setup tasks and
 * the stores. The drift summary is then added from the calibrator's factor history, cut at the
 * last record. A failure returns an empty ReportBuild with a reason, and a flag that separates
 * unreadable records from a period with none.
 */
#include "ServiceReportBuilder.h"

#include "RecordStore.h"
#include "ServiceDrift.h"

#include <algorithm>

namespace {

// Each distinct non-empty text in the order it first appears.
QStringList distinct(const QList<ServiceRecord>& records, QString ServiceRecord::*field) {
    // Texts are compared after trimming, so values that differ only in surrounding blanks count
    // once.
    QStringList texts;
    for (const ServiceRecord& record : records) {
        const QString text = (record.*field).trimmed();
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    return texts;
}

// What a record of a store is called in the report; empty for a record that stores nothing.
QString storeName(const QString& kind) {
    // A kind not in this table gives an empty name, and the builder then skips the record.
    static const QList<std::pair<const char*, const char*>> names = {
        {RecordKind::Store, "Calibration factors"},
        {RecordKind::Clear, "Calibration factors cleared"},
        {RecordKind::SecondaryBackup, "Copy into secondary storage"},
        {RecordKind::SecondaryRestore, "Restore from secondary storage"},
        {RecordKind::SpecStore, "Specification table"},
        {RecordKind::AdjustStore, "Adjustment"},
        {RecordKind::ClockSet, "Clock"},
    };
    for (const auto& [recordKind, name] : names)
        if (kind == QLatin1String(recordKind))
            return QLatin1String(name);
    return QString();
}

// If a record marked done sent 5 values and 4 came back Stored, the store is not completed and its
// outcome reads "1 values not taken". A record that is not done keeps its own outcome text,
// whatever the counts.
ReportStore storeOf(const ServiceRecord& record, const QString& name) {
    ReportStore store;
    store.at = record.time;
    store.what = record.detail.isEmpty() ? name : name + QStringLiteral(": ") + record.detail;
    store.valuesSent = int(record.values.size());
    store.valuesStored = int(
        std::count_if(record.values.cbegin(), record.values.cend(), [](const RecordValue& value) {
            return value.outcome == QLatin1String(RecordOutcome::Stored);
        }));
    // Done on the record's word, and only when no value it sent was left out.
    store.completed = record.done() && store.valuesStored == store.valuesSent;
    // "Done" says it all for a store that completed; anything else keeps the record's words.
    store.outcome = store.completed ? QString() : record.outcome;
    if (record.done() && !store.completed)
        store.outcome =
            QStringLiteral("%1 values not taken").arg(store.valuesSent - store.valuesStored);
    return store;
}

// The first range-0 value whose item contains "information", in any letter case, is taken. It
// counts as stored only when the record is done and that value was stored.
std::optional<ReportSpecInformation> informationOf(const ServiceRecord& record) {
    for (const RecordValue& value : record.values)
        if (value.range == 0 &&
            value.item.contains(QLatin1String("information"), Qt::CaseInsensitive))
            return ReportSpecInformation{record.time, value.value,
                                         record.done() &&
                                             value.outcome == QLatin1String(RecordOutcome::Stored)};
    return std::nullopt;
}

QDateTime dayStart(const QDate& date) {
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

} // namespace

// With no records, the data keeps its defaults, so factorsKnown is false and every list is empty.
// The identity comes from the last record, and the times from the first and last, which relies on
// the records being oldest first.
ServiceReportData ServiceReportFromRecords(const QList<ServiceRecord>& records,
                                           const RangeLabeller& label) {
    ServiceReportData data;
    if (records.isEmpty())
        return data;
    const ServiceRecord& last = records.last();
    data.model = last.model;
    data.serial = last.serial;
    data.firmware = distinct(records, &ServiceRecord::firmware).join(QStringLiteral(", then "));
    data.serviceStart = records.first().time.toUTC();
    data.serviceEnd = last.time.toUTC();
    data.technicians = distinct(records, &ServiceRecord::technician);
    data.benches = distinct(records, &ServiceRecord::bench);
    data.programVersions = distinct(records, &ServiceRecord::version);
    data.links = distinct(records, &ServiceRecord::link);

    CollectFactorChanges(records, label, data);
    // A setup task is recorded and never checked as a store; a task that succeeded keeps no
    // outcome text.
    for (const ServiceRecord& record : records) {
        if (record.kind == QLatin1String(RecordKind::SetupTask)) {
            data.tasks.append({record.time, record.detail, record.done(),
                               record.done() ? QString() : record.outcome});
            continue;
        }
        const QString name = storeName(record.kind);
        if (name.isEmpty())
            continue;
        data.stores.append(storeOf(record, name));
        // A later specification store that carries information replaces an earlier one.
        if (record.kind == QLatin1String(RecordKind::SpecStore))
            if (std::optional<ReportSpecInformation> information = informationOf(record))
                data.specInformation = information;
    }
    return data;
}

ReportBuild BuildServiceReport(const RecordStore& store, const ReportRequest& request,
                               const RangeLabeller& label, const QString& madeBy) {
    const QString& serial = request.serial;
    const ReportPeriod& period = request.period;
    // An empty list can mean a read error or no records at all; lastError tells the two apart.
    const QList<ServiceRecord> listed = store.records(serial); // newest first
    if (listed.isEmpty()) {
        const QString error = store.lastError();
        if (!error.isEmpty())
            return {std::nullopt, QStringLiteral("the records cannot be read: %1").arg(error),
                    true};
        return {std::nullopt, QStringLiteral("no records of serial number %1").arg(serial)};
    }
    const QDate newestDay = listed.first().time.toUTC().date();
    const QDate to = period.to.value_or(newestDay);
    // With only from given, to is the newest day. With only to given, from equals to, so one day
    // is covered. With neither, both are the newest day.
    const QDate from = period.from.value_or(period.to ? *period.to : newestDay);
    const QDateTime begin = dayStart(from);
    // end is the midnight after to and is excluded below, so the whole of to's day is included.
    const QDateTime end = dayStart(to.addDays(1));

    QList<ServiceRecord> records;
    // Walking the newest-first list backwards gives the records oldest first, as
    // ServiceReportFromRecords and CollectFactorChanges need.
    for (auto it = listed.crbegin(); it != listed.crend(); ++it) {
        const QDateTime time = it->time.toUTC();
        if (time < begin || time >= end)
            continue;
        // A listed record is never removed: one that does not come back whole is a fault of
        // the database, and a report without it would pass for a whole one.
        const ServiceRecord whole = store.record(it->id);
        if (whole.id.isNull())
            return {std::nullopt,
                    QStringLiteral("%1 (the record of %2)")
                        .arg(store.lastError(), time.toString(Qt::ISODate)),
                    true};
        records.append(whole);
    }
    // There are records, but none in the period; this is not flagged as unreadable.
    if (records.isEmpty())
        return {std::nullopt,
                QStringLiteral("no records of serial number %1 from %2 to %3")
                    .arg(serial, from.toString(Qt::ISODate), to.toString(Qt::ISODate)),
                false};
    ReportBuild build{ServiceReportFromRecords(records, label), QString(), false};
    CollectDriftSummary(store.factorHistory(serial), build.data->serviceEnd, request.limitPpm,
                        label, *build.data);
    build.data->madeAt = QDateTime::currentDateTimeUtc();
    build.data->madeBy = madeBy;
    return build;
}
