#include "SerialLink.h"

#include "LinkContext.h"
#include "LinkWait.h"
#include "SerialPortObject.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <cmath>

namespace {

// A reply line is a few hundred characters at most; a stream this long without a line end
// is noise, and holding on to it would only grow without bound.
constexpr qsizetype kMaxPendingLine = 64 * 1024;

// Time of day in whole seconds, rounded, from a clock that never jumps (not at midnight,
// not when the wall clock is set).
qint64 wholeSecondsNow() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::llround(double(clock.elapsed()) / 1000.0);
}

QString fromWire(const QByteArray& bytes) {
    return QString::fromLatin1(bytes); // 8-bit characters, every byte kept
}

void takeWaiting(LinkContext& links, SerialPortObject* port) {
    links.serialBuffer += port->Input();
    if (links.serialBuffer.size() > kMaxPendingLine && !links.serialBuffer.contains('\r'))
        links.serialBuffer.clear();
}

} // namespace

QString SerialReadLine(LinkContext& links, SerialPortObject* port, short wait) {
    // The budget of wait x 20 polls of 50 ms, as one deadline: the wait wakes the moment
    // data arrives instead of at the next poll.
    return SerialReadLineWithin(links, port, qMax(0, int(wait)) * 1000);
}

QString SerialReadLineWithin(LinkContext& links, SerialPortObject* port, int ms) {
    QDeadlineTimer deadline(qMax(0, ms), Qt::PreciseTimer);
    QPointer<SerialPortObject> guard(port);
    while (guard && !links.serialBuffer.contains('\r')) {
        takeWaiting(links, guard);
        if (links.serialBuffer.contains('\r') || !guard->PortOpen() || deadline.hasExpired())
            break;
        // Wakes on data, on the port failing and on shutdown, whichever comes first.
        LinkWaitFor(int(deadline.remainingTime()), guard.data(), &SerialPortObject::readyRead,
                    &SerialPortObject::failed);
        if (guard)
            takeWaiting(links, guard);
        if (links.LinkAbort || LinkShuttingDown())
            return {};
    }
    const qsizetype cr = links.serialBuffer.indexOf('\r');
    if (cr < 0)
        return {};
    QByteArray line = links.serialBuffer.left(cr + 1);
    links.serialBuffer.remove(0, cr + 1);
    qsizetype lead = 0;
    while (lead < line.size() && line[lead] == ' ')
        ++lead;
    line.remove(0, lead);
    line.replace('\r', QByteArray()).replace('\n', QByteArray());
    return fromWire(line);
}

QString SerialTransact(LinkContext& links, SerialPortObject* port, const QString& command,
                       bool WaitForAck, short timeout, short PacketEndCondition) {
    QPointer<SerialPortObject> guard(port);
    if (!guard)
        return {};
    if (!guard->PortOpen()) {
        // A freshly opened line gets a lone CR to clear whatever the instrument had half read.
        if (guard->setPortOpen(true))
            guard->Output("\r");
        LinkSleep(200);
        if (!guard)
            return {};
    }
    if (!guard->PortOpen())
        return {};

    LinkSleep(links.pacingMs());
    if (!guard || !guard->PortOpen())
        return {};
    guard->discardInput();
    links.serialBuffer.clear();
    links.LinkAbort = false;

    if (!guard->Output(command.toLatin1() + '\r'))
        return {};
    links.markSent();
    if (!WaitForAck)
        return {};

    QString reply;
    qint64 start = wholeSecondsNow();
    for (;;) {
        if (wholeSecondsNow() >= start + timeout) {
            links.partialReply = reply + fromWire(links.serialBuffer);
            return QStringLiteral("TIMEOUT");
        }
        const QString line = SerialReadLine(links, guard, 2);
        if (!guard || !guard->PortOpen() || LinkShuttingDown()) {
            links.partialReply = reply + fromWire(links.serialBuffer);
            return {}; // the port failed under us, or the program is ending
        }
        links.notifyReceiveProgress(reply);
        if (line.contains(QLatin1Char('*'))) {
            reply += line + QLatin1Char('\r');
            return reply;
        }
        if (line.isEmpty())
            continue;
        start = wholeSecondsNow();
        reply += line + QLatin1Char('\r');
        if (PacketEndCondition == 0)
            return reply;
    }
}
