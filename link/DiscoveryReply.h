#pragma once

#include "EthernetDevice.h"

#include <QString>

// Reads a module's answer to discovery, which begins with "A":
//
//   A<MAC>/<port>/<2 skipped><Flag3><AddressMode><Flag5><text>/<text>/<OwnerName>/<DeviceName>
//
// The text after Flag5 runs to the next "/" at or after Flag5 itself. A field whose separators
// are missing stays empty (blanks); IP is the address the datagram came from. `hasMAC` is set
// when the reply holds a first "/", which is what makes it a usable answer.
EthernetDevice ParseDiscoveryReply(const QString& datagram, const QString& senderIP, bool* hasMAC);
