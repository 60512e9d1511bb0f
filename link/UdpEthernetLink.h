#pragma once

#include "EthernetLink.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <memory>

class LinkContext;

// The Ethernet link over UDP. Two sockets, each bound to a port the system picks:
// UDPData carries the instrument's traffic to and from the current module's data port,
// UDPCommand carries discovery and configuration datagrams to port 32767 of every module on
// the network, at the broadcast address of the setting "Ethernet_BroadcastAddress"
// (255.255.255.255 unless set).
//
// Every datagram in and out, and every one dropped, is traced under the logging category
// "k500.ethernet" (QT_LOGGING_RULES="k500.ethernet.debug=true").
class UdpEthernetLink : public EthernetLink {
public:
    static constexpr const char* kBroadcastKey = "Ethernet_BroadcastAddress";
    static constexpr const char* kDefaultBroadcast = "255.255.255.255";

    explicit UdpEthernetLink(LinkContext& links);
    ~UdpEthernetLink() override;

    QString EthernetTransact(const QString& command, bool WaitForAck, short timeout,
                             short PacketEndCondition) override;
    bool canReadLines() const override { return true; }
    bool sendLine(const QString& text) override;
    QString readLine(int ms) override;
    bool EthernetDiscover() override;
    QString EthernetModuleCommand(const QString& command) override;
    QString LocalIP() override;

    // The sockets, made and bound on first use.
    QUdpSocket* UDPData();
    QUdpSocket* UDPCommand();

    // Where discovery and configuration datagrams go; null when the setting is no address.
    QHostAddress broadcastAddress() const;

private:
    bool discover();
    QString moduleCommand(const QString& command);
    // The arrival handler of UDPData: what the current module sends joins the reply buffer.
    void takeArrivals();
    bool sendCommandDatagram(const QByteArray& bytes);
    // Sends a command to the current module and resets the reply buffer; false when nothing
    // was sent.
    bool sendToModule(const QString& command);
    // The next datagram on UDPCommand from the given address within ms; null when none came.
    // Datagrams from anywhere else are dropped, and the trace says so.
    QByteArray nextCommandDatagramFrom(const QHostAddress& from, int ms);
    bool awaitCommandDatagram(int ms);
    void reportSendFailure(const QHostAddress& to, quint16 port);

    LinkContext& m_links;
    std::unique_ptr<QUdpSocket> m_data;
    std::unique_ptr<QUdpSocket> m_command;
    // Where UDPData points: the only sender whose datagrams make a reply.
    QHostAddress m_remoteHost;
    quint16 m_remotePort = 0;
    QByteArray m_replyBuffer;
    // The bytes taken from the module since the command was sent, whether still in the buffer
    // or already joined to the reply; past kMaxReplyBytes the rest is dropped.
    qsizetype m_replyTaken = 0;
    bool m_replyOverflow = false; // bytes were dropped since the command was sent
};
