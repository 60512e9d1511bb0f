#pragma once

#include <QString>

// One FTDI USB-serial device as the USB link knows it.
struct UsbDevice {
    QString Description;  // kept under "USB_Name"
    QString SerialNumber; // the key by which the device is opened; "USB_SerialNumber"
    qint32 Handle = 0;    // while open, else 0
    QString spare;        // the device's identity reply, filled by the device window
    bool Busy = false;    // while an exchange holds the device open
};
