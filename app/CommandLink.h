#pragma once

#include "StartOptions.h"

#include <QString>

#include <memory>

class AppContext;
class SerialPortObject;

// Points the active driver at the link a command is to use, as the connection windows do
// (SetInterfaceType with SetCommControl, SetGPIBAddress, SetUSBDevice or SetEthernetDevice):
// the one the choice names, else the one in the settings ("DVM1_Interface" and its keys).
// Nothing is written to the settings.
class CommandLink {
public:
    explicit CommandLink(AppContext& context);
    ~CommandLink();
    CommandLink(const CommandLink&) = delete;
    CommandLink& operator=(const CommandLink&) = delete;

    // Empty when the link is set; otherwise why it cannot be.
    QString apply(const LinkChoice& choice);
    // The link as a technician reads it ("serial /dev/ttyUSB0", "GPIB 15").
    QString describe() const { return m_description; }
    // After a command went unanswered: what the link knows of why (a USB device that is not
    // attached or may not be opened), or empty when nothing but silence is known.
    QString whyUnanswered() const;

private:
    AppContext& m_context;
    std::unique_ptr<SerialPortObject> m_port;
    QString m_description;
};
