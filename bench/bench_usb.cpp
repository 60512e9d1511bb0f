// What the USB link costs: an exchange with its open, set-up and close beyond the pacing it
// must keep, the identity pass over several devices, the CPU burnt waiting for a device that
// stays silent, and how soon a device pulled out mid-exchange is noticed. Runs against
// simulated calibrators presented as FTDI devices in a sysfs tree of its own; prints its
// figures and exits.
//
//   bench_usb [exchanges]
#include "BenchFigures.h"
#include "CalibratorModel.h"
#include "FtdiTree.h"
#include "LinkContext.h"
#include "PtyServer.h"
#include "SettingsStore.h"
#include "SysfsFtdiLibrary.h"
#include "UsbLink.h"
#include "UsbSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDevices = 4;

struct Device {
    k500sim::CalibratorModel model;
    k500sim::PtyServer server{&model};
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    k500sim::FtdiTree tree(dir.path());
    std::vector<std::unique_ptr<Device>> devices;
    for (int n = 0; n < kDevices; ++n) {
        devices.push_back(std::make_unique<Device>());
        if (!tree.plug(n, QByteArray("FTBENCH") + QByteArray::number(n)) ||
            !devices.back()->server.start(tree.nodePath(n))) {
            std::fprintf(stderr, "cannot plug in simulated device %d\n", n);
            return 1;
        }
    }
    SettingsStore settings(dir.filePath("K500SETUP.ini"));
    LinkContext links(&settings);
    links.setUsb(std::make_unique<UsbLink>(
        links, std::make_unique<SysfsFtdiLibrary>(FtdiRoots{tree.sysfsRoot(), tree.devRoot()})));
    UsbLink& usb = links.usb();
    if (usb.UsbListDevices() != kDevices) {
        std::fprintf(stderr, "the devices were not found\n");
        return 1;
    }
    usb.current = usb.devices[0];

    const std::vector<double> overheadMs = TimeExchanges(exchanges, links, [&] {
        qint32 status = -1;
        const QString reply = usb.UsbTransact("*IDN?", status, 2, 0);
        return status == UsbLink::Complete ? reply : QString();
    });
    if (overheadMs.empty())
        return 1;
    std::printf("one-line exchange with open, set-up and close, %d exchanges\n", exchanges);
    PrintTimeBeyondPacing(overheadMs, "under 5 ms");

    QList<UsbDevice> listed = usb.devices;
    QElapsedTimer pass;
    pass.start();
    IdentifyAllDevices(usb, listed);
    const double passMs = double(pass.nsecsElapsed()) / 1e6;
    int answered = 0;
    for (const UsbDevice& d : listed)
        answered += d.spare.startsWith("Raroredodi") ? 1 : 0;
    std::printf("identity pass over %d devices: %.1f ms, %d answered (goal: the 500 ms pause and"
                " under 50 ms more)\n",
                kDevices, passMs, answered);

    devices[0]->server.setFault("silent");
    qint32 status = -1;
    PrintIdleWait("waiting for a reply that never comes (timeout 5 s)", [&] {
        usb.UsbTransact("*IDN?", status, 5, 0);
        return QStringLiteral("status %1").arg(status);
    });

    // Pulled out the moment the command arrives.
    QObject::connect(&devices[1]->server, &k500sim::PtyServer::commandReceived, [&] {
        devices[1]->server.hangUp();
        tree.unplug(1);
    });
    usb.current = usb.devices[1];
    QElapsedTimer gone;
    gone.start();
    usb.UsbTransact("*IDN?", status, 10, 0);
    std::printf("device pulled out mid-exchange (timeout 10 s): status %d after %.1f ms"
                " (goal: under 100 ms)\n",
                status, double(gone.nsecsElapsed()) / 1e6);
    return 0;
}
