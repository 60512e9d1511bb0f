/*
 * Adapts four kinds of instrument link to the common Transport interface: a serial port, a GPIB
 * address, an FTDI USB device and an Ethernet module. Callers get command exchanges, descriptions,
 * trace names and line reading without knowing which link is behind them. Each transport holds a
 * LinkContext reference and forwards to the link object it hands out, or to the serial helpers.
 * The USB and Ethernet transports first make their own device the link's current one. Line reading
 * runs as beginResync, then readLine calls, then endResync; for USB, endResync closes the device
 * that beginResync opened.
 */
#include "Transports.h"

#include "EthernetLink.h"
#include "GpibLink.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "SerialLink.h"
#include "SerialPortObject.h"
#include "UsbLink.h"

#include <QDeadlineTimer>

QString SerialTransport::exchange(const QString& command, bool WaitForAck, short timeout,
                                  short PacketEndCondition) {
    return SerialTransact(m_links, m_port, command, WaitForAck, timeout, PacketEndCondition);
}

bool SerialTransport::beginResync(const QString& query) {
    // Sent as any command is, after the waiting input has been thrown away.
    SerialTransact(m_links, m_port, query, false, 1, 0);
    // Reports only whether the port is still there and open; a null port gives false.
    return m_port && m_port->PortOpen();
}

QString SerialTransport::readLine(int waitMs) {
    // A line end alone is no line: what follows it is waited for, within the same time.
    QDeadlineTimer deadline(qMax(0, waitMs), Qt::PreciseTimer);
    for (;;) {
        // Checked each round, so an abort or shutdown ends the wait with an empty text.
        if (!m_port || !m_port->PortOpen() || m_links.LinkAbort || LinkShuttingDown())
            return {};
        QString line = SerialReadLineWithin(m_links, m_port, int(deadline.remainingTime()));
        // With waitMs 500 and a bare line end at 100 ms, the empty result loops back, and the next
        // read gets the remaining 400 ms or so.
        if (!line.isEmpty() || deadline.hasExpired())
            return line;
    }
}

QString SerialTransport::describe() const {
    if (!m_port)
        return QStringLiteral(".");
    return QStringLiteral("RS232 Port %1").arg(m_port->CommPort());
}

QString SerialTransport::traceName() const {
    // Without a port the trace still names the link kind.
    return m_port ? describe() : QStringLiteral("RS232");
}

// The unnamed parameters are ignored.
QString GpibTransport::exchange(const QString& command, bool, short, short) {
    return m_links.gpib().GpibTransact(address, command);
}

bool GpibTransport::timedOut(const QString&) const {
    // The reply argument is unused; the GPIB link's flag from its last read decides.
    return m_links.gpib().lastReadTimedOut;
}

bool GpibTransport::clearDevice() {
    return m_links.gpib().GpibClear(address);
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
    // A device that did not open counts as a time-out only when the transport was built so;
    // otherwise the empty reply goes back as it is. partialReply keeps what came before the
    // time-out.
    if (status == UsbLink::TimedOut || (status == UsbLink::NotOpened && m_openFailTimesOut)) {
        m_links.partialReply = reply;
        return QStringLiteral("TIMEOUT");
    }
    return reply;
}

bool UsbTransport::beginResync(const QString& query) {
    UsbLink& usb = m_links.usb();
    usb.current = device;
    // Opens the device and writes the query; the device stays open for readLine until endResync.
    return usb.openForLines(query);
}

QString UsbTransport::readLine(int waitMs) {
    return m_links.usb().readLineWithin(waitMs);
}

void UsbTransport::endResync() {
    m_links.usb().closeLines();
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

bool EthernetTransport::canReadLine() const {
    return m_links.ethernet().canReadLines();
}

bool EthernetTransport::beginResync(const QString& query) {
    EthernetLink& ethernet = m_links.ethernet();
    ethernet.current = device;
    return ethernet.sendLine(query);
}

QString EthernetTransport::readLine(int waitMs) {
    return m_links.ethernet().readLine(waitMs);
}
