/*
 * Loads and saves the current Ethernet module's address, port and MAC through the link's settings
 * store. Both do nothing when no store is set.
 */
#include "EthernetLink.h"
#include "LinkContext.h"
#include "SettingsStore.h"
#include "TextTrim.h"

void EthernetLoadSettings(LinkContext& links) {
    SettingsStore* settings = links.settings();
    if (!settings)
        return;
    using D = EthernetDevice;
    EthernetDevice& d = links.ethernet().current;
    // Padded back to the fixed widths, so a value saved trimmed reloads to the same form the
    // device record holds.
    d.IP = D::fixed(settings->read(QStringLiteral("Ethernet_IP")), D::kIPWidth);
    // 0 is the default when no port was saved.
    d.Port = settings->readInt(QStringLiteral("Ethernet_Port"), 0);
    d.MAC = D::fixed(settings->read(QStringLiteral("Ethernet_MAC")), D::kMACWidth);
}

void EthernetSaveSettings(LinkContext& links) {
    SettingsStore* settings = links.settings();
    if (!settings)
        return;
    const EthernetDevice& d = links.ethernet().current;
    // Kept without the padding of the fixed-width fields, which loading puts back.
    settings->write(QStringLiteral("DVM1_Interface"), QStringLiteral("Ethernet"));
    settings->write(QStringLiteral("Ethernet_IP"), TrimSpaces(d.IP));
    settings->write(QStringLiteral("Ethernet_Port"), QString::number(d.Port));
    settings->write(QStringLiteral("Ethernet_MAC"), TrimSpaces(d.MAC));
}
