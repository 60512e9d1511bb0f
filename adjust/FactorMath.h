#pragma once

#include <QString>

// The new factors of the guided adjustments, computed from the texts in the boxes (each read
// by its leading number) and given as plain whole numbers. The inputs are checked against
// their limits by the windows before these run.

// Power full scale: factor x nominal / measured, a half going to the even neighbour; empty
// when the result is beyond any number (an existing factor such as 1e999).
QString PowerFullScaleFactor(const QString& factor, int nominal, const QString& measured);

// kV amplifier zero: zero - (nominal - measured) x 1000000 / divisor, rounded down.
QString KvZeroFactor(const QString& zero, const QString& nominal, const QString& measured,
                     int divisor);

// kV amplifier full scale: nominal x factor / measured, rounded down.
QString KvFullScaleFactor(const QString& nominal, const QString& factor, const QString& measured);
