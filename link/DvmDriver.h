#pragma once

#include "IDVM.h"
#include "Transports.h"

#include <QStringList>

class LinkContext;

// What the three instrument drivers share: the routing of a command to its link and every
// operation but the identity check, the description's first line and how a USB device that
// does not open is reported. The driver holds one transport per link; its interface type
// picks the one every command goes through.
class DvmDriver : public IDVM {
public:
    DvmDriver(const DvmDriver&) = delete;
    DvmDriver& operator=(const DvmDriver&) = delete;

    QString SendString(const QString& Commandstring, bool WaitForAck, short timeout,
                       short PacketEndCondition) override;
    void SetGPIBAddress(short address) override { m_gpib.address = address; }
    void Initialise() override;
    QString GetDescription() override;
    bool CheckIdentity(const QString& id) override;
    QString Identify() override;
    void SetCommControl(SerialPortObject* NewCommControl) override;
    QString Read() override;
    void SetInterfaceType(short NewInterfaceType) override;
    short GetInterfaceType() override { return m_interfaceType; }
    void SetRange(const QString& Fn, double value) override;
    void SetUSBDevice() override;
    void SetEthernetDevice() override;

    SerialPortObject* commControl() const { return m_serial.port(); }
    short gpibAddress() const { return m_gpib.address; }
    // An exchange is waiting somewhere in the program: a command now gets "BUSY".
    bool DriverBusy() const;

protected:
    DvmDriver(LinkContext& links, QString nameLine, QStringList models, bool usbOpenFailTimesOut);

private:
    QString SendToLink(const QString& command, bool WaitForAck, short timeout,
                       short PacketEndCondition);

    LinkContext& m_links;
    const QString m_nameLine;
    const QStringList m_models;

    short m_interfaceType = InterfaceSerial;
    SerialTransport m_serial;
    GpibTransport m_gpib;
    UsbTransport m_usb;
    EthernetTransport m_ethernet;
    Transport* m_transport = &m_serial; // null for an interface type that names no link
};

// K500-series calibrators.
class DVM_CAL_K500 : public DvmDriver {
public:
    explicit DVM_CAL_K500(LinkContext& links);
};

// The K940 calibrator.
class DVM_CAL_K940 : public DvmDriver {
public:
    explicit DVM_CAL_K940(LinkContext& links);
};

// V700-series reference multimeters.
class DVM_V746 : public DvmDriver {
public:
    explicit DVM_V746(LinkContext& links);
};
