// How much the serial link adds to an exchange beyond the pacing it must keep, and how much
// CPU it burns while it waits for a reply that never comes. Runs against the simulated
// calibrator on a pseudo-terminal; prints its figures and exits.
//
//   bench_serial [exchanges]
#include "BenchFigures.h"
#include "CalibratorModel.h"
#include "LinkContext.h"
#include "PtyServer.h"
#include "SerialLink.h"
#include "SerialPortObject.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("K500SETUP.ini"));
    k500sim::CalibratorModel model;
    k500sim::PtyServer server(&model);
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the simulator: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    settings.write("COM1", server.slavePath());
    LinkContext links(&settings);
    SerialPortObject port(&settings);
    port.setCommPort(1);

    // Warm up: opens the port (lone CR and its 200 ms settling time).
    SerialTransact(links, &port, "*IDN?", true, 2, 0);

    const std::vector<double> overheadMs = TimeExchanges(
        exchanges, links, [&] { return SerialTransact(links, &port, "*IDN?", true, 2, 0); });
    if (overheadMs.empty())
        return 1;
    std::printf("one-line exchange over a pseudo-terminal, %d exchanges\n", exchanges);
    PrintTimeBeyondPacing(overheadMs, "under 2 ms");

    server.setFault("silent");
    PrintIdleWait("waiting for a reply that never comes (timeout 5 s)",
                  [&] { return SerialTransact(links, &port, "*IDN?", true, 5, 0); });
    return 0;
}
