/*
 * Builds, under one root folder, the sysfs entries Linux shows for an FTDI serial adapter at
 * ttyUSB<n>. plug() makes the USB device, interface and port folders, writes the device's
 * attribute files and adds two relative links: one from the port's tty entry back to the port, and
 * one from sys/class/tty. unplug() removes the class link and the device folder; the dev node is
 * left to whoever serves the line.
 */
#include "FtdiTree.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace k500sim {

namespace {

const QString kBus = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1");

// A relative link, as sysfs has them, so that the tree can live anywhere.
bool symlink(const QString& target, const QString& link) {
    // ::symlink fails when the link already exists, so the old one is removed first; plugging the
    // same n twice then rebuilds it.
    QFile::remove(link);
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

// Each attribute ends with the newline sysfs adds, and a short write counts as a failure.
bool writeAttribute(const QString& dir, const char* name, const QByteArray& value) {
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(value + '\n') == value.size() + 1;
}

} // namespace

FtdiTree::FtdiTree(QString root) : m_root(std::move(root)) {}

QString FtdiTree::nodePath(int n) const {
    return devRoot() + QStringLiteral("/ttyUSB%1").arg(n);
}

// Device n sits on USB port n+1, so n = 0 gives .../usb1/1-1.
QString FtdiTree::usbDevicePath(int n) const {
    return sysfsRoot() + QLatin1Char('/') + kBus + QStringLiteral("/1-%1").arg(n + 1);
}

bool FtdiTree::plug(int n, const QByteArray& serial, const QByteArray& product) {
    m_error.clear();
    const QString tty = QStringLiteral("ttyUSB%1").arg(n);
    const QString usbDevice = usbDevicePath(n);
    const QString interfaceName = QStringLiteral("1-%1:1.0").arg(n + 1);
    const QString port = usbDevice + QLatin1Char('/') + interfaceName + QLatin1Char('/') + tty;
    const QString ttyDir = port + QStringLiteral("/tty/") + tty;
    const QString classLink = sysfsRoot() + QStringLiteral("/class/tty/") + tty;
    QDir root;
    // Making ttyDir also makes the device, interface and port folders, since they are its
    // ancestors. The && chain stops at the first step that fails.
    const bool made =
        root.mkpath(ttyDir) && root.mkpath(sysfsRoot() + QStringLiteral("/class/tty")) &&
        root.mkpath(devRoot()) && writeAttribute(usbDevice, "idVendor", "0403") &&
        writeAttribute(usbDevice, "idProduct", "6001") &&
        writeAttribute(usbDevice, "manufacturer", "FTDI") &&
        writeAttribute(usbDevice, "product", product) &&
        writeAttribute(usbDevice, "serial", serial) &&
        writeAttribute(usbDevice + QLatin1Char('/') + interfaceName, "bInterfaceNumber", "00");
    if (!made || !symlink(QStringLiteral("../../../") + tty, ttyDir + QStringLiteral("/device")) ||
        !symlink(QStringLiteral("../../") + kBus + QStringLiteral("/1-%1/").arg(n + 1) +
                     interfaceName + QLatin1Char('/') + tty + QStringLiteral("/tty/") + tty,
                 classLink)) {
        m_error = QStringLiteral("cannot build the USB device tree in %1").arg(m_root);
        return false;
    }
    return true;
}

void FtdiTree::unplug(int n) {
    QFile::remove(sysfsRoot() + QStringLiteral("/class/tty/ttyUSB%1").arg(n));
    QDir(usbDevicePath(n)).removeRecursively();
}

} // namespace k500sim
