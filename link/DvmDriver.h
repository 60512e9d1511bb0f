#pragma once

#include "EthernetDevice.h"
#include "IDVM.h"
#include "SerialPortObject.h"
#include "UsbDevice.h"

#include <QPointer>
#include <QStringList>

class LinkContext;

// What the three instrument drivers share: the routing of a command to its link and every
// operation but the identity check, the description's first line and how a USB device that
// does not open is reported.
class DvmDriver : public IDVM {
public:
    QString SendString(const QString& Commandstring, bool WaitForAck, short timeout,
                       short PacketEndCondition) override;
    void SetGPIBAddress(short address) override { m_gpibAddress = address; }
    void Initialise() override;
    QString GetDescription() override;
    bool CheckIdentity(const QString& id) override;
    QString Identify() override;
    void SetCommControl(SerialPortObject* NewCommControl) override;
    QString Read() override;
    void SetInterfaceType(short NewInterfaceType) override { m_interfaceType = NewInterfaceType; }
    short GetInterfaceType() override { return m_interfaceType; }
    void SetRange(const QString& Fn, double value) override;
    void SetUSBDevice() override;
    void SetEthernetDevice() override;

    SerialPortObject* commControl() const { return m_commControl; }
    short gpibAddress() const { return m_gpibAddress; }
    bool DriverBusy() const { return m_driverBusy; }

protected:
    DvmDriver(LinkContext& links, QString nameLine, QStringList models, bool usbOpenFailTimesOut);

private:
    QString SendToLink(const QString& command, bool WaitForAck, short timeout,
                       short PacketEndCondition);

    LinkContext& m_links;
    const QString m_nameLine;
    const QStringList m_models;
    const bool m_usbOpenFailTimesOut;

    short m_interfaceType = InterfaceSerial;
    QPointer<SerialPortObject> m_commControl;
    short m_gpibAddress = 0;
    UsbDevice m_usbDevice;
    bool m_driverBusy = false;
    EthernetDevice m_ethernetDevice;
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
