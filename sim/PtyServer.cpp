#include "PtyServer.h"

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

constexpr int kReadRetryMs = 250;

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

PtyServer::PtyServer(CalibratorModel* model, QObject* parent) : QObject(parent), m_shaper(model) {
    m_readRetryTimer.setSingleShot(true);
    m_readRetryTimer.setInterval(kReadRetryMs);
    connect(&m_readRetryTimer, &QTimer::timeout, this, &PtyServer::retryRead);
    connect(&m_shaper, &LineShaper::commandReceived, this, &PtyServer::commandReceived);
}

PtyServer::~PtyServer() {
    m_shaper.detach();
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
        m_shaper.resume();
    });
    m_shaper.attach({
        .write = [this](QByteArrayView data) { return writeMaster(data); },
        .unread = [this] { return unreadBySlave(); },
        .hangUp = [this] { hangUp(); },
    });
    return true;
}

void PtyServer::hangUp() {
    const bool wasOpen = isOpen();
    m_shaper.detach();
    m_readRetryTimer.stop();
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
        m_shaper.receive(QByteArrayView(buf, n));
    }
}

void PtyServer::retryRead() {
    if (m_readNotifier)
        m_readNotifier->setEnabled(true);
}

qint64 PtyServer::writeMaster(QByteArrayView data) {
    ssize_t w;
    do {
        w = ::write(m_masterFd, data.data(), size_t(data.size()));
    } while (w < 0 && errno == EINTR);
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        qWarning("k500sim: write to pty failed: %s", strerror(errno));
        return -1;
    }
    const qint64 taken = qMax<ssize_t>(w, 0);
    // The reader is behind: wait for room instead of polling.
    if (taken < data.size())
        m_writeNotifier->setEnabled(true);
    return taken;
}

qint64 PtyServer::unreadBySlave() const {
    // Closing the master flushes whatever the client has not read yet.
    int unread = 0;
    if (::ioctl(m_slaveFd, TIOCINQ, &unread) != 0)
        unread = 0;
    return unread;
}

} // namespace k500sim
