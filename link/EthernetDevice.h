#pragma once

#include <QString>

// One Ethernet-serial module as discovery reports it. The text fields have fixed widths
// and are kept padded with spaces, as the module reports them.
struct EthernetDevice {
    static constexpr int kOwnerNameWidth = 8;
    static constexpr int kDeviceNameWidth = 8;
    static constexpr int kIPWidth = 20;
    static constexpr int kMACWidth = 30;
    static constexpr int kReplyWidth = 80;

    QString OwnerName = QString(kOwnerNameWidth, QLatin1Char(' '));
    QString DeviceName = QString(kDeviceNameWidth, QLatin1Char(' '));
    QString IP = QString(kIPWidth, QLatin1Char(' '));
    qint32 Port = 0;
    QString MAC = QString(kMACWidth, QLatin1Char(' '));
    QString DiscoveryReply = QString(kReplyWidth, QLatin1Char(' '));
    QString Identity = QString(kReplyWidth, QLatin1Char(' '));
    QChar AddressMode = QLatin1Char(' ');
    QChar Flag5 = QLatin1Char(' ');
    QChar Flag3 = QLatin1Char(' ');

    // Whether the record names a module: an entry that discovery left empty has no address.
    bool hasAddress() const { return !IP.trimmed().isEmpty() && IP[0] != QChar(0); }

    // Fits text into a fixed-width field: cut when longer, padded with spaces when shorter.
    static QString fixed(const QString& text, int width) {
        return text.left(width).leftJustified(width, QLatin1Char(' '));
    }
};
