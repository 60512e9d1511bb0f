/*
 * Judges a would-be serial path in two steps: stat classifies the file without opening it, and
 * only a character device is then opened briefly to ask whether it is a terminal.
 */
#include "SerialDeviceCheck.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString SerialPathProblem(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // EACCES from stat means search permission was refused on a directory along the path.
        switch (errno) {
        case EACCES:
            return PermissionDenied();
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("no such file");
        default:
            return QString::fromLocal8Bit(::strerror(errno));
        }
    }
    if (S_ISCHR(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("is a directory");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("is a FIFO");
    if (S_ISREG(info.st_mode))
        return QStringLiteral("is a regular file");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("is a socket");
    return NotSerialDevice();
}

bool OpensAsNonTerminal(const QString& path) {
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return !terminal;
}
