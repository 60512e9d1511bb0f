/*
 * Splits a module's discovery datagram at its "/" separators into a fixed-width EthernetDevice
 * record. Fields are filled from left to right, and the function returns as soon as a separator is
 * missing, which leaves the later fields as blank padding.
 */
#include "DiscoveryReply.h"

#include "NumberFormat.h"

#include <limits>

EthernetDevice ParseDiscoveryReply(const QString& datagram, const QString& senderIP, bool* hasMAC) {
    using D = EthernetDevice;
    D d;
    d.DiscoveryReply = D::fixed(datagram, D::kReplyWidth);
    d.IP = D::fixed(senderIP, D::kIPWidth);
    if (hasMAC)
        *hasMAC = false;

    const QChar slash = QLatin1Char('/');
    const qsizetype first = datagram.indexOf(slash);
    if (first < 0)
        return d;
    // mid(1, …) drops the leading character. Example: for "A00:11/…" the first "/" is at 6, so the
    // MAC is "00:11".
    d.MAC = D::fixed(datagram.mid(1, first - 1), D::kMACWidth);
    if (hasMAC)
        *hasMAC = true;

    const qsizetype second = datagram.indexOf(slash, first + 1);
    if (second < 0)
        return d;
    const double port = LeadingNumber(datagram.mid(first + 1, second - first - 1));
    // A port that is negative or larger than a qint32 can hold becomes 0.
    d.Port = port >= 0 && port <= std::numeric_limits<qint32>::max() ? qint32(port) : 0;

    // Two characters skipped, then Flag3, AddressMode and Flag5, each where present.
    auto charAt = [&](qsizetype i) { return i < datagram.size() ? datagram[i] : QLatin1Char(' '); };
    d.Flag3 = charAt(second + 3);
    d.AddressMode = charAt(second + 4);
    d.Flag5 = charAt(second + 5);

    // The search starts at Flag5's own position, so a "/" in Flag5 itself counts as the third
    // separator.
    const qsizetype third = datagram.indexOf(slash, second + 5);
    if (third < 0)
        return d;
    const qsizetype fourth = datagram.indexOf(slash, third + 1);
    if (fourth < 0)
        return d;
    const qsizetype fifth = datagram.indexOf(slash, fourth + 1);
    if (fifth < 0)
        return d;
    // The text between the third and fourth separators is skipped. The owner name lies between the
    // fourth and fifth, and the device name is everything after the fifth.
    d.OwnerName = D::fixed(datagram.mid(fourth + 1, fifth - fourth - 1), D::kOwnerNameWidth);
    d.DeviceName = D::fixed(datagram.mid(fifth + 1), D::kDeviceNameWidth);
    return d;
}
