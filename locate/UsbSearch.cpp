/*
 * Two helpers for finding USB devices. One retries the device listing until something appears. The
 * other puts the identity query to every device at once and collects the replies after one shared
 * wait, so the wait does not grow with the number of devices. Every device it opens is closed
 * again before it returns, with Handle left at 0.
 */
#include "UsbSearch.h"

#include "LinkWait.h"
#include "UsbLink.h"

namespace {
constexpr int kListAttempts = 5;
constexpr int kListPauseMs = 250;
constexpr int kAnswerPauseMs = 500;
} // namespace

short UsbListDevicesWaiting(UsbLink& usb) {
    short count = 0;
    // Stops at the first ask that finds a device. The pause follows even the fifth empty ask, so
    // finding none costs five asks and five pauses.
    for (int attempt = 0; attempt < kListAttempts && count < 1; ++attempt) {
        count = usb.UsbListDevices();
        if (count < 1)
            LinkSleep(kListPauseMs);
    }
    return count;
}

void IdentifyAllDevices(UsbLink& usb, QList<UsbDevice>& devices,
                        const std::function<void(qsizetype index)>& openFailed) {
    for (qsizetype i = 0; i < devices.size(); ++i) {
        UsbDevice& device = devices[i];
        if (usb.UsbOpen(device.SerialNumber, device)) {
            usb.UsbWrite(QStringLiteral("*IDN?\r"), device.Handle);
        } else {
            // -1 marks a device that did not open; the reading loop skips every handle of 0 or
            // below.
            device.Handle = -1;
            if (openFailed)
                openFailed(i);
        }
    }
    // An empty list returns without the pause.
    if (devices.isEmpty())
        return;
    LinkSleep(kAnswerPauseMs);
    FtdiLibrary& library = usb.library();
    for (UsbDevice& device : devices) {
        if (device.Handle <= 0)
            continue;
        quint32 rx = 0, tx = 0, events = 0;
        QString reply;
        // A device reads only when the status call succeeds and reports bytes waiting; otherwise
        // its reply stays empty.
        if (library.FT_GetStatus(device.Handle, &rx, &tx, &events) == FT_OK && rx > 0)
            reply = usb.UsbReadLine(device);
        reply.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        device.spare = reply;
        library.FT_Close(device.Handle);
        // Set to 0 so that the closed handle is not used again.
        device.Handle = 0;
    }
}
