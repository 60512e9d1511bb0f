// The configuration commands of Form_EthernetLocator: each goes to the module chosen for
// configuration through the module-command carrier, and counts as accepted when the module
// answers exactly "A".
#include "AppContext.h"
#include "EthernetLink.h"
#include "EthernetLocatorRun.h"
#include "Form_EthernetLocator.h"
#include "LinkWait.h"
#include "NumberFormat.h"
#include "TextTrim.h"

#include <QLineEdit>

#include <cmath>
#include <random>

namespace {

const QString kSetupTitle = QStringLiteral("Ethernet Setup");
// How long a module takes to restart after "E", before it is looked for again.
constexpr int kAfterSetIpMs = 4000;
constexpr int kAfterDhcpMs = 3000;
constexpr int kAfterInitialiseMs = 5000;

// A pseudo-random fraction in [0, 1). The generator is never seeded: every run of the
// program draws the same sequence from its start.
double NextFraction() {
    static std::minstd_rand generator;
    return double(generator() - std::minstd_rand::min()) /
           (double(std::minstd_rand::max() - std::minstd_rand::min()) + 1.0);
}

} // namespace

bool Form_EthernetLocator::accepted(const QString& command) {
    return m_context.links().ethernet().EthernetModuleCommand(command) == QLatin1String("A");
}

bool Form_EthernetLocator::ModuleLogin() {
    return accepted(QStringLiteral("L"));
}

// The start of Set IP, DHCP on/off and Reboot: a module must be chosen and take the log-in.
bool Form_EthernetLocator::loginToChosen(int loginFailureIcon) {
    if (m_context.links().ethernet().SelectedModuleMAC.isEmpty()) {
        message(QStringLiteral("Select Target Device"), kSetupTitle, QMessageBox::Information);
        return false;
    }
    const bool loggedIn = ModuleLogin();
    if (!stillHere())
        return false;
    if (!loggedIn)
        message(QStringLiteral("Login Failed"), kSetupTitle, loginFailureIcon);
    return loggedIn;
}

bool Form_EthernetLocator::reboot() {
    if (!loginToChosen(QMessageBox::Warning))
        return false;
    m_context.links().ethernet().EthernetModuleCommand(QStringLiteral("E"));
    return stillHere();
}

// Set IP and DHCP on/off: log in, send the address command, end the configuration.
bool Form_EthernetLocator::configureAddressing(const QString& command, const QString& failure) {
    if (!loginToChosen(QMessageBox::Critical))
        return false;
    const bool done = accepted(command);
    if (!stillHere())
        return false;
    if (!done) {
        message(failure, kSetupTitle, QMessageBox::Critical);
        return false;
    }
    m_context.links().ethernet().EthernetModuleCommand(QStringLiteral("E")); // it restarts
    return stillHere();
}

void Form_EthernetLocator::Command4_Click() {
    const EthernetLocatorRun run(m_context, this);
    if (!run || !configureAddressing(QStringLiteral("SIP") + TrimBlanks(Text_IP->text()),
                                     QStringLiteral("Set IP Failed")))
        return;
    LinkSleep(kAfterSetIpMs);
    if (stillHere())
        searchAndList();
}

void Form_EthernetLocator::setDhcp(const QString& command) {
    const EthernetLocatorRun run(m_context, this);
    if (!run || !configureAddressing(command, QStringLiteral("Set DHCP Failed")))
        return;
    message(QStringLiteral("DHCP Configuration Set\rDevice Rebooting"), kSetupTitle,
            QMessageBox::Information);
    LinkSleep(kAfterDhcpMs);
    if (stillHere())
        searchAndList();
}

void Form_EthernetLocator::Command7_Click() {
    setDhcp(QStringLiteral("SDH1"));
}

void Form_EthernetLocator::Command8_Click() {
    setDhcp(QStringLiteral("SDH0"));
}

void Form_EthernetLocator::Command_Reboot_Click() {
    const EthernetLocatorRun run(m_context, this);
    if (run)
        reboot();
}

void Form_EthernetLocator::Command_SetSerial_Click() {
    const EthernetLocatorRun run(m_context, this);
    if (!run)
        return;
    struct Step {
        const char* command;
        const char* failure;
        const char* title;
    };
    // With no module chosen the log-in is refused: that is the message then.
    static const Step steps[] = {
        {"L", "Login Failed", "Ethernet Setup"},
        {"SBR3", "Set Baud Rate Failed", "Ethernet Setup"},
        {"SPR0", "Set Parity Failed", "Ethernet Setup"},
        {"SBB1", "Set Data Width Failed", "Ethernet Setup"},
        {"SFC0", "Set Flow Control Failed", "Ethernet Setup"},
        {"SSE1", "Enable Soft Entry Failed", "Ethernet Setup"},
        {"SONVivireza", "Set Owner Name Failed", "Set Name"},
        {"SDNV746 DMM", "Set Device Name Failed", "Set Name"},
    };
    for (const Step& step : steps) {
        const bool done = accepted(QLatin1String(step.command));
        if (!stillHere())
            return;
        if (!done) {
            // Nothing is taken back: what the module accepted before stays.
            message(QLatin1String(step.failure), QLatin1String(step.title), QMessageBox::Warning);
            return;
        }
    }
    // Only a module that restarted takes the settings: no success without it.
    if (!reboot())
        return;
    LinkSleep(kAfterInitialiseMs);
    if (!stillHere())
        return;
    searchAndList();
    if (stillHere())
        message(QStringLiteral("Meter-Side Serial Port Setup OK"), kSetupTitle,
                QMessageBox::Information);
}

void Form_EthernetLocator::Command1_Click() {
    const EthernetLocatorRun run(m_context, this);
    if (run)
        m_context.links().ethernet().EthernetModuleCommand(QStringLiteral("B"));
}

void Form_EthernetLocator::Command9_Click() {
    // A host number 1 to 10 above this machine's, on its network; nothing is sent.
    const QString local = m_context.links().ethernet().LocalIP();
    qsizetype third = -1;
    for (int dot = 0; dot < 3; ++dot) {
        third = local.indexOf(QLatin1Char('.'), third + 1);
        if (third < 0)
            break;
    }
    if (third < 0) {
        m_context.dialogs().message(this, QStringLiteral("Error Generating IP Address"),
                                    QLatin1String(Dialogs::kAppTitle), QMessageBox::NoIcon,
                                    QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const double host = LeadingNumber(local.mid(third + 1));
    const double next = host + 1 + std::floor(10 * NextFraction());
    Text_IP->setText(local.left(third + 1) + GeneralNumber(next));
}
