// What the GPIB link adds to an exchange beyond the 25 ms pause it keeps between write and
// read, and what a sweep of the bus for listeners (addresses 1 to 30, as the options window's
// search makes it) costs. Runs against the stand-in library, loaded with dlopen through the
// setting GPIB_Library as linux-gpib is; prints its figures and exits.
//
//   bench_gpib [exchanges]
#include "CpuTime.h"
#include "DriverFactory.h"
#include "GpibLibrary.h"
#include "LinkContext.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    setenv("K500_GPIBSIM", "4=k500,15=k500,22=v746", 1);

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("K500SETUP.ini"));
    settings.write(GpibLibrary::kLibraryKey, K500_GPIBSIM_PATH);
    LinkContext links(&settings);
    const std::unique_ptr<IDVM> dvm = CreateInstrumentDriver("K500", links);
    dvm->SetInterfaceType(InterfaceGpib);
    dvm->SetGPIBAddress(15);
    dvm->SendString("*IDN?", true, 2, 0); // loads the library

    constexpr double kSettleMs = 25;
    std::vector<double> overheadMs;
    const double cpuBefore = CpuSeconds();
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer t;
        t.start();
        const QString reply = dvm->SendString("*IDN?", true, 2, 0);
        overheadMs.push_back(double(t.nsecsElapsed()) / 1e6 - kSettleMs);
        if (!reply.startsWith("Raroredodi")) {
            std::fprintf(stderr, "bad reply %d: %s\n", i, qPrintable(reply));
            return 1;
        }
    }
    const double cpu = CpuSeconds() - cpuBefore;

    GpibLibrary& gpib = links.gpibLibrary();
    std::vector<double> sweepMs;
    int listeners = 0;
    for (int round = 0; round < 50; ++round) {
        QElapsedTimer t;
        t.start();
        listeners = 0;
        for (short a = 1; a <= 30; ++a) {
            short listener = 0;
            gpib.ibln(GpibLibrary::kBoard, a, 0, listener);
            listeners += listener ? 1 : 0;
        }
        sweepMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    std::printf("GPIB exchange over the stand-in, %d exchanges of \"*IDN?\":\n", exchanges);
    std::printf("  beyond the 25 ms pause: median %.3f ms, 95th percentile %.3f ms, max %.3f ms\n",
                percentile(overheadMs, 0.5), percentile(overheadMs, 0.95),
                percentile(overheadMs, 1.0));
    std::printf("  CPU time: %.3f ms per exchange\n", cpu * 1000 / exchanges);
    std::printf("Sweep of addresses 1-30 with ibln (%d listeners), 50 rounds:\n", listeners);
    std::printf("  median %.3f ms, max %.3f ms\n", percentile(sweepMs, 0.5),
                percentile(sweepMs, 1.0));
    return 0;
}
