/*
 * Starts a calibrator model behind a simulated Ethernet-serial module on a loopback address chosen
 * by the host number. It also points a settings store's broadcasts at loopback.
 */
#include "SimModule.h"

#include "SettingsStore.h"

SimModule::SimModule(int host, k500sim::CalibratorModel::Family family, int rebootMs)
    : model(family), module(&model) {
    k500sim::EthernetModule::Config config;
    config.address = QHostAddress(QStringLiteral("127.0.0.%1").arg(host));
    config.dataPort = quint16(10000 + host);
    config.mac = QStringLiteral("00-20-4A-00-00-%1").arg(host, 2, 10, QLatin1Char('0'));
    config.rebootMs = rebootMs;
    if (!module.start(config))
        qFatal("cannot start a simulated module: %s", qPrintable(module.errorString()));
}

void UseLoopbackBroadcast(SettingsStore& settings) {
    settings.write(QStringLiteral("Ethernet_BroadcastAddress"), QStringLiteral("127.255.255.255"));
}
