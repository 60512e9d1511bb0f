// How much the serial link adds to an exchange beyond the pacing it must keep, and how much
// CPU it burns while it waits for a reply that never comes. Runs against the simulated
// calibrator on a pseudo-terminal; prints its figures and exits.
//
//   bench_serial [exchanges]
#include "CalibratorModel.h"
#include "CpuTime.h"
#include "LinkContext.h"
#include "PtyServer.h"
#include "SerialLink.h"
#include "SerialPortObject.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

    std::vector<double> overheadMs;
    for (int i = 0; i < exchanges; ++i) {
        const int pacing = links.pacingMs();
        QElapsedTimer t;
        t.start();
        const QString reply = SerialTransact(links, &port, "*IDN?", true, 2, 0);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!reply.startsWith("Raroredodi")) {
            std::fprintf(stderr, "bad reply %d: %s\n", i, qPrintable(reply));
            return 1;
        }
        overheadMs.push_back(ms - pacing);
    }
    std::sort(overheadMs.begin(), overheadMs.end());
    double sum = 0;
    for (double v : overheadMs)
        sum += v;
    std::printf("one-line exchange over a pseudo-terminal, %d exchanges\n", exchanges);
    std::printf("  time beyond the pacing: mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms"
                " (goal: under 2 ms)\n",
                sum / double(overheadMs.size()), overheadMs[overheadMs.size() / 2],
                overheadMs[overheadMs.size() * 95 / 100], overheadMs.back());

    server.setFault("silent");
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const QString reply = SerialTransact(links, &port, "*IDN?", true, 5, 0);
    const double wallS = double(wall.nsecsElapsed()) / 1e9;
    const double cpuS = CpuSeconds() - cpu0;
    std::printf("waiting for a reply that never comes (timeout 5 s): %s after %.2f s\n",
                qPrintable(reply), wallS);
    std::printf("  CPU time %.4f s = %.3f%% of the wait (goal: under 2%%)\n", cpuS,
                100.0 * cpuS / wallS);
    return 0;
}
