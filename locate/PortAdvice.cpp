#include "PortAdvice.h"

#include <grp.h>
#include <sys/stat.h>

namespace {

// The group that owns the device, or an empty text when it cannot be looked up.
QString owningGroup(const QString& device) {
    struct stat info {};
    if (::stat(device.toLocal8Bit().constData(), &info) != 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

QString joinGroup(const QString& group) {
    return QStringLiteral("add your user to the group '%1' that owns the device "
                          "(sudo adduser $USER %1), then log in again")
        .arg(group);
}

} // namespace

QString PermissionAdvice(int port, const QString& device) {
    const QString lead = QStringLiteral("COM%1 (%2): permission denied - ").arg(port).arg(device);
    const QString group = owningGroup(device);
    if (!group.isEmpty())
        return lead + joinGroup(group);
    return lead + QStringLiteral("give your user read and write access to the device");
}

QString UsbPermissionAdvice(const QString& serialNumber, const QString& node) {
    const QString lead =
        QStringLiteral("USB device %1 (%2): permission denied - ").arg(serialNumber, node);
    const QString group = owningGroup(node);
    if (!group.isEmpty() && group != QLatin1String("root"))
        return lead + joinGroup(group);
    // Left to root, no user can be let in by a group: a udev rule has to hand it over.
    return lead + QStringLiteral(
                      "install a udev rule that gives FTDI devices to the group dialout "
                      "(SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", GROUP=\"dialout\", "
                      "MODE=\"0660\" in a file of /etc/udev/rules.d), add your user to that group "
                      "(sudo adduser $USER dialout), plug the device in again and log in again");
}
