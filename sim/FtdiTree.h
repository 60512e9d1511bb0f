#pragma once

#include <QByteArray>
#include <QString>

namespace k500sim {

// FTDI USB-serial devices as Linux shows them, built in a folder of its own so that the
// utility's USB link can find the simulator as it finds an instrument (K500_SYSFS_ROOT =
// sysfsRoot(), K500_DEV_ROOT = devRoot()). The layout is the kernel's:
//
//   sys/class/tty/ttyUSB<n> -> ../../devices/pci0000:00/0000:00:14.0/usb1/1-<n+1>/
//                              1-<n+1>:1.0/ttyUSB<n>/tty/ttyUSB<n>
//   .../tty/ttyUSB<n>/device -> ../../../ttyUSB<n>        (the port)
//   .../usb1/1-<n+1>/1-<n+1>:1.0                        (the interface)
//   .../usb1/1-<n+1>/idVendor "0403", idProduct "6001", manufacturer, product, serial
//   dev/ttyUSB<n>                                       (the node: the pty's link)
//
// The node is not made here: a PtyServer started at nodePath(n) puts its link there, and
// takes it away when the line is pulled.
class FtdiTree {
public:
    static constexpr const char* kDefaultProduct = "K500 Series Calibrator";

    explicit FtdiTree(QString root);

    QString sysfsRoot() const { return m_root + QStringLiteral("/sys"); }
    QString devRoot() const { return m_root + QStringLiteral("/dev"); }
    QString nodePath(int n) const;

    // Plugs in device ttyUSB<n> with these strings, written as given plus the line end sysfs
    // adds (so a test can pad one with NUL bytes). False, with errorString(), when the folder
    // cannot be written.
    bool plug(int n, const QByteArray& serial, const QByteArray& product = kDefaultProduct);
    // Takes device n's sysfs entries away, as unplugging it does.
    void unplug(int n);

    QString errorString() const { return m_error; }

private:
    QString usbDevicePath(int n) const;

    QString m_root;
    QString m_error;
};

} // namespace k500sim
