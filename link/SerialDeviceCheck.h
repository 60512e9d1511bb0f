#pragma once

#include <QString>

// Why a path cannot be a serial port, found with stat() alone, so that nothing is opened that
// could block or that is no device at all: "no such file", "is a directory", "is a FIFO",
// "is a regular file", "is a socket", "permission denied" (a folder on the way shuts this
// user out). Empty for a character device, which only opening it can judge.
QString SerialPathProblem(const QString& path);

// Whether the character device at path opens but is no terminal (/dev/null, /dev/zero...).
// It is opened without waiting, so nothing behind it can hold the caller up, and closed at
// once. A device that does not open is not judged: false.
bool OpensAsNonTerminal(const QString& path);

// The reason of a path that this user may not reach.
inline QString PermissionDenied() {
    return QStringLiteral("permission denied");
}

// The reason a character device that is no terminal gives the search: "/dev/null" and the
// like open, but carry no serial line.
inline QString NotSerialDevice() {
    return QStringLiteral("not a serial device");
}

// The reason a port whose device opened gives when nothing answered it.
inline QString DidNotAnswer() {
    return QStringLiteral("did not answer");
}
