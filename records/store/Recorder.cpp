/*
 * Builds each service record and hands it to a RecordStore opened for the current Records_Database
 * setting. record() takes the technician, bench and version from the settings and host, the model,
 * serial and firmware from the calibrator's identity reply, the link from the instrument's
 * description, and the time from clock or the system. store() opens the store afresh whenever the
 * setting's text differs from the one it was opened with. A record the store keeps nowhere is
 * counted and passed to report.
 */
#include "Recorder.h"

#include "IDVM.h"
#include "SettingsStore.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#ifndef K500_VERSION
#define K500_VERSION "0.0"
#endif

// Technician order: the Records_Technician setting, else the login name of the effective user,
// else the USER environment variable.
RecordStamp RecordStamp::of(const SettingsStore& settings) {
    RecordStamp stamp;
    stamp.technician = settings.read(QStringLiteral("Records_Technician")).trimmed();
    if (stamp.technician.isEmpty()) {
        const passwd* user = ::getpwuid(::geteuid());
        stamp.technician =
            user ? QString::fromLocal8Bit(user->pw_name) : qEnvironmentVariable("USER");
    }
    stamp.bench = QSysInfo::machineHostName();
    stamp.version = QStringLiteral(K500_VERSION);
    return stamp;
}

// The first field is skipped: "maker,K524,100123" gives model K524, serial 100123 and no firmware;
// fewer than three fields give all three empty.
CalibratorIdentity CalibratorIdentity::parse(const QString& reply) {
    const QStringList fields = reply.trimmed().split(QLatin1Char(','));
    if (fields.size() < 3)
        return {};
    return {fields[1].trimmed(), fields[2].trimmed(),
            fields.size() > 3 ? fields[3].trimmed() : QString()};
}

Recorder::Recorder(SettingsStore& settings, QString localFile)
    : m_settings(settings), m_localFile(std::move(localFile)) {}

Recorder::~Recorder() = default;

// Compares the untrimmed setting text, so a change of spaces alone opens the store afresh; the old
// store is reset first so its connections close before new ones open.
RecordStore& Recorder::store() {
    const QString setting = m_settings.read(QStringLiteral("Records_Database"));
    if (!m_store || setting != m_setting) {
        m_store.reset();
        m_setting = setting;
        m_store = std::make_unique<RecordStore>(setting, m_localFile);
        if (!m_store->message().isEmpty() && report)
            report(QStringLiteral("Service records: ") + m_store->message());
    }
    return *m_store;
}

// The link is the last non-empty line of the description, set only when there is an instrument;
// otherwise r.link stays empty.
QString Recorder::identityFor(const RecordedOperation& operation, IDVM* dvm, QString* link) {
    if (dvm) {
        const QStringList description = dvm->GetDescription().split(
            QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        *link = description.isEmpty() ? QString() : description.constLast().trimmed();
    }
    if (!operation.identity.trimmed().isEmpty())
        return operation.identity.trimmed();
    // Asked afresh for each record (the calibrator on the link may have been swapped), but
    // never of one that has just stopped answering: the record must not hold the technician
    // up by another time-out, and an identity asked before may be another calibrator's.
    if (!dvm || operation.outcome == QLatin1String(RecordOutcome::NotAnswered))
        return {};
    return dvm->Identify().trimmed();
}

bool Recorder::record(const RecordedOperation& operation, IDVM* dvm) {
    ServiceRecord r;
    // A fresh id on every call, so two calls for the same operation make two records.
    r.id = QUuid::createUuid();
    r.time = clock ? clock().toUTC() : QDateTime::currentDateTimeUtc();
    const CalibratorIdentity id = CalibratorIdentity::parse(identityFor(operation, dvm, &r.link));
    r.model = id.model;
    r.serial = id.serial;
    r.firmware = id.firmware;
    const RecordStamp stamp = RecordStamp::of(m_settings);
    r.technician = stamp.technician;
    r.bench = stamp.bench;
    r.version = stamp.version;
    r.kind = operation.kind;
    r.outcome = operation.outcome;
    r.detail = operation.detail;
    r.values = operation.values;
    r.snapshot = operation.snapshot;
    const RecordStore::AddResult added = store().add(r);
    if (added.keptSomewhere())
        return true;
    // Counted before reporting, so keptNowhere() is right even without a report function.
    ++m_keptNowhere;
    if (report)
        report(QStringLiteral("The record of this %1 was kept nowhere: %2")
                   .arg(r.kind, added.message));
    return false;
}
