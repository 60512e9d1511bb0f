#pragma once

#include <QByteArray>
#include <QString>

// Takes the first whole line out of bytes received and not yet read: up to its CR, without the
// CR and any LF. Empty lines are passed over; a null text when no whole line is waiting.
inline QString TakeLine(QByteArray& pending) {
    for (;;) {
        const qsizetype end = pending.indexOf('\r');
        if (end < 0)
            return {};
        QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        line.replace('\n', QByteArray());
        if (!line.isEmpty())
            return QString::fromLatin1(line); // 8-bit characters, every byte kept
    }
}
