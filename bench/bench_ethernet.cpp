// How much the Ethernet link adds to a one-line exchange over loopback UDP beyond the pacing
// it must keep, how long discovery of one module takes, and how much CPU the link burns while
// it waits for a reply that never comes. Runs against a simulated Ethernet-serial module on
// 127.0.0.2 (discovery on 127.255.255.255); prints its figures and exits.
//
//   bench_ethernet [exchanges]
#include "BenchFigures.h"
#include "CalibratorModel.h"
#include "EthernetModule.h"
#include "LinkContext.h"
#include "SettingsStore.h"
#include "UdpEthernetLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(10, atoi(argv[1])) : 500;

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("K500SETUP.ini"));
    settings.write("Ethernet_BroadcastAddress", "127.255.255.255");
    k500sim::CalibratorModel model;
    k500sim::EthernetModule module(&model);
    k500sim::EthernetModule::Config config;
    if (!module.start(config)) {
        std::fprintf(stderr, "cannot start the module: %s\n", qPrintable(module.errorString()));
        return 1;
    }
    LinkContext links(&settings);
    EthernetLink& ethernet = links.ethernet();

    QElapsedTimer discovery;
    discovery.start();
    if (!ethernet.EthernetDiscover() || ethernet.modules.size() != 2) {
        std::fprintf(stderr, "discovery found no module\n");
        return 1;
    }
    const double discoveryMs = double(discovery.nsecsElapsed()) / 1e6;
    ethernet.current = ethernet.modules[1];
    ethernet.EthernetTransact("*IDN?", true, 2, 0); // warm-up

    const std::vector<double> overheadMs = TimeExchanges(
        exchanges, links, [&] { return ethernet.EthernetTransact("*IDN?", true, 2, 0); });
    if (overheadMs.empty())
        return 1;
    std::printf("one-line exchange over loopback UDP, %d exchanges\n", exchanges);
    PrintTimeBeyondPacing(overheadMs, "median under 1 ms");
    std::printf("discovery of one module: %.1f ms (the first answer, then 50 ms for others)\n",
                discoveryMs);

    module.line().setFault("silent");
    PrintIdleWait("waiting for a reply that never comes (timeout 5 s)",
                  [&] { return ethernet.EthernetTransact("*IDN?", true, 5, 0); });
    return 0;
}
