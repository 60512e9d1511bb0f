#include "PtyServer.h"

#include "CalibratorModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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
constexpr int kReadRetryMs = 250;
// Closing the master flushes whatever the client has not read yet, so a hang-up after
// a part-reply waits for the client to take it, within reason.
constexpr int kHangUpPollMs = 10;
constexpr int kHangUpMinMs = 20;
constexpr int kHangUpMaxMs = 1000;

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

bool parseBool(const QString& text, bool* out) {
    const QString v = text.trimmed().toLower();
    if (v.isEmpty() || v == u"1" || v == u"true" || v == u"on" || v == u"yes") {
        *out = true;
        return true;
    }
    if (v == u"0" || v == u"false" || v == u"off" || v == u"no") {
        *out = false;
        return true;
    }
    return false;
}

bool parseCount(const QString& text, int* out) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0)
        return false;
    *out = n;
    return true;
}

} // namespace

PtyServer::PtyServer(CalibratorModel* model, QObject* parent) : QObject(parent), m_model(model) {
    m_readRetryTimer.setSingleShot(true);
    m_readRetryTimer.setInterval(kReadRetryMs);
    connect(&m_readRetryTimer, &QTimer::timeout, this, &PtyServer::retryRead);

    m_delayTimer.setSingleShot(true);
    m_delayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_delayTimer, &QTimer::timeout, this, &PtyServer::onDelayElapsed);

    m_paceTimer.setTimerType(Qt::PreciseTimer);
    m_paceTimer.setInterval(kPaceTickMs);
    connect(&m_paceTimer, &QTimer::timeout, this, &PtyServer::pump);

    m_floodTimer.setInterval(kFloodIntervalMs);
    connect(&m_floodTimer, &QTimer::timeout, this, &PtyServer::floodTick);

    m_hangUpTimer.setInterval(kHangUpPollMs);
    connect(&m_hangUpTimer, &QTimer::timeout, this, &PtyServer::hangUpWhenDrained);
}

PtyServer::~PtyServer() {
    closeAll();
    removeLink();
}

bool PtyServer::start(const QString& requestedLink) {
    // A restart without a name keeps the link the tests and the utility already know.
    const QString linkPath = requestedLink.isEmpty() ? m_linkPath : requestedLink;
    hangUp();
    m_error.clear();

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0) {
        m_error = errnoText("posix_openpt");
        return false;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        m_error = errnoText("pty setup");
        ::close(master);
        return false;
    }
    // Raw before anything can be written: in cooked mode the line discipline echoes
    // our own output back to us as phantom commands, with CR turned into LF.
    termios tio{};
    if (::tcgetattr(master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
    }
    // Holding the slave open ourselves means the utility closing and reopening its
    // port never leaves the master without a slave, which would read as EIO/POLLHUP.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        m_error = errnoText("open slave");
        ::close(master);
        return false;
    }

    m_masterFd = master;
    m_slaveFd = slave;
    m_slavePath = QString::fromLocal8Bit(name);

    if (!linkPath.isEmpty()) {
        if (m_linkPath != linkPath)
            removeLink();
        const QByteArray link = QFile::encodeName(linkPath);
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        struct stat st {};
        if (::lstat(link.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                m_error = QStringLiteral("%1 exists and is not a symlink").arg(linkPath);
                closeAll();
                return false;
            }
            ::unlink(link.constData());
        }
        if (::symlink(name, link.constData()) != 0) {
            m_error = errnoText("symlink");
            closeAll();
            return false;
        }
        m_linkPath = linkPath;
    }

    m_readNotifier = new QSocketNotifier(m_masterFd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyServer::onReadable);
    m_writeNotifier = new QSocketNotifier(m_masterFd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        m_writeNotifier->setEnabled(false);
        pump();
    });
    return true;
}

bool PtyServer::setLogFile(const QString& path) {
    m_logFile.close();
    m_logFile.setFileName(path);
    return m_logFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

void PtyServer::setBaud(int baud) {
    m_baud = qMax(0, baud);
    resetPacing();
    pump();
}

void PtyServer::setFaults(const Faults& faults) {
    m_faults = faults;
    if (!m_faults.flood)
        stopFlood();
}

bool PtyServer::setFault(const QString& name, const QString& value) {
    const QString key = name.trimmed().toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    Faults f = m_faults;
    bool ok = false;
    if (key == u"silent")
        ok = parseBool(value, &f.silent);
    else if (key == u"garbage")
        ok = parseBool(value, &f.garbage);
    else if (key == u"flood")
        ok = parseBool(value, &f.flood);
    else if (key == u"split")
        ok = parseCount(value, &f.split);
    else if (key == u"splitdelayms" || key == u"splitdelay")
        ok = parseCount(value, &f.splitDelayMs);
    else if (key == u"crlf")
        ok = parseBool(value, &f.crlf);
    else if (key == u"slowms" || key == u"slow")
        ok = parseCount(value, &f.slowMs);
    else if (key == u"echo")
        ok = parseBool(value, &f.echo);
    else if (key == u"hangupmidreply")
        ok = parseBool(value, &f.hangupMidReply);
    if (ok)
        setFaults(f);
    return ok;
}

void PtyServer::hangUp() {
    const bool wasOpen = isOpen();
    stopFlood();
    m_delayTimer.stop();
    m_readRetryTimer.stop();
    m_hangUpTimer.stop();
    resetPacing();
    m_out.clear();
    m_delayServed = false;
    m_input.clear();
    m_lastWasCr = false;
    // The link goes with the line, as an unplugged adapter's device does: the freed terminal
    // number is soon handed to someone else, and the utility must not reopen onto that.
    // start() puts the link back.
    unlinkIfOurs();
    closeAll();
    if (wasOpen)
        emit hungUp();
}

void PtyServer::closeAll() {
    // hangUp() can run from inside a notifier's own activation, so the notifiers are
    // disabled at once and deleted later.
    for (QSocketNotifier* n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_masterFd >= 0)
        ::close(m_masterFd);
    if (m_slaveFd >= 0)
        ::close(m_slaveFd);
    m_masterFd = -1;
    m_slaveFd = -1;
}

void PtyServer::unlinkIfOurs() const {
    if (m_linkPath.isEmpty())
        return;
    // Only remove the link if it is still ours; another simulator may have taken the
    // name since.
    const QByteArray link = QFile::encodeName(m_linkPath);
    char target[256] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QString::fromLocal8Bit(target, n) == m_slavePath)
        ::unlink(link.constData());
}

void PtyServer::removeLink() {
    unlinkIfOurs();
    m_linkPath.clear();
}

void PtyServer::onReadable() {
    char buf[4096];
    // Bounded so a chatty client cannot starve the rest of the event loop.
    for (int round = 0; round < 16 && isOpen(); ++round) {
        const ssize_t n = ::read(m_masterFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // EIO or end of file: no slave is open. The notifier is level-triggered and
            // would fire without pause, so it rests and is tried again later.
            m_readNotifier->setEnabled(false);
            m_readRetryTimer.start();
            return;
        }
        for (ssize_t i = 0; i < n && isOpen(); ++i) {
            const char c = buf[i];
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
}

void PtyServer::retryRead() {
    if (m_readNotifier)
        m_readNotifier->setEnabled(true);
}

void PtyServer::processCommand(const QByteArray& command) {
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
    if (m_faults.silent || !isOpen() || m_hangUpTimer.isActive())
        return;
    if (!trimmed.isEmpty() && m_faults.echo) {
        Chunk echo;
        echo.data = command + lineEnd();
        queue(echo);
    }
    if (!reply.isEmpty())
        queueReply(reply);
    if (!trimmed.isEmpty() && m_faults.flood && isOpen()) {
        m_floodClock.start();
        m_floodTimer.start();
    }
}

void PtyServer::queueReply(QByteArray reply) {
    if (m_faults.garbage)
        reply = garbageBytes();
    else if (m_faults.crlf)
        reply.replace("\r", "\r\n");

    bool hangAfter = false;
    if (m_faults.hangupMidReply) {
        m_faults.hangupMidReply = false;
        reply.truncate(reply.size() / 2);
        hangAfter = true;
    }

    const qsizetype piece = m_faults.split > 0 ? m_faults.split : qMax<qsizetype>(1, reply.size());
    QList<Chunk> chunks;
    int delay = m_faults.slowMs;
    for (qsizetype at = 0; at < reply.size(); at += piece) {
        Chunk c;
        c.data = reply.mid(at, piece);
        c.delayMs = delay;
        chunks.append(c);
        delay = m_faults.splitDelayMs;
    }
    if (chunks.isEmpty()) {
        Chunk c;
        c.delayMs = m_faults.slowMs;
        chunks.append(c);
    }
    chunks.last().hangUpAfter = hangAfter;
    for (const Chunk& c : chunks)
        m_out.enqueue(c);
    pump();
}

void PtyServer::queue(Chunk chunk) {
    m_out.enqueue(std::move(chunk));
    pump();
}

void PtyServer::pump() {
    while (isOpen() && !m_out.isEmpty()) {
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
            const ssize_t w = ::write(m_masterFd, c.data.constData() + c.written, size_t(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                qWarning("k500sim: write to pty failed: %s", strerror(errno));
                m_out.clear();
                m_delayServed = false;
                break;
            }
            if (w > 0) {
                c.written += w;
                m_pacedBytes += w;
            }
            if (w < n) {
                // The reader is behind; wait for room instead of polling, and do not
                // let the pacing budget pile up meanwhile.
                resetPacing();
                m_writeNotifier->setEnabled(true);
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

void PtyServer::beginHangUp() {
    stopFlood();
    m_out.clear();
    m_delayServed = false;
    resetPacing();
    m_hangUpClock.start();
    m_hangUpTimer.start();
}

void PtyServer::hangUpWhenDrained() {
    int unread = 0;
    if (::ioctl(m_slaveFd, TIOCINQ, &unread) != 0)
        unread = 0;
    const qint64 waited = m_hangUpClock.elapsed();
    if ((waited >= kHangUpMinMs && unread == 0) || waited >= kHangUpMaxMs)
        hangUp();
}

void PtyServer::onDelayElapsed() {
    m_delayServed = true;
    pump();
}

qint64 PtyServer::pacingBudget() {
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

void PtyServer::resetPacing() {
    m_paceTimer.stop();
    m_paceClock.invalidate();
    m_pacedBytes = 0;
}

void PtyServer::floodTick() {
    if (!isOpen() || m_floodClock.elapsed() >= kFloodDurationMs) {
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

void PtyServer::stopFlood() {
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

QByteArray PtyServer::garbageBytes() {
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

QByteArray PtyServer::lineEnd() const {
    return m_faults.crlf ? "\r\n" : "\r";
}

} // namespace k500sim
