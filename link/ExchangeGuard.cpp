#include "IDVM.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "Reply.h"
#include "Transport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <QScopedValueRollback>
#include <QTimer>

namespace {
const QString kBusy = QStringLiteral("BUSY");
const QString kTimeout = QStringLiteral("TIMEOUT");
// The identity is waited for at least as long as an identity query is.
constexpr int kResyncFloorMs = 2000;
const QString kIdentityQuery = QStringLiteral("*IDN?");
} // namespace

QString LinkContext::exchange(Transport& transport, const QString& command, bool WaitForAck,
                              short timeout, short PacketEndCondition,
                              const std::function<bool(const QString&)>& isIdentity) {
    if (shuttingDown() && !m_sendingExitCode)
        return {};
    // An exchange while another is awaited, or from a handler that runs inside a wait or a
    // message box of the operation that holds the link, would come between that operation's
    // commands.
    if ((m_exchanging || nestedInOperation()) && !m_sendingExitCode) {
        if (m_trace.active())
            m_trace.record({QDateTime::currentDateTime(), transport.traceName(),
                            TraceEntry::Direction::NotSent, command, 0, kBusy});
        if (busyRefused)
            busyRefused(command);
        return kBusy;
    }
    QString reply;
    bool sent = false;
    {
        const QScopedValueRollback<bool> exchanging(m_exchanging, true);
        if (!inStep(transport, isIdentity)) {
            // Sent now, its reply could be anyone's: it counts as unanswered.
            if (m_trace.active())
                m_trace.record({QDateTime::currentDateTime(), transport.traceName(),
                                TraceEntry::Direction::NotSent, command, 0,
                                QStringLiteral("not sent: the link is out of step")});
            partialReply.clear();
            reply = kTimeout;
        } else {
            sent = true;
            noteAccessMode(command);
            partialReply.clear();
            reply =
                m_trace.active()
                    ? tracedExchange(transport, command, WaitForAck, timeout, PacketEndCondition)
                    : transport.exchange(command, WaitForAck, timeout, PacketEndCondition);
        }
    }
    // A link that can be put back in step is, before its next command; one that cannot (a
    // test's double, work run as an exchange) goes on as it is.
    if (sent && transport.timedOut(reply) && !shuttingDown() &&
        (transport.canReadLine() || transport.clearsDevice())) {
        m_outOfStepLink = transport.traceName();
        m_outOfStepMs = qMax(0, int(timeout)) * 1000;
    }
    // Whether sent or not, the reads that waited for this exchange run after it.
    if (!m_pending.empty())
        QTimer::singleShot(0, &m_timerAnchor, [this] { runPendingWork(); });
    return reply;
}

bool LinkContext::inStep(Transport& transport,
                         const std::function<bool(const QString&)>& isIdentity) {
    // Out of step is the device the late reply may come from, whichever transport talks to it
    // now: a search's probe that timed out may be gone, and the driver's own transport be the
    // next to reach that device. A transport that cannot be put back in step goes on as it is.
    if (m_outOfStepLink != transport.traceName() || m_sendingExitCode ||
        !(transport.canReadLine() || transport.clearsDevice()))
        return true;
    if (!resynchronise(transport, isIdentity))
        return false;
    m_outOfStepLink.clear();
    return true;
}

bool LinkContext::resynchronise(Transport& transport,
                                const std::function<bool(const QString&)>& isIdentity) {
    const QString link = transport.traceName();
    if (m_trace.active())
        m_trace.record({QDateTime::currentDateTime(), link, TraceEntry::Direction::Sent,
                        transport.canReadLine() ? kIdentityQuery : QStringLiteral("device clear"),
                        -1, QStringLiteral("resynchronising")});
    QElapsedTimer took;
    took.start();
    QString dropped;
    bool inStep = false;
    if (!transport.canReadLine()) {
        inStep = transport.clearDevice();
    } else if (!isIdentity) {
        inStep = true;
    } else if (transport.beginResync(kIdentityQuery)) {
        // The late reply may take as long as its command was allowed; the identity comes after
        // it, and then nothing more may come for a line's time, or what came was a late
        // identity with the answer still on its way.
        QDeadlineTimer deadline(qMax(m_outOfStepMs, kResyncFloorMs), Qt::PreciseTimer);
        bool identified = false;
        while (!deadline.hasExpired() && !shuttingDown()) {
            const int waitMs = identified ? transport.lineQuietMs()
                                          : int(qMax<qint64>(1, deadline.remainingTime()));
            const QString line = transport.readLine(waitMs);
            if (line.isEmpty()) {
                inStep = identified;
                break;
            }
            dropped += line + QLatin1Char('\r');
            identified = identified || isIdentity(line);
        }
        transport.endResync();
    }
    // The late reply was waited for as long as it could take; the tries after this one wait
    // only as long as an identity query.
    if (!inStep)
        m_outOfStepMs = 0;
    if (m_trace.active())
        m_trace.record(
            {QDateTime::currentDateTime(), link, TraceEntry::Direction::Dropped, dropped,
             took.elapsed(),
             inStep ? QStringLiteral("resynchronised") : QStringLiteral("not resynchronised")});
    return inStep;
}

QString LinkContext::tracedExchange(Transport& transport, const QString& command, bool WaitForAck,
                                    short timeout, short PacketEndCondition) {
    const QString link = transport.traceName();
    QElapsedTimer took;
    took.start();
    m_trace.record(
        {QDateTime::currentDateTime(), link, TraceEntry::Direction::Sent, command, -1, {}});
    const QString reply = transport.exchange(command, WaitForAck, timeout, PacketEndCondition);
    // A time-out shows what did arrive before it.
    const QString text = reply == QLatin1String("TIMEOUT") ? partialReply : reply;
    m_trace.record({QDateTime::currentDateTime(), link, TraceEntry::Direction::Received, text,
                    took.elapsed(), TraceOutcome(reply, WaitForAck)});
    return reply;
}

void LinkContext::noteAccessMode(const QString& command) {
    // Counted as entered when the code goes out: an answer that never arrived may still have
    // been acted on.
    if (command == kSetupPasswordCommand || command == kCalibrationPasswordCommand)
        m_accessModeOpen = true;
    else if (command == kExitPasswordCommand || command == QLatin1String("SYSTEM:REBOOT"))
        m_accessModeOpen = false;
}

void LinkContext::whenFree(QObject* owner, std::function<void()> work) {
    if (!owner || shuttingDown())
        return;
    std::erase_if(m_pending,
                  [owner](const PendingWork& p) { return !p.owner || p.owner == owner; });
    if (!m_exchanging && !operationHeld()) {
        work();
        return;
    }
    m_pending.push_back({owner, std::move(work)});
}

void LinkContext::runPendingWork() {
    std::vector<PendingWork> due;
    due.swap(m_pending);
    for (PendingWork& p : due)
        if (p.owner)
            whenFree(p.owner, std::move(p.work));
}

void LinkContext::beginShutdown() {
    if (shuttingDown())
        return;
    m_interruptedByShutdown = m_exchanging || operationHeld() || LinkWaitsInProgress() > 0;
    m_pending.clear();
    BeginLinkShutdown();
}

bool LinkContext::shuttingDown() const {
    return LinkShuttingDown();
}

void LinkContext::finishShutdown(IDVM* driver) {
    // An operation cut short may have left the calibrator in a protected mode; one that the
    // technician entered by hand and left idle is left as it is.
    if (!driver || !m_interruptedByShutdown || !m_accessModeOpen || m_exchanging)
        return;
    m_sendingExitCode = true;
    driver->SendString(kExitPasswordCommand, false, 1, 1);
    m_sendingExitCode = false;
}
