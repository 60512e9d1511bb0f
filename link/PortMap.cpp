/*
 * Turns a serial port number into a device path, preferring the COM<n> entry of the settings,
 * treating a dash as a port switched off, and otherwise falling back to the fixed table.
 */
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

namespace {

QString MappedText(const SettingsStore* settings, int n) {
    // A missing store or a blank value gives empty text, which sends the port to the default
    // table.
    return settings ? settings->read(QStringLiteral("COM%1").arg(n)).trimmed() : QString();
}

} // namespace

bool SerialDeviceNamed(const SettingsStore* settings, int n) {
    const QString mapped = MappedText(settings, n);
    return !mapped.isEmpty() && mapped != QLatin1String("-");
}

QString SerialDevicePath(const SettingsStore* settings, int n) {
    const QString mapped = MappedText(settings, n);
    if (mapped == QLatin1String("-"))
        return {}; // this number is switched off
    if (!mapped.isEmpty())
        return mapped;
    return DefaultSerialDevicePath(n);
}
