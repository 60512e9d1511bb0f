#include "Transports.h"

#include "EthernetLink.h"
#include "GpibLink.h"
#include "LinkContext.h"
#include "SerialLink.h"
#include "SerialPortObject.h"
#include "UsbLink.h"

QString SerialTransport::exchange(const QString& command, bool WaitForAck, short timeout,
                                  short PacketEndCondition) {
    return SerialTransact(m_links, m_port, command, WaitForAck, timeout, PacketEndCondition);
}

QString SerialTransport::readLine(short waitSeconds) {
    return m_port && m_port->PortOpen() ? SerialReadLine(m_links, m_port, waitSeconds) : QString();
}

QString SerialTransport::describe() const {
    if (!m_port)
        return QStringLiteral(".");
    return QStringLiteral("RS232 Port %1").arg(m_port->CommPort());
}

QString SerialTransport::traceName() const {
    return m_port ? describe() : QStringLiteral("RS232");
}

QString GpibTransport::exchange(const QString& command, bool, short, short) {
    return m_links.gpib().GpibTransact(address, command);
}

QString GpibTransport::describe() const {
    return QStringLiteral("GPIB Address %1").arg(address);
}

QString GpibTransport::traceName() const {
    return QStringLiteral("GPIB %1").arg(address);
}

QString UsbTransport::exchange(const QString& command, bool WaitForAck, short timeout,
                               short PacketEndCondition) {
    UsbLink& usb = m_links.usb();
    usb.current = device;
    qint32 status = UsbLink::Complete;
    QString reply;
    if (WaitForAck)
        reply = usb.UsbTransact(command, status, timeout, PacketEndCondition);
    else
        usb.UsbTransact(command, status, 1, 0); // listens briefly; what comes is dropped
    if (status == UsbLink::TimedOut || (status == UsbLink::NotOpened && m_openFailTimesOut)) {
        m_links.partialReply = reply;
        return QStringLiteral("TIMEOUT");
    }
    return reply;
}

QString UsbTransport::describe() const {
    return QStringLiteral("USB \r\n");
}

QString UsbTransport::traceName() const {
    return QStringLiteral("USB ") + device.SerialNumber.trimmed();
}

QString EthernetTransport::exchange(const QString& command, bool WaitForAck, short timeout,
                                    short PacketEndCondition) {
    EthernetLink& ethernet = m_links.ethernet();
    ethernet.current = device;
    return ethernet.EthernetTransact(command, WaitForAck, timeout, PacketEndCondition);
}

QString EthernetTransport::describe() const {
    return QStringLiteral("Ethernet \r\n") +
           EthernetDevice::fixed(device.IP, EthernetDevice::kIPWidth);
}

QString EthernetTransport::traceName() const {
    return QStringLiteral("Ethernet ") + device.IP.trimmed();
}
