#pragma once

#include "CalibratorModel.h"
#include "EthernetModule.h"

#include <QString>

class SettingsStore;

// A simulated calibrator behind a simulated Ethernet-serial module on loopback: address
// 127.0.0.<host>, data port 10000 + host, MAC "00-20-4A-00-00-<host>" (two digits).
struct SimModule {
    explicit SimModule(
        int host, k500sim::CalibratorModel::Family family = k500sim::CalibratorModel::Family::K500,
        int rebootMs = 500);

    QString ip() const { return module.config().address.toString(); }
    quint16 dataPort() const { return module.config().dataPort; }
    QString mac() const { return module.config().mac; }
    // Commands the calibrator received through the module, without the empty ones.
    QStringList received() const { return module.line().commandLog(); }

    k500sim::CalibratorModel model;
    k500sim::EthernetModule module;
};

// Discovery and module commands of the store's program go to the loopback broadcast address,
// where the simulated modules listen: never the network's.
void UseLoopbackBroadcast(SettingsStore& settings);
