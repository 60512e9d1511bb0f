#pragma once

#include "RecordStore.h"
#include "ServiceRecorder.h"

#include <QString>

#include <functional>
#include <memory>

class SettingsStore;

// Who makes a record: the technician (the setting Records_Technician, else the login name),
// the bench (the host name) and this program's version.
struct RecordStamp {
    QString technician;
    QString bench;
    QString version;
    static RecordStamp of(const SettingsStore& settings);
};

// The calibrator's model, serial number and firmware from its identity reply
// ("Raroredodi,K524,100123,V2.04"); empty fields when the reply is not one.
struct CalibratorIdentity {
    QString model;
    QString serial;
    QString firmware;
    static CalibratorIdentity parse(const QString& reply);
};

// The program's recorder: makes each record (stamp, identity, time, link) and keeps it in the
// store the settings name, opened on first use and opened afresh when Records_Database
// changes. A record kept nowhere is reported through `report` and counted.
class Recorder : public ServiceRecorder {
public:
    explicit Recorder(SettingsStore& settings, QString localFile = RecordStore::defaultLocalFile());
    ~Recorder() override;

    bool record(const RecordedOperation& operation, IDVM* dvm) override;
    int keptNowhere() const override { return m_keptNowhere; }

    // Where a record kept nowhere (and what opening the store had to say) is told.
    std::function<void(const QString&)> report;
    // The store of the current setting (opened, and its spool forwarded, on first use).
    RecordStore& store();
    // Records with a time of their own (tests fix it); UTC now by default.
    std::function<QDateTime()> clock;

private:
    QString identityFor(const RecordedOperation& operation, IDVM* dvm, QString* link);

    SettingsStore& m_settings;
    QString m_localFile;
    QString m_setting;
    std::unique_ptr<RecordStore> m_store;
    int m_keptNowhere = 0;
};
