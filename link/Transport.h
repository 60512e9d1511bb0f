#pragma once

#include <QString>

// One way to reach one instrument: a serial port, a GPIB address, a USB device or an
// Ethernet-serial module. A driver holds one of each and uses the one its interface type
// selects; every exchange goes through LinkContext::exchange, which puts the program-wide
// guard in front of it.
class Transport {
public:
    virtual ~Transport() = default;

    // One command out and its reply back, as the link itself defines it: the reply, an empty
    // text, "TIMEOUT" or "False". Not to be called directly: see LinkContext::exchange.
    virtual QString exchange(const QString& command, bool WaitForAck, short timeout,
                             short PacketEndCondition) = 0;

    // The second part of a driver's description: "RS232 Port 3", "GPIB Address 5", ...
    virtual QString describe() const = 0;

    // The link as the I/O trace names it: "RS232 Port 3", "GPIB 5", "USB FT1234AB",
    // "Ethernet 192.168.1.20".
    virtual QString traceName() const = 0;

    // For putting a line back in step after a time-out: the next line that arrives within
    // waitSeconds, sending nothing. A link whose every read belongs to a write (GPIB) cannot,
    // and is not resynchronised.
    virtual bool canReadLine() const { return false; }
    virtual QString readLine(short waitSeconds) {
        Q_UNUSED(waitSeconds);
        return {};
    }
};
