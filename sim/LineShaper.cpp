#include "LineShaper.h"

#include <utility>

#include "CalibratorModel.h"

namespace k500sim {

namespace {

// A terminal-less instrument has a finite input buffer; a line longer than this is
// noise and is thrown away rather than grown without bound.
constexpr qsizetype kMaxLine = 64 * 1024;
constexpr int kGarbageSize = 200;
constexpr int kFloodChunk = 1024;
constexpr int kFloodIntervalMs = 5;
constexpr int kFloodDurationMs = 3000;
// Flood data not yet taken by the reader stays under this, so a client that stops
// reading does not make the simulator hoard memory.
constexpr qsizetype kFloodBacklog = 64 * 1024;
constexpr int kPaceTickMs = 5;
// Dropping a line can throw away whatever the client has not read yet, so a hang-up
// after a part-reply waits for the client to take it, within reason.
constexpr int kHangUpPollMs = 10;
constexpr int kHangUpMinMs = 20;
constexpr int kHangUpMaxMs = 1000;

} // namespace

LineShaper::LineShaper(CalibratorModel* model, QObject* parent) : QObject(parent), m_model(model) {
    m_delayTimer.setSingleShot(true);
    m_delayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_delayTimer, &QTimer::timeout, this, &LineShaper::onDelayElapsed);

    m_paceTimer.setTimerType(Qt::PreciseTimer);
    m_paceTimer.setInterval(kPaceTickMs);
    connect(&m_paceTimer, &QTimer::timeout, this, &LineShaper::pump);

    m_floodTimer.setInterval(kFloodIntervalMs);
    connect(&m_floodTimer, &QTimer::timeout, this, &LineShaper::floodTick);

    m_hangUpTimer.setInterval(kHangUpPollMs);
    connect(&m_hangUpTimer, &QTimer::timeout, this, &LineShaper::hangUpWhenDrained);
}

void LineShaper::attach(LineSink sink) {
    detach();
    m_sink = std::move(sink);
    m_attached = true;
}

void LineShaper::detach() {
    m_attached = false;
    m_sink = {};
    stopFlood();
    m_delayTimer.stop();
    m_hangUpTimer.stop();
    resetPacing();
    m_out.clear();
    m_delayServed = false;
    m_input.clear();
    m_lastWasCr = false;
}

bool LineShaper::setLogFile(const QString& path) {
    m_logFile.close();
    m_logFile.setFileName(path);
    return m_logFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

void LineShaper::setBaud(int baud) {
    m_baud = qMax(0, baud);
    resetPacing();
    pump();
}

void LineShaper::setFaults(const Faults& faults) {
    m_faults = faults;
    if (!m_faults.flood)
        stopFlood();
}

bool LineShaper::setFault(const QString& name, const QString& value) {
    Faults f = m_faults;
    if (!f.set(name, value))
        return false;
    setFaults(f);
    return true;
}

void LineShaper::receive(QByteArrayView bytes) {
    // Each command can end the line (a hang-up from a commandReceived slot), and what
    // follows it then belongs to no one.
    for (qsizetype i = 0; i < bytes.size() && m_attached; ++i) {
        const char c = bytes[i];
        if (c == '\n' && m_lastWasCr) {
            m_lastWasCr = false;
            continue;
        }
        m_lastWasCr = (c == '\r');
        if (c == '\r' || c == '\n') {
            const QByteArray command = m_input;
            m_input.clear();
            processCommand(command);
        } else if (m_input.size() < kMaxLine) {
            m_input += c;
        } else {
            m_input.clear();
        }
    }
}

void LineShaper::processCommand(const QByteArray& command) {
    const QByteArray trimmed = command.trimmed();
    if (!trimmed.isEmpty()) {
        stopFlood();
        const QString text = QString::fromLatin1(trimmed);
        m_commandLog.append(text);
        if (m_logFile.isOpen()) {
            m_logFile.write(trimmed + '\n');
            m_logFile.flush();
        }
    }
    // Empty lines too: the utility's lone CR on opening a port is part of what it sends.
    emit commandReceived(QString::fromLatin1(trimmed));
    const QByteArray reply = m_model->handle(command);
    if (m_faults.silent || !m_attached || m_hangUpTimer.isActive())
        return;
    if (!trimmed.isEmpty() && m_faults.echo) {
        Chunk echo;
        echo.data = command + lineEnd();
        queue(echo);
    }
    if (!reply.isEmpty())
        queueReply(reply);
    if (!trimmed.isEmpty() && m_faults.flood && m_attached) {
        m_floodClock.start();
        m_floodTimer.start();
    }
}

void LineShaper::queueReply(QByteArray reply) {
    if (m_faults.garbage)
        reply = garbageBytes();
    else if (m_faults.crlf)
        reply.replace("\r", "\r\n");
    // The rest of a cut reply never comes; the line stays up.
    if (m_faults.cutAt > 0 && reply.size() > m_faults.cutAt)
        reply.truncate(m_faults.cutAt);

    bool hangAfter = false;
    if (m_faults.hangupMidReply) {
        m_faults.hangupMidReply = false;
        reply.truncate(reply.size() / 2);
        hangAfter = true;
    }

    const qsizetype piece = m_faults.split > 0 ? m_faults.split : qMax<qsizetype>(1, reply.size());
    QList<Chunk> chunks;
    int delay = m_faults.slowMs + std::exchange(m_faults.lateOnceMs, 0);
    const int firstDelay = delay;
    for (qsizetype at = 0; at < reply.size(); at += piece) {
        Chunk c;
        c.data = reply.mid(at, piece);
        c.delayMs = delay;
        chunks.append(c);
        delay = m_faults.splitDelayMs;
    }
    if (chunks.isEmpty()) {
        Chunk c;
        c.delayMs = firstDelay;
        chunks.append(c);
    }
    chunks.last().hangUpAfter = hangAfter;
    for (const Chunk& c : chunks)
        m_out.enqueue(c);
    pump();
}

void LineShaper::queue(Chunk chunk) {
    m_out.enqueue(std::move(chunk));
    pump();
}

void LineShaper::pump() {
    while (m_attached && !m_out.isEmpty()) {
        Chunk& c = m_out.head();
        if (c.delayMs > 0 && !m_delayServed) {
            if (!m_delayTimer.isActive()) {
                resetPacing();
                m_delayTimer.start(c.delayMs);
            }
            return;
        }
        const qint64 left = c.data.size() - c.written;
        if (left > 0) {
            qint64 n = left;
            if (m_baud > 0) {
                n = qMin(left, pacingBudget());
                if (n <= 0)
                    return; // the pace timer calls back
            }
            const qint64 w = m_sink.write(QByteArrayView(c.data).sliced(c.written, n));
            if (w < 0) {
                m_out.clear();
                m_delayServed = false;
                break;
            }
            c.written += w;
            m_pacedBytes += w;
            if (w < n) {
                // The reader is behind; the sink calls resume() when there is room, and
                // the pacing budget must not pile up meanwhile.
                resetPacing();
                return;
            }
            if (c.written < c.data.size())
                continue;
        }
        const bool hangAfter = c.hangUpAfter;
        m_out.dequeue();
        m_delayServed = false;
        if (hangAfter) {
            beginHangUp();
            return;
        }
    }
    // Nothing left to send: the next reply starts a fresh budget.
    resetPacing();
}

void LineShaper::beginHangUp() {
    stopFlood();
    m_out.clear();
    m_delayServed = false;
    resetPacing();
    m_hangUpClock.start();
    m_hangUpTimer.start();
}

void LineShaper::hangUpWhenDrained() {
    const qint64 unread = m_sink.unread ? m_sink.unread() : 0;
    const qint64 waited = m_hangUpClock.elapsed();
    if ((waited < kHangUpMinMs || unread > 0) && waited < kHangUpMaxMs)
        return;
    // Let go first: the transport's hang-up may well call detach() itself.
    const std::function<void()> hangUp = m_sink.hangUp;
    detach();
    if (hangUp)
        hangUp();
}

void LineShaper::onDelayElapsed() {
    m_delayServed = true;
    pump();
}

qint64 LineShaper::pacingBudget() {
    if (!m_paceClock.isValid()) {
        m_paceClock.start();
        m_pacedBytes = 0;
    }
    if (!m_paceTimer.isActive())
        m_paceTimer.start();
    // Counted from when pacing began, not per tick, so timer jitter does not drift the
    // rate over a long reply.
    const qint64 allowed = m_paceClock.nsecsElapsed() * m_baud / 10'000'000'000LL;
    return allowed - m_pacedBytes;
}

void LineShaper::resetPacing() {
    m_paceTimer.stop();
    m_paceClock.invalidate();
    m_pacedBytes = 0;
}

void LineShaper::floodTick() {
    if (!m_attached || m_floodClock.elapsed() >= kFloodDurationMs) {
        stopFlood();
        return;
    }
    qsizetype backlog = 0;
    for (const Chunk& c : std::as_const(m_out)) {
        if (c.flood)
            backlog += c.data.size() - c.written;
    }
    if (backlog >= kFloodBacklog)
        return;
    static const QByteArray pattern = "FLOOD 0123456789 abcdefghijklmnopqrstuvwxyz ";
    Chunk c;
    c.flood = true;
    c.data.reserve(kFloodChunk);
    while (c.data.size() < kFloodChunk)
        c.data += pattern;
    c.data.truncate(kFloodChunk);
    queue(c);
}

void LineShaper::stopFlood() {
    m_floodTimer.stop();
    // Flood bytes nobody has seen yet are dropped so the next reply is not stuck
    // behind them; a chunk already part-written is finished.
    for (qsizetype i = m_out.size() - 1; i >= 0; --i) {
        if (m_out.at(i).flood && m_out.at(i).written == 0) {
            if (i == 0)
                m_delayServed = false;
            m_out.removeAt(i);
        }
    }
}

QByteArray LineShaper::garbageBytes() {
    QByteArray noise(kGarbageSize, '\0');
    for (char& b : noise) {
        auto v = static_cast<unsigned char>(m_noise() & 0xFF);
        if (v == '\r' || v == '\n' || v == '*')
            v ^= 0x40;
        b = static_cast<char>(v);
    }
    // A receiver must cope with both; do not leave it to chance that they appear.
    noise[17] = '\0';
    noise[101] = static_cast<char>(0xA5);
    return noise;
}

QByteArray LineShaper::lineEnd() const {
    return m_faults.crlf ? "\r\n" : "\r";
}

} // namespace k500sim
