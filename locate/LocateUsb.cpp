// The USB search of the automatic location window.

#include "FormAutoLocate.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CancelButton.h"
#include "DriverFactory.h"
#include "PortAdvice.h"
#include "UsbLink.h"
#include "UsbSearch.h"

#include <QScopedValueRollback>

#include <cerrno>

bool FormAutoLocate::Locate_DVM_USB() {
    if (m_searching || m_context.refuseWhileExchanging())
        return false;
    WindowBusy busy(m_context, this);
    const QScopedValueRollback<bool> searching(m_searching, true);
    const CancelButton::Running cancellable(m_cancel);
    const BusyPointer hourglass;
    UsbLink& usb = m_context.links().usb();
    const UsbDevice saved = usb.current;
    // The K500 driver's identity test, whatever instrument the settings name.
    const std::unique_ptr<IDVM> probe =
        CreateInstrumentDriver(QStringLiteral("K500"), m_context.links());

    const short count = UsbListDevicesWaiting(usb);
    if (busy.unloading())
        return false;
    if (count < 1) {
        ShowProgress(QStringLiteral("No USB Devices Found"));
        return false;
    }
    const QList<UsbDevice> devices = usb.devices.mid(0, count);
    int asked = 0;
    for (const UsbDevice& device : devices) {
        if (m_cancel->requested()) {
            ShowCancelled(asked, devices.size(), QStringLiteral("USB devices"));
            usb.current = saved;
            return false;
        }
        ++asked;
        ShowProgress(QStringLiteral("USB Device \"") + device.Description +
                     QStringLiteral("\" Found: "));
        probe->SetInterfaceType(InterfaceUsb);
        usb.current = device;
        probe->SetUSBDevice();
        const QString reply = probe->Identify();
        if (busy.unloading() || m_context.links().shuttingDown())
            break;
        if (const FtdiLibrary::OpenFailure failure = usb.library().lastOpenFailure();
            failure.error == EACCES)
            AppendStatus(UsbPermissionAdvice(device.SerialNumber, failure.node));
        if (!probe->CheckIdentity(reply))
            continue;
        ShowProgress(QStringLiteral("Using USB Device ") + device.Description +
                     QStringLiteral(" (") + device.SerialNumber + QLatin1Char(')'));
        // The reply's own line end would break the summary's line.
        AddFoundLine(QStringLiteral("Using USB Device ") +
                     QString(reply).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
        usb.current = device;
        usb.UsbSaveSettings();
        if (IDVM* active = m_context.activeDriver()) {
            active->SetInterfaceType(InterfaceUsb);
            active->SetUSBDevice();
        }
        return true;
    }
    if (!busy.unloading())
        ShowProgress(QStringLiteral("No Raroredodi USB DMM Devices Found"));
    usb.current = saved;
    return false;
}
