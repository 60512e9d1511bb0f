#include "SysfsFtdiLibrary.h"

#include "LinkWait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// An open device: its tty, and the notifiers that wake a wait on it.
class FtdiPort : public QObject {
    Q_OBJECT
public:
    FtdiPort(int fd, QObject* owner) : QObject(owner), m_fd(fd) {}
    ~FtdiPort() override { close(); }

    int fd() const { return m_fd; }
    quint32 readTimeout = 0;
    quint32 writeTimeout = 0;

    // Changes the tty's settings; false when the tty refused.
    template <typename Change> bool setTermios(Change change) {
        termios tio{};
        if (::tcgetattr(m_fd, &tio) != 0)
            return false;
        change(tio);
        return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    // Whether the tty has hung up: the device was unplugged (or, for a pseudo-terminal, its
    // far end closed).
    bool hungUp() const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    // Waits up to ms for the tty to become readable (or writable), to hang up, to be closed,
    // or for the program to shut down. The port may be gone afterwards.
    void wait(QSocketNotifier::Type type, int ms) {
        QSocketNotifier notifier(m_fd, type);
        m_waiting = &notifier;
        connect(&notifier, &QSocketNotifier::activated, this, &FtdiPort::woken);
        LinkWaitFor(ms, this, &FtdiPort::woken, &FtdiPort::closed);
    }

    void close() {
        if (m_fd < 0)
            return;
        if (m_waiting)
            m_waiting->setEnabled(false); // its descriptor is about to go
        ::ioctl(m_fd, TIOCNXCL);          // the tty may outlive this descriptor
        ::close(m_fd);                    // lets go of the lock too
        m_fd = -1;
        emit closed();
    }

signals:
    void woken();
    void closed();

private:
    int m_fd;
    QPointer<QSocketNotifier> m_waiting;
};

namespace {

speed_t speedOf(quint32 baud) {
    switch (baud) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

constexpr quint8 kBits7 = 7;
constexpr quint8 kStopBits2 = 2;
constexpr quint8 kParityOdd = 1;
constexpr quint8 kParityEven = 2;
constexpr quint16 kFlowRtsCts = 0x0100;
constexpr quint16 kFlowXonXoff = 0x0400;

QDeadlineTimer deadlineOf(quint32 timeoutMs) {
    // D2XX: 0 is no time-out at all.
    return timeoutMs == 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                          : QDeadlineTimer(qint64(timeoutMs), Qt::PreciseTimer);
}

int remainingMs(const QDeadlineTimer& deadline) {
    const qint64 left = deadline.remainingTime();
    return left < 0 || left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                              : int(left);
}

// Moves size bytes to or from the tty, waiting for it up to the port's time-out for that
// direction. What moved by the time-out is returned with success, as D2XX does.
FT_STATUS transfer(QPointer<FtdiPort> p, QSocketNotifier::Type direction, char* data, quint32 size,
                   quint32* done) {
    if (!p)
        return FT_INVALID_HANDLE;
    if (!done)
        return FT_INVALID_PARAMETER;
    *done = 0;
    const bool reading = direction == QSocketNotifier::Read;
    const QDeadlineTimer deadline = deadlineOf(reading ? p->readTimeout : p->writeTimeout);
    while (*done < size) {
        const ssize_t n = reading ? ::read(p->fd(), data + *done, size - *done)
                                  : ::write(p->fd(), data + *done, size - *done);
        if (n > 0) {
            *done += quint32(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing to read (or no room to write) shows as EAGAIN, or as 0 bytes read; a tty
        // that has hung up reads 0 bytes too.
        if ((n < 0 && errno != EAGAIN) || (n == 0 && p->hungUp()))
            return p->hungUp() ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
        if (deadline.hasExpired() || LinkShuttingDown())
            return FT_OK;
        p->wait(direction, remainingMs(deadline));
        if (!p || p->fd() < 0)
            return FT_INVALID_HANDLE;
    }
    return FT_OK;
}

} // namespace

SysfsFtdiLibrary::SysfsFtdiLibrary(FtdiRoots roots) : m_roots(std::move(roots)) {}

SysfsFtdiLibrary::~SysfsFtdiLibrary() = default; // m_portOwner takes every port with it

FtdiPort* SysfsFtdiLibrary::port(FT_HANDLE handle) const {
    const QPointer<FtdiPort> p = m_ports.value(handle);
    return p && p->fd() >= 0 ? p.data() : nullptr;
}

FT_STATUS SysfsFtdiLibrary::FT_ListDevices(quint32* numDevs, quint32 flags) {
    if (!numDevs || flags != FT_LIST_NUMBER_ONLY)
        return FT_INVALID_PARAMETER;
    *numDevs = quint32(ListFtdiNodes(m_roots).size());
    return FT_OK;
}

FT_STATUS SysfsFtdiLibrary::FT_ListDevices(quint32 index, QByteArray& text, quint32 flags) {
    if ((flags & FT_LIST_BY_INDEX) == 0)
        return FT_INVALID_PARAMETER;
    const QList<FtdiNode> nodes = ListFtdiNodes(m_roots);
    if (index >= quint32(nodes.size()))
        return FT_DEVICE_NOT_FOUND;
    switch (flags & ~FT_LIST_BY_INDEX) {
    case FT_OPEN_BY_DESCRIPTION:
        text = nodes[index].description;
        return FT_OK;
    case FT_OPEN_BY_SERIAL_NUMBER:
        text = nodes[index].serialNumber;
        return FT_OK;
    default:
        return FT_INVALID_PARAMETER;
    }
}

FT_STATUS SysfsFtdiLibrary::FT_OpenEx(const QByteArray& arg, quint32 flags, FT_HANDLE* handle) {
    m_lastOpenFailure = {};
    if (!handle || (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION))
        return FT_INVALID_PARAMETER;
    *handle = 0;
    QString node;
    for (const FtdiNode& n : ListFtdiNodes(m_roots)) {
        const QByteArray& key = flags == FT_OPEN_BY_SERIAL_NUMBER ? n.serialNumber : n.description;
        if (!arg.isEmpty() && UpToNul(key) == arg) {
            node = n.node;
            break;
        }
    }
    if (node.isEmpty())
        return FT_DEVICE_NOT_FOUND;

    const int fd =
        ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const auto fail = [&](int error) {
        m_lastOpenFailure = {error, node};
        if (fd >= 0)
            ::close(fd);
        return FT_DEVICE_NOT_OPENED;
    };
    if (fd < 0)
        return fail(errno);
    if (!::isatty(fd))
        return fail(ENOTTY);
    // In use by another program that holds it the same way.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(EBUSY);
    // Others may not open it meanwhile (as a serial port program holds a tty too).
    ::ioctl(fd, TIOCEXCL);
    auto* p = new FtdiPort(fd, &m_portOwner);
    // A byte stream as the chip delivers it: no echo, no line editing, no CR or LF mapping.
    if (!p->setTermios([](termios& tio) {
            ::cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
        })) {
        const int error = errno;
        delete p;
        m_lastOpenFailure = {error, node};
        return FT_DEVICE_NOT_OPENED;
    }
    ::tcflush(fd, TCIOFLUSH);
    do {
        m_lastHandle = m_lastHandle == std::numeric_limits<FT_HANDLE>::max() ? 1 : m_lastHandle + 1;
    } while (m_ports.contains(m_lastHandle));
    m_ports.insert(m_lastHandle, p);
    *handle = m_lastHandle;
    return FT_OK;
}

FT_STATUS SysfsFtdiLibrary::FT_SetBaudRate(FT_HANDLE handle, quint32 baudRate) {
    FtdiPort* p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    const speed_t speed = speedOf(baudRate);
    if (speed == B0)
        return FT_INVALID_BAUD_RATE;
    return p->setTermios([speed](termios& tio) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    })
               ? FT_OK
               : FT_IO_ERROR;
}

FT_STATUS SysfsFtdiLibrary::FT_SetDataCharacteristics(FT_HANDLE handle, quint8 wordLength,
                                                      quint8 stopBits, quint8 parity) {
    FtdiPort* p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    if ((wordLength != FT_BITS_8 && wordLength != kBits7) ||
        (stopBits != FT_STOP_BITS_1 && stopBits != kStopBits2) ||
        (parity != FT_PARITY_NONE && parity != kParityOdd && parity != kParityEven))
        return FT_INVALID_PARAMETER;
    return p->setTermios([=](termios& tio) {
        tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
        tio.c_cflag |= wordLength == FT_BITS_8 ? CS8 : CS7;
        if (stopBits == kStopBits2)
            tio.c_cflag |= CSTOPB;
        if (parity != FT_PARITY_NONE)
            tio.c_cflag |= parity == kParityOdd ? PARENB | PARODD : PARENB;
    })
               ? FT_OK
               : FT_IO_ERROR;
}

FT_STATUS SysfsFtdiLibrary::FT_SetFlowControl(FT_HANDLE handle, quint16 flowControl, quint8 xon,
                                              quint8 xoff) {
    FtdiPort* p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    if (flowControl != FT_FLOW_NONE && flowControl != kFlowRtsCts && flowControl != kFlowXonXoff)
        return FT_INVALID_PARAMETER;
    return p->setTermios([=](termios& tio) {
        tio.c_cflag &= ~CRTSCTS;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (flowControl == kFlowRtsCts)
            tio.c_cflag |= CRTSCTS;
        if (flowControl == kFlowXonXoff) {
            tio.c_iflag |= IXON | IXOFF;
            tio.c_cc[VSTART] = cc_t(xon);
            tio.c_cc[VSTOP] = cc_t(xoff);
        }
    })
               ? FT_OK
               : FT_IO_ERROR;
}

FT_STATUS SysfsFtdiLibrary::FT_SetTimeouts(FT_HANDLE handle, quint32 readTimeout,
                                           quint32 writeTimeout) {
    FtdiPort* p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    p->readTimeout = readTimeout;
    p->writeTimeout = writeTimeout;
    return FT_OK;
}

FT_STATUS SysfsFtdiLibrary::FT_Write(FT_HANDLE handle, const char* buffer, quint32 bytesToWrite,
                                     quint32* bytesWritten) {
    return transfer(port(handle), QSocketNotifier::Write, const_cast<char*>(buffer), bytesToWrite,
                    bytesWritten);
}

FT_STATUS SysfsFtdiLibrary::FT_Read(FT_HANDLE handle, char* buffer, quint32 bytesToRead,
                                    quint32* bytesReturned) {
    return transfer(port(handle), QSocketNotifier::Read, buffer, bytesToRead, bytesReturned);
}

FT_STATUS SysfsFtdiLibrary::FT_GetStatus(FT_HANDLE handle, quint32* rxBytes, quint32* txBytes,
                                         quint32* eventStatus) {
    FtdiPort* p = port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    int rx = 0;
    int tx = 0;
    if (::ioctl(p->fd(), FIONREAD, &rx) != 0)
        return p->hungUp() ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
    if (::ioctl(p->fd(), TIOCOUTQ, &tx) != 0)
        tx = 0;
    // What came before the device went away is still read; then it is reported gone.
    if (rx == 0 && p->hungUp())
        return FT_DEVICE_NOT_FOUND;
    if (rxBytes)
        *rxBytes = quint32(qMax(rx, 0));
    if (txBytes)
        *txBytes = quint32(qMax(tx, 0));
    if (eventStatus)
        *eventStatus = 0;
    return FT_OK;
}

FT_STATUS SysfsFtdiLibrary::FT_Close(FT_HANDLE handle) {
    const QPointer<FtdiPort> p = m_ports.take(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    // A wait on the device inside this call's callers ends now; the object goes once they
    // have let go of it.
    p->close();
    p->deleteLater();
    return FT_OK;
}

void SysfsFtdiLibrary::waitForReceive(FT_HANDLE handle, int ms) {
    if (FtdiPort* p = port(handle))
        p->wait(QSocketNotifier::Read, ms);
}

#include "SysfsFtdiLibrary.moc"
