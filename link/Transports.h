#pragma once

#include "EthernetDevice.h"
#include "SerialPortObject.h"
#include "Transport.h"
#include "UsbDevice.h"

#include <QPointer>

class LinkContext;

// The serial port of the main window (DVM1Comm), shared, not owned.
class SerialTransport : public Transport {
public:
    explicit SerialTransport(LinkContext& links) : m_links(links) {}
    QString exchange(const QString& command, bool WaitForAck, short timeout,
                     short PacketEndCondition) override;
    QString describe() const override;
    QString traceName() const override;

    bool canReadLine() const override { return true; }
    bool beginResync(const QString& query) override;
    QString readLine(int waitMs) override;
    // A line of 100 characters at 9600 baud, and the instrument's turn-around.
    int lineQuietMs() const override { return 150; }

    void setPort(SerialPortObject* port) { m_port = port; }
    SerialPortObject* port() const { return m_port; }

private:
    LinkContext& m_links;
    QPointer<SerialPortObject> m_port;
};

// A primary address on the GPIB bus. The GPIB exchange always reads a reply, with the
// device's own fixed time-out: WaitForAck, timeout and PacketEndCondition do not apply.
class GpibTransport : public Transport {
public:
    explicit GpibTransport(LinkContext& links) : m_links(links) {}
    QString exchange(const QString& command, bool WaitForAck, short timeout,
                     short PacketEndCondition) override;
    QString describe() const override;
    QString traceName() const override;
    // The device's own time-out ended the read.
    bool timedOut(const QString& reply) const override;
    // Clears the device: what it held of a command and of its reply goes.
    bool clearsDevice() const override { return true; }
    bool clearDevice() override;

    short address = 0;

private:
    LinkContext& m_links;
};

// An FTDI USB device, opened and closed for every command. A device that does not open
// answers "TIMEOUT" for the calibrators' drivers and an empty text for the multimeter's.
class UsbTransport : public Transport {
public:
    UsbTransport(LinkContext& links, bool openFailTimesOut)
        : m_links(links), m_openFailTimesOut(openFailTimesOut) {}
    QString exchange(const QString& command, bool WaitForAck, short timeout,
                     short PacketEndCondition) override;
    QString describe() const override;
    QString traceName() const override;

    bool canReadLine() const override { return true; }
    bool beginResync(const QString& query) override;
    QString readLine(int waitMs) override;
    void endResync() override;

    UsbDevice device;

private:
    LinkContext& m_links;
    const bool m_openFailTimesOut;
};

// An instrument behind an Ethernet-serial module.
class EthernetTransport : public Transport {
public:
    explicit EthernetTransport(LinkContext& links) : m_links(links) {}
    QString exchange(const QString& command, bool WaitForAck, short timeout,
                     short PacketEndCondition) override;
    QString describe() const override;
    QString traceName() const override;

    bool canReadLine() const override;
    bool beginResync(const QString& query) override;
    QString readLine(int waitMs) override;

    EthernetDevice device;

private:
    LinkContext& m_links;
};
