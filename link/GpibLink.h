#pragma once

#include <QString>

class LinkContext;

// The GPIB exchange: one command to a primary address, one reply read back.
class GpibLink {
public:
    virtual ~GpibLink() = default;
    // The reply, an empty text, or "False" when no board or bus is usable.
    virtual QString GpibTransact(short address, const QString& command) = 0;
    // Clears the device at the address (what it holds of a command and of a reply goes);
    // false when the library has no board or the clear failed.
    virtual bool GpibClear(short address) {
        Q_UNUSED(address);
        return false;
    }
    // Whether the last exchange's read ended at the device time-out.
    bool lastReadTimedOut = false;
};

// The exchange through the GPIB library (LinkContext::gpibLibrary): a device handle for each
// command, given back on every path. It blocks for up to the device time-out of 10 s, as the
// library's calls do; only the short settling pause after the write lets window events in.
class LibGpibLink : public GpibLink {
public:
    explicit LibGpibLink(LinkContext& links) : m_links(links) {}
    QString GpibTransact(short address, const QString& command) override;
    bool GpibClear(short address) override;

private:
    LinkContext& m_links;
};
