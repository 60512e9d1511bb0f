/*
 * Drives FTDI USB-serial devices through an FtdiLibrary, which is the sysfs one unless another is
 * given. It lists devices, loads and saves the chosen device in settings, and exchanges commands
 * with it. UsbTransact opens the current device by serial number, sets eight data bits, one stop
 * bit, no parity and no flow control, then writes the command with a CR. It waits out the pacing,
 * collects the reply until its end condition or a silence time-out, and closes the device, so no
 * handle lives between exchanges. Line reading is a separate path: openForLines opens and writes,
 * readLineWithin buffers chunks and hands out lines, and closeLines ends it.
 */
#include "UsbLink.h"

#include "LinkContext.h"
#include "LinkWait.h"
#include "SettingsStore.h"
#include "SysfsFtdiLibrary.h"
#include "TakeLine.h"

#include <QDeadlineTimer>

#include <cctype>
#include <limits>

namespace {

constexpr int kPollMs = 50;
// No single read takes more than this; the rest waits for the next poll.
constexpr quint32 kMaxReadBytes = 2048;
// UsbReadLine gives up waiting for a line end once the line passes this, returning 101 bytes.
constexpr qsizetype kMaxLineBytes = 100;
constexpr qsizetype kListBufferBytes = 256;

const QString kNameKey = QStringLiteral("USB_Name");
const QString kSerialKey = QStringLiteral("USB_SerialNumber");

bool lineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Whether the reply is complete, judged after each read; latest is what that read brought.
bool replyComplete(const QByteArray& reply, const QByteArray& latest, short PacketEndCondition) {
    // Only the last byte of the latest read counts: "1.23\r\n" completes, but a chunk with a CR in
    // the middle and more bytes after it does not.
    if (PacketEndCondition == 0)
        return !latest.isEmpty() && lineEnd(latest.back());
    if (PacketEndCondition == 1) {
        // A status code: the first "*", a digit, a CR.
        const qsizetype star = reply.indexOf('*');
        // For "OK*0\r" the star is at 2, 4 < 5, '0' is a digit and byte 4 is CR, so the reply is
        // complete. Only the first star is looked at.
        return star >= 0 && star + 2 < reply.size() && std::isdigit(uchar(reply[star + 1])) &&
               reply[star + 2] == '\r';
    }
    // Any other condition never completes, so the reply ends at the silence time-out and is
    // reported as timed out.
    return false;
}

// The statuses after which the link carries on: success, and the I/O error the library
// gives for a passing fault.
bool usable(FT_STATUS status) {
    return status == FT_OK || status == FT_IO_ERROR;
}

} // namespace

UsbLink::UsbLink(LinkContext& links, std::unique_ptr<FtdiLibrary> library)
    : m_links(links),
      m_library(library ? std::move(library) : std::make_unique<SysfsFtdiLibrary>()) {}

UsbLink::~UsbLink() = default;

void UsbLink::UsbLoadSettings() {
    // Reset first, so a missing settings store leaves an empty device with no handle.
    current = UsbDevice();
    if (const SettingsStore* settings = m_links.settings()) {
        current.Description = settings->read(kNameKey);
        current.SerialNumber = settings->read(kSerialKey);
    }
}

void UsbLink::UsbSaveSettings() {
    if (SettingsStore* settings = m_links.settings()) {
        // Also records USB as the chosen interface.
        settings->write(QStringLiteral("DVM1_Interface"), QStringLiteral("USB"));
        settings->write(kNameKey, current.Description);
        settings->write(kSerialKey, current.SerialNumber);
    }
}

short UsbLink::UsbListDevices() {
    quint32 count = 0;
    // A failed count or no device returns 0 and leaves devices as it was.
    if (m_library->FT_ListDevices(&count, FT_LIST_NUMBER_ONLY) != FT_OK || count < 1)
        return 0;
    // Capped so the count fits the short that is returned.
    count = qMin<quint32>(count, quint32(std::numeric_limits<short>::max()));
    QList<UsbDevice> found;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray description;
        QByteArray serialNumber;
        // Any entry that fails returns 0, and devices stays unchanged.
        if (m_library->FT_ListDevices(i, description, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION) !=
                FT_OK ||
            m_library->FT_ListDevices(i, serialNumber,
                                      FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER) != FT_OK)
            return 0;
        UsbDevice device;
        // As read into the library's 256-byte buffer.
        device.Description = QString::fromUtf8(UpToNul(description).left(kListBufferBytes - 1));
        // Kept byte for byte: it is the key the device is opened by.
        device.SerialNumber = QString::fromLatin1(UpToNul(serialNumber));
        found.append(device);
    }
    devices = found;
    return short(count);
}

bool UsbLink::UsbOpen(const QString& serialNumber, UsbDevice& device) {
    if (serialNumber.isEmpty())
        return false;
    FT_HANDLE handle = 0;
    if (m_library->FT_OpenEx(serialNumber.toLatin1(), FT_OPEN_BY_SERIAL_NUMBER, &handle) != FT_OK)
        return false;
    device.Handle = handle;
    // If any setting fails, the handle is closed and device.Handle returns to 0.
    if (m_library->FT_SetBaudRate(handle, kBaudRate) == FT_OK &&
        m_library->FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE) ==
            FT_OK &&
        m_library->FT_SetFlowControl(handle, FT_FLOW_NONE, 0, 0) == FT_OK &&
        m_library->FT_SetTimeouts(handle, kReadTimeoutMs, 0) == FT_OK)
        return true;
    m_library->FT_Close(handle);
    device.Handle = 0;
    return false;
}

bool UsbLink::UsbWrite(const QString& text, FT_HANDLE handle) {
    const QByteArray bytes = text.toLatin1();
    quint32 written = 0;
    return m_library->FT_Write(handle, bytes.constData(), quint32(bytes.size()), &written) ==
               FT_OK &&
           written == quint32(bytes.size());
}

QString UsbLink::UsbReadLine(UsbDevice& device) {
    QByteArray line;
    for (;;) {
        quint32 rx = 0, tx = 0, events = 0;
        m_library->FT_GetStatus(device.Handle, &rx, &tx, &events);
        char byte = 0;
        quint32 got = 0;
        // Waits up to the read time-out for the byte.
        const FT_STATUS status = m_library->FT_Read(device.Handle, &byte, 1, &got);
        // An error, or no byte within the read time-out, drops the partial line and returns an
        // empty text.
        if (!usable(status) || got == 0)
            return {}; // a line cut short is no line
        line += byte;
        // The line end stays in the returned text.
        if (lineEnd(byte) || line.size() > kMaxLineBytes)
            return QString::fromLatin1(line);
    }
}

QString UsbLink::UsbTransact(const QString& command, qint32& status, short timeout,
                             short PacketEndCondition) {
    // With no device chosen, the reply is empty and status keeps the caller's value.
    if (current.SerialNumber.isEmpty())
        return {};
    current.Busy = true;
    QString result;
    if (!UsbOpen(current.SerialNumber, current)) {
        status = NotOpened;
        m_links.LinkAbort = true; // absent, unplugged or in use: a serial wait gives up too
    } else {
        const FT_HANDLE handle = current.Handle;
        UsbWrite(command + QLatin1Char('\r'), handle);
        // On this link the pause comes after the write.
        LinkSleep(m_links.pacingMs());
        m_links.markSent();
        bool failed = false;
        result = QString::fromLatin1(collectReply(handle, timeout, PacketEndCondition, failed));
        m_library->FT_Close(handle);
        current.Handle = 0;
        // TimedOut also covers a device failure and a shutdown during the wait.
        status = failed ? TimedOut : Complete;
    }
    current.Busy = false;
    return result;
}

QByteArray UsbLink::collectReply(FT_HANDLE handle, short timeout, short PacketEndCondition,
                                 bool& failed) {
    // The budget of timeout x 20 polls of 50 ms as one deadline, renewed with every chunk
    // that arrives; a poll ends early when data comes or the device fails.
    const qint64 budgetMs = qMax<qint64>(0, timeout) * 1000;
    QDeadlineTimer silence(budgetMs, Qt::PreciseTimer);
    QByteArray reply;
    QByteArray latest;
    bool complete = false;
    failed = false;
    while (!complete && !failed && !silence.hasExpired()) {
        // Waits up to one poll or the remaining budget, whichever is shorter.
        m_library->waitForReceive(handle, int(qMin<qint64>(kPollMs, silence.remainingTime())));
        if (LinkShuttingDown()) {
            failed = true;
            break;
        }
        quint32 rx = 0, tx = 0, events = 0;
        const FT_STATUS status = m_library->FT_GetStatus(handle, &rx, &tx, &events);
        // A device that has gone ends the wait now rather than at the end of the time-out.
        if (!usable(status)) {
            failed = true;
        } else if (rx > 0) {
            // At most 2048 bytes per read; what remains is read on the next round.
            QByteArray chunk(qMin(rx, kMaxReadBytes), '\0');
            quint32 got = 0;
            if (!usable(m_library->FT_Read(handle, chunk.data(), quint32(chunk.size()), &got)))
                failed = true;
            // Bytes got before a failed read are still kept.
            if (got > 0) {
                latest = chunk.left(got);
                reply += latest;
                silence = QDeadlineTimer(budgetMs, Qt::PreciseTimer);
            }
        }
        // Called every round, even when nothing new came.
        m_links.notifyReceiveProgress(QString::fromLatin1(reply));
        if (!reply.isEmpty())
            complete = replyComplete(reply, latest, PacketEndCondition);
    }
    // A reply that never met its end condition counts as failed.
    failed = failed || !complete;
    return reply;
}

bool UsbLink::openForLines(const QString& text) {
    m_lines.clear();
    if (current.SerialNumber.isEmpty() || !UsbOpen(current.SerialNumber, current))
        return false;
    // Busy marks the handle held open, so closeOpenDevice will close it.
    current.Busy = true; // opening threw away what was waiting
    const bool written = UsbWrite(text + QLatin1Char('\r'), current.Handle);
    m_links.markSent();
    // A failed write closes the device again, leaving Handle 0 and Busy false.
    if (!written)
        closeLines();
    return written;
}

QString UsbLink::readLineWithin(int ms) {
    QDeadlineTimer deadline(qMax(0, ms), Qt::PreciseTimer);
    for (;;) {
        if (const QString line = TakeLine(m_lines); !line.isNull())
            return line;
        // A handle of 0 means closeLines has run or the device never opened.
        if (current.Handle == 0 || deadline.hasExpired() || LinkShuttingDown())
            return {};
        m_library->waitForReceive(current.Handle,
                                  int(qMin<qint64>(kPollMs, deadline.remainingTime())));
        quint32 rx = 0, tx = 0, events = 0;
        if (!usable(m_library->FT_GetStatus(current.Handle, &rx, &tx, &events)))
            return {};
        if (rx == 0)
            continue;
        QByteArray chunk(qMin(rx, kMaxReadBytes), '\0');
        quint32 got = 0;
        if (!usable(m_library->FT_Read(current.Handle, chunk.data(), quint32(chunk.size()), &got)))
            return {};
        // Only the bytes actually read are appended.
        m_lines += chunk.left(got);
        // A stream this long without a line end is noise, not a line.
        if (m_lines.size() > 64 * 1024 && !m_lines.contains('\r'))
            m_lines.clear();
    }
}

void UsbLink::closeLines() {
    // Closes only a handle that was opened; the rest of the reset always happens.
    if (current.Handle > 0)
        m_library->FT_Close(current.Handle);
    current.Handle = 0;
    current.Busy = false;
    m_lines.clear();
}

void UsbLink::closeOpenDevice() {
    // The current device is closed only when Busy. Every listed device with a handle is closed as
    // well.
    if (current.Busy && current.Handle > 0)
        m_library->FT_Close(current.Handle);
    current.Handle = 0;
    for (UsbDevice& device : devices) {
        if (device.Handle > 0) {
            m_library->FT_Close(device.Handle);
            device.Handle = 0;
        }
    }
}
