#pragma once

#include <QString>

class LinkContext;

// The GPIB exchange: one command to a primary address, one reply read back.
class GpibLink {
public:
    virtual ~GpibLink() = default;
    // The reply, an empty text, or "False" when no board or bus is usable.
    virtual QString GpibTransact(short address, const QString& command) = 0;
};

// The link on a workstation without a GPIB board: every exchange answers "False",
// as the library does when it reports no interface board.
class AbsentGpibLink : public GpibLink {
public:
    explicit AbsentGpibLink(LinkContext& links) : m_links(links) {}
    QString GpibTransact(short address, const QString& command) override;

private:
    LinkContext& m_links;
};
