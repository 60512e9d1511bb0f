#include "IDVM.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "Reply.h"
#include "Transport.h"

#include <QElapsedTimer>

#include <QScopedValueRollback>
#include <QTimer>

namespace {
const QString kBusy = QStringLiteral("BUSY");
// The identity is waited for as long as an identity query is: a reply that was only late
// comes before it, and a calibrator that has fallen silent costs no more than that.
constexpr short kResyncSeconds = 2;
const QString kIdentityQuery = QStringLiteral("*IDN?");
} // namespace

QString LinkContext::exchange(Transport& transport, const QString& command, bool WaitForAck,
                              short timeout, short PacketEndCondition,
                              const std::function<bool(const QString&)>& isIdentity) {
    if (shuttingDown() && !m_sendingExitCode)
        return {};
    if (m_exchanging) {
        if (m_trace.active())
            m_trace.record({QDateTime::currentDateTime(), transport.traceName(),
                            TraceEntry::Direction::NotSent, command, 0, kBusy});
        if (busyRefused)
            busyRefused(command);
        return kBusy;
    }
    QString reply;
    {
        const QScopedValueRollback<bool> exchanging(m_exchanging, true);
        // An identity query needs no resynchronising: a late line is no identity.
        if (m_outOfStep == &transport && !m_sendingExitCode && command != kIdentityQuery &&
            resynchronise(transport, isIdentity))
            m_outOfStep = nullptr;
        noteAccessMode(command);
        partialReply.clear();
        reply = m_trace.active()
                    ? tracedExchange(transport, command, WaitForAck, timeout, PacketEndCondition)
                    : transport.exchange(command, WaitForAck, timeout, PacketEndCondition);
    }
    if (reply == QLatin1String("TIMEOUT") && transport.canReadLine()) {
        m_outOfStep = &transport;
    }
    if (!m_pending.empty())
        QTimer::singleShot(0, &m_timerAnchor, [this] { runPendingWork(); });
    return reply;
}

bool LinkContext::resynchronise(Transport& transport,
                                const std::function<bool(const QString&)>& isIdentity) {
    if (!isIdentity)
        return true;
    const QString link = transport.traceName();
    const QString& query = kIdentityQuery;
    if (m_trace.active())
        m_trace.record({QDateTime::currentDateTime(), link, TraceEntry::Direction::Sent, query, -1,
                        QStringLiteral("resynchronising")});
    QElapsedTimer took;
    took.start();
    // Sent the way any command is, after the waiting input has been thrown away.
    transport.exchange(query, false, kResyncSeconds, 0);
    QString dropped;
    bool inStep = false;
    while (!inStep && took.elapsed() < kResyncSeconds * 1000 && !shuttingDown()) {
        const QString line = transport.readLine(kResyncSeconds);
        if (line.isEmpty())
            break;
        inStep = isIdentity(line);
        if (!inStep)
            dropped += line + QLatin1Char('\r');
    }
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
    if (!m_exchanging) {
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
    m_interruptedByShutdown = m_exchanging || LinkWaitsInProgress() > 0;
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
