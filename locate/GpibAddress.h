#pragma once

#include <QString>

// The GPIB addresses the options window offers and accepts for an instrument.
constexpr short kLowestGpibAddress = 1;
constexpr short kHighestGpibAddress = 24;

// The address a typed text names: a whole number from 1 to 24, blanks around it allowed;
// 0 for any other text ("0", "25", "7.5", "x", "7x"), so that nothing but a usable address is
// ever stored or sent.
inline short GpibAddressIn(const QString& text) {
    bool ok = false;
    const int address = text.trimmed().toInt(&ok);
    return ok && address >= kLowestGpibAddress && address <= kHighestGpibAddress ? short(address)
                                                                                 : 0;
}
