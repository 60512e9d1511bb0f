/*
 * Runs the USB part of the location search under a busy pointer. The attached devices are listed,
 * with retries, and each in turn is made the USB link's current device and tested by a K500 driver
 * made only for this probe. The first that passes is saved as the USB link, handed to the active
 * driver and summarised. On Cancel, on a closing window or when none passes, usb.current is put
 * back to what it was at the start. A permission error on opening a device adds advice to the log,
 * but the search goes on.
 */
#include "LocateUsb.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "DriverFactory.h"
#include "PortAdvice.h"
#include "UsbLink.h"
#include "UsbSearch.h"

#include <cerrno>

LocateResult LocateUsbCalibrator(AppContext& context, LocateReport& report) {
    const BusyPointer hourglass;
    UsbLink& usb = context.links().usb();
    // Restored on every return from inside or after the loop that finds nothing.
    const UsbDevice saved = usb.current;
    // The K500 driver's identity test, whatever instrument the settings name.
    const std::unique_ptr<IDVM> probe =
        CreateInstrumentDriver(QStringLiteral("K500"), context.links());

    const short count = UsbListDevicesWaiting(usb);
    if (report.closing())
        return {};
    if (count < 1) {
        report.showProgress(QStringLiteral("No USB Devices Found"));
        return {};
    }
    // Only the first `count` entries of the link's list are tried.
    const QList<UsbDevice> devices = usb.devices.mid(0, count);
    int asked = 0;
    for (const UsbDevice& device : devices) {
        if (report.cancelRequested()) {
            report.showProgress(
                CancelledLine(asked, devices.size(), QStringLiteral("USB devices")));
            usb.current = saved;
            return {};
        }
        ++asked;
        report.showProgress(QStringLiteral("USB Device \"") + device.Description +
                            QStringLiteral("\" Found: "));
        probe->SetInterfaceType(InterfaceUsb);
        usb.current = device;
        probe->SetUSBDevice();
        const QString reply = probe->Identify();
        // break rather than return, so that usb.current is still restored below.
        if (report.closing() || context.links().shuttingDown())
            break;
        // Read after each identity attempt. Only EACCES gives advice, for the tty node that the
        // failure names.
        if (const FtdiLibrary::OpenFailure failure = usb.library().lastOpenFailure();
            failure.error == EACCES)
            report.appendStatus(UsbPermissionAdvice(device.SerialNumber, failure.node));
        if (!probe->CheckIdentity(reply))
            continue;
        report.showProgress(QStringLiteral("Using USB Device ") + device.Description +
                            QStringLiteral(" (") + device.SerialNumber + QLatin1Char(')'));
        // The reply's own line end would break the summary's line.
        const QString identity = QString(reply).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        report.addFound(QStringLiteral("Using USB Device ") + identity + QStringLiteral("\r\n"));
        usb.current = device;
        usb.UsbSaveSettings();
        if (IDVM* active = context.activeDriver()) {
            active->SetInterfaceType(InterfaceUsb);
            active->SetUSBDevice();
        }
        LocateResult result;
        result.found = true;
        result.link = InterfaceUsb;
        result.device = device.SerialNumber;
        result.identity = identity;
        return result;
    }
    // A closing window gets no final message, but the device is restored all the same.
    if (!report.closing())
        report.showProgress(QStringLiteral("No Raroredodi USB DMM Devices Found"));
    usb.current = saved;
    return {};
}
