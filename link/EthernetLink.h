#pragma once

#include "EthernetDevice.h"

#include <QList>
#include <QString>

#include <functional>

class LinkContext;

// The Ethernet-serial modules: the exchange with the instrument behind the current module,
// discovery of the modules on the network, and the carrier of their configuration commands.
// The state is the module state of the program: the current device, the list of modules
// found and the module chosen for configuration.
class EthernetLink {
public:
    // The port on which every module takes discovery and configuration datagrams.
    static constexpr quint16 kModulePort = 32767;

    virtual ~EthernetLink() = default;

    // Sends the command and a CR to the current module and collects its reply: the reply,
    // "TIMEOUT" after timeout seconds of silence, or an empty text when nothing was sent.
    virtual QString EthernetTransact(const QString& command, bool WaitForAck, short timeout,
                                     short PacketEndCondition) = 0;

    // For putting the link back in step: sends the text and a CR to the current module,
    // after throwing away what waits, without waiting for a reply; then readLine gives the
    // lines that come, one at a time (empty when none comes within ms).
    virtual bool canReadLines() const { return false; }
    virtual bool sendLine(const QString&) { return false; }
    virtual QString readLine(int ms) {
        Q_UNUSED(ms);
        return {};
    }

    // Asks every module to report itself and fills `modules`; true when at least one module
    // answered with a usable reply. A link with nothing to send on finds none.
    virtual bool EthernetDiscover() { return false; }

    // Carries one configuration command to the module named by SelectedModuleMAC and returns
    // its acknowledgement (beginning with "A"), or an empty text.
    virtual QString EthernetModuleCommand(const QString&) { return {}; }

    // This workstation's address on the modules' network, dotted; empty when unknown.
    virtual QString LocalIP() { return {}; }

    // Shows a socket failure of an exchange to the technician: the text, and whether it is a
    // warning (module out of reach) or a plain message. The application sets it.
    std::function<void(const QString& text, bool warning)> socketMessage;

    EthernetDevice current;
    QList<EthernetDevice> modules{EthernetDevice()}; // numbered from 1; entry 0 stays empty
    QString SelectedModuleMAC;
};

// Whether a reply gathered so far is complete. PacketEndCondition 0: it holds a CR; 1: the
// first "*" in it is followed by a digit and a CR; anything else: never.
bool EthernetReplyComplete(const QString& reply, short PacketEndCondition);

// The current device from the settings "Ethernet_IP", "Ethernet_Port" and "Ethernet_MAC".
void EthernetLoadSettings(LinkContext& links);
// Records the current device as the instrument's link: "DVM1_Interface" = "Ethernet" and the
// three keys above.
void EthernetSaveSettings(LinkContext& links);
