#pragma once

#include <QString>

// What a technician does when serial port `port` (device `device`) cannot be opened for want
// of permission: the line names the group that owns the device, so the fix can be typed as
// shown. When the device or its group cannot be looked up, the advice stays general.
QString PermissionAdvice(int port, const QString& device);

// The same for the tty node of a USB device that cannot be opened. A node that only root may
// open needs a udev rule that hands FTDI devices to a group; the advice then shows one.
QString UsbPermissionAdvice(const QString& serialNumber, const QString& node);
