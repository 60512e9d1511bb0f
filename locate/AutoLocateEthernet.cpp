// The automatic location window's search over the Ethernet-serial modules.
#include "AppContext.h"
#include "CancelButton.h"
#include "EthernetLink.h"
#include "FormAutoLocate.h"
#include "IDVM.h"
#include "TextTrim.h"
#include "Transports.h"

#include <QPointer>

#include <QScopedValueRollback>
#include <algorithm>

namespace {

// A module set up for the calibrator carries these names (see "Initialise Module").
bool namedForTheCalibrator(const EthernetDevice& d) {
    return d.OwnerName.toUpper() == QLatin1String("VIVIREZA") &&
           d.DeviceName.left(4).toUpper() == QLatin1String("V746");
}

// The maker word is matched in any case, but the model codes only as written; a reply needs the
// word and at least one of the three codes.
bool passesIdentity(const QString& reply) {
    return reply.toUpper().contains(QLatin1String("RAROREDODI")) &&
           (reply.contains(QLatin1String("K537")) || reply.contains(QLatin1String("K524")) ||
            reply.contains(QLatin1String("K512")));
}

} // namespace

// True only when a module passed the identity check and was saved; false when the search is
// already running, an exchange is waiting, or the window or program is closing.
bool FormAutoLocate::Locate_DVM_Ethernet() {
    if (m_searching || m_context.refuseWhileExchanging())
        return false;
    // The waits below run the event loop: the window may be closed meanwhile.
    WindowBusy busy(m_context, this);
    // Holding m_searching for the whole call makes any re-entry during the waits return false at
    // the top; it is restored on every return.
    const QScopedValueRollback<bool> searching(m_searching, true);
    const CancelButton::Running cancellable(m_cancel);
    LinkContext& links = m_context.links();
    EthernetLink& ethernet = links.ethernet();
    const bool found = ethernet.EthernetDiscover();
    if (busy.unloading() || links.shuttingDown())
        return false;
    if (!found) {
        ShowProgress(QStringLiteral("No Ethernet Devices"));
        return false;
    }
    ethernet.SelectedModuleMAC.clear();

    const QList<EthernetDevice> modules = ethernet.modules;
    // The count uses the same test and start as the loop, for the cancellation message; qMin keeps
    // begin() + 1 from passing end() on an empty list, where the count is 0.
    const auto candidates = std::count_if(
        modules.begin() + qMin<qsizetype>(1, modules.size()), modules.end(),
        [](const EthernetDevice& m) { return m.hasAddress() && namedForTheCalibrator(m); });
    int asked = 0;
    // Entry 0 is never asked, here or in the count.
    for (int k = 1; k < modules.size(); ++k) {
        const EthernetDevice& module = modules[k];
        if (!module.hasAddress() || !namedForTheCalibrator(module))
            continue;
        // Checked before each module, so cancelling after two of five candidates reports 2 of 5.
        if (m_cancel->requested()) {
            ShowCancelled(asked, candidates, QStringLiteral("modules"));
            return false;
        }
        ++asked;
        // The link adds its own CR: the datagram ends in two.
        ethernet.current = module;
        EthernetTransport transport(links);
        transport.device = module;
        const QString reply = links.exchange(transport, QStringLiteral("*IDN?\r"), true, 4, 0);
        if (busy.unloading() || links.shuttingDown())
            return false;
        const QString ip = TrimSpaces(module.IP);
        // An empty reply or one failing the check passes the module over and the next is tried.
        if (!passesIdentity(reply)) {
            ShowProgress(QStringLiteral("No Reply from Ethernet  ") + ip);
            continue;
        }
        ethernet.current = module;
        EthernetSaveSettings(links);
        if (IDVM* active = m_context.activeDriver()) {
            active->SetInterfaceType(InterfaceEthernet);
            active->SetEthernetDevice();
        }
        // The first module that passes ends the search; its identity and address go into the
        // summary on separate lines.
        const QString identity = reply.trimmed();
        ShowProgress(QStringLiteral("** Using Ethernet  ") + ip + QLatin1Char(' ') + identity);
        m_foundSummary +=
            QStringLiteral("Using Ethernet  ") + identity + QStringLiteral("\r\n") + ip;
        return true;
    }
    return false;
}
