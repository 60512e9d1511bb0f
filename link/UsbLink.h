#pragma once

#include "UsbDevice.h"

#include <QList>
#include <QString>

class LinkContext;

// The USB exchange with the current FTDI device.
class UsbLink {
public:
    // Outcomes of an exchange.
    enum Status : qint32 { Complete = 0, NotOpened = 1, TimedOut = 2 };

    virtual ~UsbLink() = default;
    // The reply; status is left unchanged when no serial number is set.
    virtual QString UsbTransact(const QString& command, qint32& status, short timeout,
                                short PacketEndCondition) = 0;

    // Closes the current device if an exchange left it open (the program is ending).
    virtual void closeOpenDevice() {}

    UsbDevice current;
    QList<UsbDevice> devices;
};

// No FTDI device can be opened: an exchange with a chosen device fails to open it.
class AbsentUsbLink : public UsbLink {
public:
    explicit AbsentUsbLink(LinkContext& links) : m_links(links) {}
    QString UsbTransact(const QString& command, qint32& status, short timeout,
                        short PacketEndCondition) override;

private:
    LinkContext& m_links;
};
