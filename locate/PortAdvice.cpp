#include "PortAdvice.h"

#include <grp.h>
#include <sys/stat.h>

QString PermissionAdvice(int port, const QString& device) {
    const QString lead = QStringLiteral("COM%1 (%2): permission denied - ").arg(port).arg(device);
    struct stat info {};
    if (::stat(device.toLocal8Bit().constData(), &info) == 0) {
        if (const group* owner = ::getgrgid(info.st_gid)) {
            const QString name = QString::fromLocal8Bit(owner->gr_name);
            return lead + QStringLiteral("add your user to the group '%1' that owns the device "
                                         "(sudo adduser $USER %1), then log in again")
                              .arg(name);
        }
    }
    return lead + QStringLiteral("give your user read and write access to the device");
}
