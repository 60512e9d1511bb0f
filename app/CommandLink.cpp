/*
 * Turns a command's link choice, or the settings when the choice is empty, into driver calls that
 * select and configure one interface, and keeps the serial port it makes for the run. apply must
 * run before describe has any text, and the destructor detaches that port from the driver.
 * whyUnanswered reads the USB library's last open failure after a silent exchange.
 */
#include "CommandLink.h"

#include "AppContext.h"
#include "EthernetLink.h"
#include "FtdiLibrary.h"
#include "GpibAddress.h"
#include "PortAdvice.h"
#include "SerialPortObject.h"
#include "UsbLink.h"

#include <QDir>

#include <cerrno>
#include <cstring>

CommandLink::CommandLink(AppContext& context) : m_context(context) {}

// Only a USB link has anything to add. An EACCES failure gives the permission advice, and another
// errno gives the system's text for it. With no open failure the device list is refreshed; an
// attached serial number means plain silence, so the result is empty.
QString CommandLink::whyUnanswered() const {
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || dvm->GetInterfaceType() != InterfaceUsb)
        return {};
    UsbLink& usb = m_context.links().usb();
    const QString serial = usb.current.SerialNumber;
    const FtdiLibrary::OpenFailure failure = usb.library().lastOpenFailure();
    if (failure.error == EACCES)
        return UsbPermissionAdvice(serial, failure.node);
    if (failure.error != 0)
        return QStringLiteral("USB device %1 (%2) cannot be opened: %3")
            .arg(serial, failure.node, QString::fromLocal8Bit(std::strerror(failure.error)));
    usb.UsbListDevices();
    for (const UsbDevice& device : usb.devices)
        if (device.SerialNumber == serial)
            return {};
    return QStringLiteral("no USB device with the serial number %1 is attached").arg(serial);
}

CommandLink::~CommandLink() {
    // The driver outlives this run's port.
    if (m_port && m_context.activeDriver())
        m_context.activeDriver()->SetCommControl(nullptr);
}

QString CommandLink::apply(const LinkChoice& choice) {
    IDVM* dvm = m_context.activeDriver();
    if (!dvm)
        return QStringLiteral("no instrument driver");
    SettingsStore& settings = m_context.settings();
    QString kind = settings.read(QStringLiteral("DVM1_Interface"), QStringLiteral("RS232"));
    // The first option given wins, in the order port, GPIB, USB, Ethernet: a port and a GPIB
    // address given together give RS232.
    if (!choice.port.isEmpty())
        kind = QStringLiteral("RS232");
    else if (!choice.gpib.isEmpty())
        kind = QStringLiteral("GPIB");
    else if (!choice.usb.isEmpty())
        kind = QStringLiteral("USB");
    else if (!choice.ethernet.isEmpty())
        kind = QStringLiteral("Ethernet");

    // Compared without case; a kind that matches none of GPIB, USB or Ethernet falls through to
    // the serial port.
    if (kind.compare(QLatin1String("GPIB"), Qt::CaseInsensitive) == 0) {
        const QString text = choice.gpib.isEmpty() ? settings.read(QStringLiteral("DVM1_GPIBPort"),
                                                                   QStringLiteral("15"))
                                                   : choice.gpib;
        // The same addresses the options window accepts.
        const short address = GpibAddressIn(text);
        // GpibAddressIn gives 0 for text it does not accept, so 0 is refused here; with no choice
        // and no setting, "15" is used.
        if (address == 0)
            return QStringLiteral("%1 is not a GPIB address (%2 to %3)")
                .arg(text)
                .arg(kLowestGpibAddress)
                .arg(kHighestGpibAddress);
        dvm->SetInterfaceType(InterfaceGpib);
        dvm->SetGPIBAddress(address);
        m_description = QStringLiteral("GPIB %1").arg(address);
        return {};
    }
    if (kind.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
        UsbDevice& device = m_context.links().usb().current;
        // A serial number given on the command line leaves the device's Description as it was;
        // only the settings supply a name.
        device.SerialNumber =
            choice.usb.isEmpty() ? settings.read(QStringLiteral("USB_SerialNumber")) : choice.usb;
        if (choice.usb.isEmpty())
            device.Description = settings.read(QStringLiteral("USB_Name"));
        dvm->SetInterfaceType(InterfaceUsb);
        dvm->SetUSBDevice();
        m_description = QStringLiteral("USB ") + device.SerialNumber;
        return {};
    }
    if (kind.compare(QLatin1String("Ethernet"), Qt::CaseInsensitive) == 0) {
        EthernetDevice& device = m_context.links().ethernet().current;
        QString ip = settings.read(QStringLiteral("Ethernet_IP")).trimmed();
        QString port = settings.read(QStringLiteral("Ethernet_Port"), QStringLiteral("0"));
        if (!choice.ethernet.isEmpty()) {
            const qsizetype colon = choice.ethernet.lastIndexOf(QLatin1Char(':'));
            // The text before the last colon is the IP and the rest the port, so a choice with no
            // colon, or one starting with it, is refused.
            if (colon <= 0)
                return QStringLiteral("%1 is not IP:PORT").arg(choice.ethernet);
            ip = choice.ethernet.left(colon);
            port = choice.ethernet.mid(colon + 1);
        } else {
            device.MAC = EthernetDevice::fixed(settings.read(QStringLiteral("Ethernet_MAC")),
                                               EthernetDevice::kMACWidth);
        }
        bool ok = false;
        const int number = port.toInt(&ok);
        // Only 1 to 65535 is taken, and the settings' default "0" is refused, so Ethernet needs a
        // port from the choice or the settings.
        if (!ok || number <= 0 || number > 65535)
            return QStringLiteral("%1 is not a UDP port").arg(port);
        device.IP = EthernetDevice::fixed(ip, EthernetDevice::kIPWidth);
        device.Port = number;
        dvm->SetInterfaceType(InterfaceEthernet);
        dvm->SetEthernetDevice();
        m_description = QStringLiteral("Ethernet %1:%2").arg(ip).arg(number);
        return {};
    }
    m_port = std::make_unique<SerialPortObject>(&settings);
    // Comm port 1 when the settings name none; a --port path replaces its device for this run
    // only.
    m_port->setCommPort(settings.readInt(QStringLiteral("DVM1_CommPort"), 1));
    // A relative path names a file of the folder the command was started in.
    if (!choice.port.isEmpty())
        m_port->setDeviceForThisRun(QDir::current().absoluteFilePath(choice.port));
    dvm->SetInterfaceType(InterfaceSerial);
    dvm->SetCommControl(m_port.get());
    const QString device = m_port->devicePath();
    m_description = QStringLiteral("serial ") + device;
    // Opened now, so that a port that cannot be is told apart from a calibrator that is silent.
    if (m_port->setPortOpen(true))
        return {};
    // A permission error gets advice about the port's access; any other failure reports the port's
    // own error text.
    if (m_port->lastErrorCode() == QSerialPort::PermissionError)
        return PortOpenAdvice(m_port->CommPort(), device);
    return QStringLiteral("cannot open the serial port %1: %2").arg(device, m_port->lastError());
}
