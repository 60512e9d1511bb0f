#pragma once

#include "UsbDevice.h"

#include <QList>

#include <functional>

class UsbLink;

// Asks the USB link for the devices attached up to five times, 250 ms after each ask that
// found none (a device just plugged in takes a moment to appear): the number found, 0 after
// about 1.25 s when there is none. The windows stay live meanwhile.
short UsbListDevicesWaiting(UsbLink& usb);

// Asks every device for its identity at once: each is opened and sent "*IDN?" and a CR, then
// after one common pause of 500 ms, in which they all answer, one line is read from each
// that has bytes waiting and the device is closed. The line, without CR and LF, becomes the
// device's spare (empty: no reply). A device that does not open gets Handle -1, its spare is
// left alone, and openFailed is told its index.
void IdentifyAllDevices(UsbLink& usb, QList<UsbDevice>& devices,
                        const std::function<void(qsizetype index)>& openFailed = {});
