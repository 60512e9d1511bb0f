/*
 * Runs the Ethernet part of the location search. After a discovery pass, each module past the
 * first that has an address and carries the calibrator's names is sent an identity query through a
 * transport made for it. The first reply that passes the identity test is saved as the Ethernet
 * link, handed to the active driver and reported. A closing window or a link that is shutting down
 * ends the search with an empty result and no message; Cancel ends it with a line counting the
 * modules asked.
 */
#include "LocateEthernet.h"

#include "AppContext.h"
#include "EthernetLink.h"
#include "TextTrim.h"
#include "Transports.h"

#include <algorithm>

namespace {

// A module set up for the calibrator carries these names (see "Initialise Module").
bool namedForTheCalibrator(const EthernetDevice& d) {
    // Both names are compared in upper case, and only the first four characters of the device name
    // are looked at.
    return d.OwnerName.toUpper() == QLatin1String("VIVIREZA") &&
           d.DeviceName.left(4).toUpper() == QLatin1String("V746");
}

bool passesIdentity(const QString& reply) {
    // The maker's name may come in any case, but the model codes must appear exactly as written;
    // any one of the three codes passes.
    return reply.toUpper().contains(QLatin1String("RAROREDODI")) &&
           (reply.contains(QLatin1String("K537")) || reply.contains(QLatin1String("K524")) ||
            reply.contains(QLatin1String("K512")));
}

} // namespace

LocateResult LocateEthernetCalibrator(AppContext& context, LocateReport& report) {
    LinkContext& links = context.links();
    EthernetLink& ethernet = links.ethernet();
    const bool found = ethernet.EthernetDiscover();
    // Checked straight after the discovery wait, so a window closed meanwhile gets no message at
    // all.
    if (report.closing() || links.shuttingDown())
        return {};
    if (!found) {
        report.showProgress(QStringLiteral("No Ethernet Devices"));
        return {};
    }
    ethernet.SelectedModuleMAC.clear();

    const QList<EthernetDevice> modules = ethernet.modules;
    // Counts with the same start and the same test as the loop below, so the Cancel line's total
    // matches it. qMin keeps begin() + 1 from running past end() on an empty list.
    const auto candidates = std::count_if(
        modules.begin() + qMin<qsizetype>(1, modules.size()), modules.end(),
        [](const EthernetDevice& m) { return m.hasAddress() && namedForTheCalibrator(m); });
    int asked = 0;
    // Index 0 is never asked, here or in the count above.
    for (int k = 1; k < modules.size(); ++k) {
        const EthernetDevice& module = modules[k];
        if (!module.hasAddress() || !namedForTheCalibrator(module))
            continue;
        // Checked only before a candidate, so a query already sent runs to its end. With two
        // modules asked out of five, the line is "Cancelled: 2 of 5 modules checked".
        if (report.cancelRequested()) {
            report.showProgress(CancelledLine(asked, candidates, QStringLiteral("modules")));
            return {};
        }
        ++asked;
        // The link adds its own CR: the datagram ends in two.
        ethernet.current = module;
        EthernetTransport transport(links);
        transport.device = module;
        const QString reply = links.exchange(transport, QStringLiteral("*IDN?\r"), true, 4, 0);
        // Checked again after the exchange's wait, before its reply is used or anything is saved.
        if (report.closing() || links.shuttingDown())
            return {};
        const QString ip = TrimSpaces(module.IP);
        // A reply that fails the test, including an empty one, only logs the module's IP, and the
        // search goes on to the next module.
        if (!passesIdentity(reply)) {
            report.showProgress(QStringLiteral("No Reply from Ethernet  ") + ip);
            continue;
        }
        ethernet.current = module;
        EthernetSaveSettings(links);
        if (IDVM* active = context.activeDriver()) {
            active->SetInterfaceType(InterfaceEthernet);
            active->SetEthernetDevice();
        }
        const QString identity = reply.trimmed();
        report.showProgress(QStringLiteral("** Using Ethernet  ") + ip + QLatin1Char(' ') +
                            identity);
        // The summary puts the identity and the IP on two lines.
        report.addFound(QStringLiteral("Using Ethernet  ") + identity + QStringLiteral("\r\n") +
                        ip);
        LocateResult result;
        result.found = true;
        result.link = InterfaceEthernet;
        result.device = ip;
        result.identity = identity;
        return result;
    }
    // No module passed, or none qualified: an empty result with no message of its own.
    return {};
}
