/*
 * Finds the FTDI USB-serial devices by walking the sysfs tty class for entries named ttyUSB*,
 * following each one's device link to its port, climbing to the USB device above it, and keeping
 * only those whose idVendor reads 0403. The product and serial attributes become the description
 * and serial number, the node is placed under the dev root, and the list is sorted by tty number.
 */
#include "FtdiSysfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kTtyPrefix = QStringLiteral("ttyUSB");
constexpr int kLevelsToUsbDevice = 2; // the port, its interface, the USB device

// A sysfs attribute without the line end the kernel adds; every other byte is kept.
QByteArray attribute(const QDir& dir, const char* name) {
    QFile file(dir.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 4096 bytes are read; a missing or unreadable attribute gives an empty value, which
    // never matches the vendor test.
    QByteArray value = file.read(4096);
    if (value.endsWith('\n'))
        value.chop(1);
    return value;
}

// The digits after the prefix, so "ttyUSB12" gives 12; a suffix that is not a number gives 0.
int ttyNumber(const QString& tty) {
    return tty.mid(kTtyPrefix.size()).toInt();
}

} // namespace

FtdiRoots FtdiRoots::fromEnvironment() {
    FtdiRoots roots;
    if (const QString sysfs = qEnvironmentVariable("K500_SYSFS_ROOT"); !sysfs.isEmpty())
        roots.sysfs = sysfs;
    if (const QString dev = qEnvironmentVariable("K500_DEV_ROOT"); !dev.isEmpty())
        roots.dev = dev;
    return roots;
}

QList<FtdiNode> ListFtdiNodes(const FtdiRoots& roots) {
    const QDir ttys(roots.sysfs + QStringLiteral("/class/tty"));
    QList<FtdiNode> found;
    for (const QString& tty : ttys.entryList({kTtyPrefix + QLatin1Char('*')},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString port =
            QFileInfo(ttys.filePath(tty) + QStringLiteral("/device")).canonicalFilePath();
        // An empty canonical path means the device link does not resolve, so the tty is skipped.
        if (port.isEmpty())
            continue;
        QDir usbDevice(port);
        bool up = true;
        // The loop stops as soon as cdUp fails, and then the entry is skipped rather than read
        // from the wrong folder.
        for (int level = 0; level < kLevelsToUsbDevice && up; ++level)
            up = usbDevice.cdUp();
        if (!up || attribute(usbDevice, "idVendor").trimmed() != "0403")
            continue;
        found.append({tty, QDir(roots.dev).filePath(tty), attribute(usbDevice, "product"),
                      attribute(usbDevice, "serial")});
    }
    // A numeric sort puts ttyUSB10 after ttyUSB2, where a text sort would put it before.
    std::sort(found.begin(), found.end(), [](const FtdiNode& a, const FtdiNode& b) {
        return ttyNumber(a.tty) < ttyNumber(b.tty);
    });
    return found;
}
