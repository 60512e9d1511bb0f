// Feeds arbitrary datagrams to the discovery reply parser and checks what the module list and
// the windows rely on: every field keeps its fixed width, and what is read comes from the
// datagram.
#include "DiscoveryReply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QStringLiteral("A") + QString::fromLatin1(bytes);
    bool hasMAC = false;
    const EthernetDevice d = ParseDiscoveryReply(text, QStringLiteral("127.0.0.2"), &hasMAC);

    using D = EthernetDevice;
    if (d.OwnerName.size() != D::kOwnerNameWidth || d.DeviceName.size() != D::kDeviceNameWidth ||
        d.IP.size() != D::kIPWidth || d.MAC.size() != D::kMACWidth ||
        d.DiscoveryReply.size() != D::kReplyWidth || d.Identity.size() != D::kReplyWidth)
        abort();
    if (hasMAC != text.contains(QLatin1Char('/')) || d.Port < 0)
        abort();
    if (!text.startsWith(d.DiscoveryReply.trimmed()) || d.IP.trimmed() != QLatin1String("127.0.0.2"))
        abort();
    if (!text.contains(d.MAC.trimmed()) || !text.contains(d.OwnerName.trimmed()) ||
        !text.contains(d.DeviceName.trimmed()))
        abort();
    return 0;
}
