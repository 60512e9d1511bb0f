/*
 * Builds the search log's advice for serial and USB serial devices that will not open, on a POSIX
 * system. For a serial port it first looks in the usual lock folders for a lock file that names a
 * live process, under the device's own name and under the name it resolves to. Failing that, it
 * opens the device itself to tell a busy port from one that refuses this user, and only then gives
 * permission advice. Permission advice names the group that owns the device where it can be looked
 * up, with the command that joins it.
 */
#include "PortAdvice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock file name for a device path: "/dev/" left off, every "/" made "_".
QString LockName(QString device) {
    // "/dev/ttyUSB0" gives "LCK..ttyUSB0" and "/dev/serial/by-id/x" gives "LCK..serial_by-id_x". A
    // path outside /dev/ keeps its leading "/" as "_": "/tmp/p" gives "LCK.._tmp_p".
    if (device.startsWith(QLatin1String("/dev/")))
        device.remove(0, 5);
    return QStringLiteral("LCK..") + device.replace(QLatin1Char('/'), QLatin1Char('_'));
}

bool ProcessRunning(qint64 pid) {
    // Signal 0 sends nothing and only checks that the process exists. EPERM means it exists but
    // belongs to another user, so it still counts as running. Numbers of 0 and below are refused
    // before kill, which would take them as process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The holder a lock file names: its first line is the process number, padded with blanks
// by some programs.
std::optional<PortHolder> LockFileHolder(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // trimmed() drops the padding and the line end. A first line that is not a number, or a
    // process that is gone, gives no holder.
    const qint64 pid = file.readLine(64).trimmed().toLongLong(&ok);
    if (!ok || !ProcessRunning(pid))
        return std::nullopt;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    PortHolder holder{pid, QString()};
    // When /proc cannot be read, the command stays empty and the caller says "another program".
    if (comm.open(QIODevice::ReadOnly))
        holder.command = QString::fromLocal8Bit(comm.readAll().trimmed());
    return holder;
}

// Whether the device itself refuses this user, as opposed to being busy.
bool DeviceRefusesUser(const QString& device) {
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    // EBUSY means held, not refused. Any other error, a missing device included, counts as a
    // refusal.
    return errno != EBUSY;
}

} // namespace

namespace {

// The group that owns the device, or an empty text when it cannot be looked up.
QString owningGroup(const QString& device) {
    struct stat info {};
    // A device that cannot be stat'ed gives an empty name, and so the general advice.
    if (::stat(device.toLocal8Bit().constData(), &info) != 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    // A group number with no entry in the group database also gives an empty name.
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

QString joinGroup(const QString& group) {
    return QStringLiteral("add your user to the group '%1' that owns the device "
                          "(sudo adduser $USER %1), then log in again")
        .arg(group);
}

} // namespace

// For example: "COM3 (/dev/ttyS2): " followed by the reason.
QString PassedOverLine(int port, const QString& device, const QString& reason) {
    return QStringLiteral("COM%1 (%2): ").arg(port).arg(device) + reason;
}

QString PermissionAdvice(int port, const QString& device) {
    const QString lead = PassedOverLine(port, device, QStringLiteral("permission denied - "));
    const QString group = owningGroup(device);
    // Unlike the USB advice, this one names a group even when it is root.
    if (!group.isEmpty())
        return lead + joinGroup(group);
    return lead + QStringLiteral("give your user read and write access to the device");
}

QStringList SerialLockFolders() {
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/run/lock"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp")};
}

std::optional<PortHolder> PortLockHolder(const QString& device, const QStringList& folders) {
    QStringList names{LockName(device)};
    // canonicalFilePath is empty for a path that does not exist, and then only the given name is
    // looked for.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (!target.isEmpty() && LockName(target) != names.first())
        names.append(LockName(target));
    // Folders are tried in order, and within a folder the given name comes before the target's.
    // The first live holder wins, and stale locks are passed by.
    for (const QString& folder : folders)
        for (const QString& name : names)
            if (auto holder = LockFileHolder(QDir(folder).filePath(name)))
                return holder;
    return std::nullopt;
}

QString PortOpenAdvice(int port, const QString& device) {
    const QString lead = PassedOverLine(port, device, QStringLiteral("in use by "));
    if (const std::optional<PortHolder> holder = PortLockHolder(device)) {
        const QString who =
            holder->command.isEmpty() ? QStringLiteral("another program") : holder->command;
        return lead + QStringLiteral("%1 (PID %2) - close it, then search again")
                          .arg(who)
                          .arg(holder->pid);
    }
    // With no live lock, the open attempt decides between "in use" and a permission problem.
    if (!DeviceRefusesUser(device))
        return lead + QStringLiteral("another program - close it, then search again");
    return PermissionAdvice(port, device);
}

QString UsbPermissionAdvice(const QString& serialNumber, const QString& node) {
    const QString lead =
        QStringLiteral("USB device %1 (%2): permission denied - ").arg(serialNumber, node);
    const QString group = owningGroup(node);
    // An empty group or root leads to the udev rule below instead.
    if (!group.isEmpty() && group != QLatin1String("root"))
        return lead + joinGroup(group);
    // Left to root, no user can be let in by a group: a udev rule has to hand it over.
    return lead + QStringLiteral(
                      "install a udev rule that gives FTDI devices to the group dialout "
                      "(SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", GROUP=\"dialout\", "
                      "MODE=\"0660\" in a file of /etc/udev/rules.d), add your user to that group "
                      "(sudo adduser $USER dialout), plug the device in again and log in again");
}
