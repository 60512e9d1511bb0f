#include "PortMap.h"

#include "SettingsStore.h"

QString DefaultSerialDevicePath(int n) {
    if (n >= 1 && n <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n >= 5 && n <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 5);
    if (n >= 13 && n <= 16)
        return QStringLiteral("/dev/ttyACM%1").arg(n - 13);
    return {};
}

QString SerialDevicePath(const SettingsStore* settings, int n) {
    if (settings) {
        const QString mapped = settings->read(QStringLiteral("COM%1").arg(n)).trimmed();
        if (mapped == QLatin1String("-"))
            return {}; // this number is switched off
        if (!mapped.isEmpty())
            return mapped;
    }
    return DefaultSerialDevicePath(n);
}
