#pragma once

#include <QString>

class SerialPortObject;

// The link selector of a driver; the settings keep it as text under "DVM1_Interface".
enum InterfaceKind : short {
    InterfaceSerial = 0,   // "RS232"
    InterfaceGpib = 1,     // "GPIB"
    InterfaceUsb = 2,      // "USB"
    InterfaceEthernet = 3, // "Ethernet"
};

// Every exchange with an instrument goes through an object of this interface. The
// operations are declared in their fixed slot order.
class IDVM {
public:
    virtual ~IDVM() = default;

    // Sends Commandstring over the selected link and returns the reply without any LF.
    // timeout is in seconds; PacketEndCondition 0 ends the reply at the first line end,
    // 1 at the first status code ("*" and a digit).
    virtual QString SendString(const QString& Commandstring, bool WaitForAck, short timeout,
                               short PacketEndCondition) = 0;
    virtual void SetGPIBAddress(short address) = 0;
    virtual void Initialise() = 0;
    virtual QString GetDescription() = 0;
    virtual bool CheckIdentity(const QString& id) = 0;
    virtual QString Identify() = 0;
    virtual void SetCommControl(SerialPortObject* NewCommControl) = 0;
    virtual QString Read() = 0;
    virtual void SetInterfaceType(short NewInterfaceType) = 0;
    virtual short GetInterfaceType() = 0;
    virtual void SetRange(const QString& Fn, double value) = 0;
    virtual void SetUSBDevice() = 0;
    virtual void SetEthernetDevice() = 0;
};
