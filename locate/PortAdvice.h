#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The search log's line for serial port `port` (device `device`) passed over, with the reason:
// "COM3 (/dev/null): not a serial device".
QString PassedOverLine(int port, const QString& device, const QString& reason);

// What a technician does when serial port `port` (device `device`) cannot be opened for want
// of permission: the line names the group that owns the device, so the fix can be typed as
// shown. When the device or its group cannot be looked up, the advice stays general.
QString PermissionAdvice(int port, const QString& device);

// A running program that holds a serial device through its lock file.
struct PortHolder {
    qint64 pid = 0;
    QString command; // its command name, empty when it cannot be read
};

// The folders programs keep serial lock files in ("LCK..ttyUSB0").
QStringList SerialLockFolders();

// The program whose lock file, in one of `folders`, holds `device`: looked for under the name
// the device was given by and under the device it leads to. The file starts with the holder's
// process number; a lock whose process is gone holds nothing.
std::optional<PortHolder> PortLockHolder(const QString& device,
                                         const QStringList& folders = SerialLockFolders());

// The line for the search log when a port failed to open with a permission error. The serial
// port reports a port held by another program (its lock file, or the exclusive use a program
// took of the terminal) as a permission error too; such a port is said to be in use, by the
// program that holds it where its lock file names one, and PermissionAdvice is given only
// when the device itself refuses this user.
QString PortOpenAdvice(int port, const QString& device);

// The same for the tty node of a USB device that cannot be opened. A node that only root may
// open needs a udev rule that hands FTDI devices to a group; the advice then shows one.
QString UsbPermissionAdvice(const QString& serialNumber, const QString& node);
