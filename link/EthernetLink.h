#pragma once

#include "EthernetDevice.h"

#include <QList>
#include <QString>

class LinkContext;

// The exchange with an instrument behind an Ethernet-serial module.
class EthernetLink {
public:
    virtual ~EthernetLink() = default;
    virtual QString EthernetTransact(const QString& command, bool WaitForAck, short timeout,
                                     short PacketEndCondition) = 0;

    EthernetDevice current;
    QList<EthernetDevice> modules{EthernetDevice()}; // numbered from 1; entry 0 stays empty
    QString SelectedModuleMAC;
};

// No socket to send on: nothing is sent and the reply is empty.
class AbsentEthernetLink : public EthernetLink {
public:
    explicit AbsentEthernetLink(LinkContext& links) : m_links(links) {}
    QString EthernetTransact(const QString& command, bool WaitForAck, short timeout,
                             short PacketEndCondition) override;

private:
    LinkContext& m_links;
};
