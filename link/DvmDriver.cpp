#include "DvmDriver.h"

#include "EthernetLink.h"
#include "GpibLink.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "NumberFormat.h"
#include "SerialLink.h"
#include "SerialPortObject.h"
#include "UsbLink.h"

namespace {
const QString kMaker = QStringLiteral("Raroredodi");
}

DvmDriver::DvmDriver(LinkContext& links, QString nameLine, QStringList models,
                     bool usbOpenFailTimesOut)
    : m_links(links), m_nameLine(std::move(nameLine)), m_models(std::move(models)),
      m_usbOpenFailTimesOut(usbOpenFailTimesOut) {}

DVM_CAL_K500::DVM_CAL_K500(LinkContext& links)
    : DvmDriver(links, QStringLiteral("Raroredodi K500"),
                {QStringLiteral("K524"), QStringLiteral("K512"), QStringLiteral("K536"),
                 QStringLiteral("K624"), QStringLiteral("K612"), QStringLiteral("K636"),
                 QStringLiteral("K824"), QStringLiteral("K812"), QStringLiteral("K836")},
                true) {}

DVM_CAL_K940::DVM_CAL_K940(LinkContext& links)
    : DvmDriver(links, QStringLiteral("Raroredodi K940"), {QStringLiteral("K940")}, true) {}

DVM_V746::DVM_V746(LinkContext& links)
    : DvmDriver(links, QStringLiteral("Raroredodi V746"),
                {QStringLiteral("V736"), QStringLiteral("V746"), QStringLiteral("V700"),
                 QStringLiteral("V745"), QStringLiteral("V786"), QStringLiteral("V776")},
                false) {}

QString DvmDriver::SendToLink(const QString& command, bool WaitForAck, short timeout,
                              short PacketEndCondition) {
    switch (m_interfaceType) {
    case InterfaceSerial:
        return SerialTransact(m_links, m_commControl, command, WaitForAck, timeout,
                              PacketEndCondition);
    case InterfaceGpib:
        // The GPIB exchange always reads a reply, with the device's own fixed time-out.
        return m_links.gpib().GpibTransact(m_gpibAddress, command);
    case InterfaceUsb: {
        if (m_driverBusy)
            return QStringLiteral("BUSY");
        m_driverBusy = true;
        UsbLink& usb = m_links.usb();
        usb.current = m_usbDevice;
        qint32 status = UsbLink::Complete;
        QString reply;
        if (WaitForAck) {
            reply = usb.UsbTransact(command, status, timeout, PacketEndCondition);
        } else {
            usb.UsbTransact(command, status, 1, 0);
        }
        if (status == UsbLink::TimedOut || (status == UsbLink::NotOpened && m_usbOpenFailTimesOut))
            reply = QStringLiteral("TIMEOUT");
        m_driverBusy = false;
        return reply;
    }
    case InterfaceEthernet:
        m_links.ethernet().current = m_ethernetDevice;
        return m_links.ethernet().EthernetTransact(command, WaitForAck, timeout,
                                                   PacketEndCondition);
    default:
        return {};
    }
}

QString DvmDriver::SendString(const QString& Commandstring, bool WaitForAck, short timeout,
                              short PacketEndCondition) {
    QString reply = SendToLink(Commandstring, WaitForAck, timeout, PacketEndCondition);
    reply.remove(QLatin1Char('\n'));
    return reply;
}

void DvmDriver::Initialise() {
    LinkSleep(250);
}

QString DvmDriver::GetDescription() {
    QString text = m_nameLine + QStringLiteral("\r\n");
    switch (m_interfaceType) {
    case InterfaceSerial:
        if (!m_commControl)
            return text + QLatin1Char('.');
        return text + QStringLiteral("RS232 Port %1").arg(m_commControl->CommPort());
    case InterfaceGpib:
        return text + QStringLiteral("GPIB Address %1").arg(m_gpibAddress);
    case InterfaceUsb:
        return text + QStringLiteral("USB \r\n");
    case InterfaceEthernet:
        return text + QStringLiteral("Ethernet \r\n") +
               EthernetDevice::fixed(m_ethernetDevice.IP, EthernetDevice::kIPWidth);
    default:
        return text;
    }
}

bool DvmDriver::CheckIdentity(const QString& id) {
    if (!id.contains(kMaker))
        return false;
    for (const QString& model : m_models)
        if (id.contains(model))
            return true;
    return false;
}

QString DvmDriver::Identify() {
    const QString reply = SendToLink(QStringLiteral("*IDN?"), true, 2, 0);
    // An echo of the query means a terminal or loop-back, not an instrument.
    if (reply.contains(QLatin1String("*IDN?")))
        return {};
    return reply;
}

void DvmDriver::SetCommControl(SerialPortObject* NewCommControl) {
    m_commControl = NewCommControl;
}

QString DvmDriver::Read() {
    switch (m_interfaceType) {
    case InterfaceSerial:
    case InterfaceUsb:
    case InterfaceEthernet:
        return SendToLink(QStringLiteral("READ?"), true, 20, 0);
    case InterfaceGpib:
        return SendToLink(QStringLiteral("READ?"), true, 35, 1);
    default:
        return {};
    }
}

void DvmDriver::SetRange(const QString& Fn, double value) {
    LinkSleep(100);
    const QString fn = Fn.toUpper();
    QString command;
    if (fn == QLatin1String("DCV"))
        command = QStringLiteral("CONF:VOLTAGE:DC ") + GeneralNumber(value);
    else if (fn == QLatin1String("DCI"))
        command = QStringLiteral("CONF:CURRENT:DC ") +
                  (value <= 0.000001 ? ScientificNumber(value) : GeneralNumber(value));
    else if (fn == QLatin1String("ACV"))
        command = QStringLiteral("CONF:VOLTAGE:AC ") + GeneralNumber(value);
    else if (fn == QLatin1String("ACI"))
        command = QStringLiteral("CONF:CURRENT:AC ") + GeneralNumber(value);
    else if (fn == QLatin1String("RES"))
        command = QStringLiteral("CONF:RES ") + GeneralNumber(value);
    else if (fn == QLatin1String("FRES"))
        command = QStringLiteral("CONF:FRES ") + GeneralNumber(value);
    else if (fn == QLatin1String("FREQ"))
        command = QStringLiteral("CONF:FREQ ") + GeneralNumber(value);
    else if (fn == QLatin1String("PRT"))
        command = value <= 500   ? QStringLiteral("R60")
                  : value < 5000 ? QStringLiteral("R61")
                                 : QStringLiteral("R62");
    else if (fn == QLatin1String("THERMOCOUPLE"))
        command = QStringLiteral("R64");
    if (!command.isEmpty())
        SendToLink(command, false, 10, 1);
    LinkSleep(100);
}

void DvmDriver::SetUSBDevice() {
    m_usbDevice = m_links.usb().current;
}

void DvmDriver::SetEthernetDevice() {
    m_ethernetDevice = m_links.ethernet().current;
}
