#pragma once

#include <QString>

// What a technician does when serial port `port` (device `device`) cannot be opened for want
// of permission: the line names the group that owns the device, so the fix can be typed as
// shown. When the device or its group cannot be looked up, the advice stays general.
QString PermissionAdvice(int port, const QString& device);
