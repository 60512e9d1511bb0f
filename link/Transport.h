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

    // Whether the exchange that gave reply timed out: its reply may still come, late, and be
    // taken for the next command's.
    virtual bool timedOut(const QString& reply) const { return reply == QLatin1String("TIMEOUT"); }

    // Putting the link back in step after a time-out (LinkContext::exchange). A link that can
    // read lines on its own sends the identity query with beginResync (the waiting input
    // thrown away first, the device kept open), reads lines with readLine until the answer
    // has come and the line is quiet, and ends with endResync. A link whose every read
    // belongs to a write (GPIB) clears the device instead.
    virtual bool canReadLine() const { return false; }
    virtual bool beginResync(const QString& query) {
        Q_UNUSED(query);
        return false;
    }
    // The next whole line that arrives within waitMs, without its line end; empty when none. A
    // line end alone is no line: it is passed over.
    virtual QString readLine(int waitMs) {
        Q_UNUSED(waitMs);
        return {};
    }
    virtual void endResync() {}
    virtual bool clearsDevice() const { return false; }
    virtual bool clearDevice() { return false; }
    // How long a line of text takes on the wire, at least: the quiet that shows nothing more
    // is coming.
    virtual int lineQuietMs() const { return 100; }
};
