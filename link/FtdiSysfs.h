#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Where Linux shows its devices: the sysfs tree and the folder of device nodes. Both can be
// moved through the environment (K500_SYSFS_ROOT, default /sys; K500_DEV_ROOT, default
// /dev), so that a test or a demonstration can put a device tree of its own in their place.
struct FtdiRoots {
    QString sysfs = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");

    static FtdiRoots fromEnvironment();
};

// One FTDI USB-serial device as the kernel's ftdi_sio driver presents it: a tty ttyUSB<n>
// whose device is the port of an interface of a USB device of vendor 0403.
struct FtdiNode {
    QString tty;             // "ttyUSB0"
    QString node;            // its device node, "/dev/ttyUSB0"
    QByteArray description;  // the USB device's product string
    QByteArray serialNumber; // the USB device's serial string
};

// The FTDI devices attached, in the order of their tty numbers; nothing is opened.
//
// The kernel lays them out as
//   class/tty/ttyUSB0 -> ../../devices/.../usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0
//   class/tty/ttyUSB0/device -> ../../../ttyUSB0     (the port)
//   .../1-2:1.0                                     (the interface)
//   .../1-2/idVendor "0403", product, serial        (the USB device)
QList<FtdiNode> ListFtdiNodes(const FtdiRoots& roots);
