#include "GpibLink.h"

#include "GpibLibrary.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "TextTrim.h"

namespace {
constexpr int kReplyBytes = 128;
constexpr int kSettleMs = 25;
} // namespace

QString LibGpibLink::GpibTransact(short address, const QString& command) {
    m_links.LinkAbort = false;
    lastReadTimedOut = false;
    GpibLibrary& gpib = m_links.gpibLibrary();
    const GpibBlocking blocking(gpib);

    const GpibHandle device(gpib, gpib.ibdev(address));
    if (gpib.iberr == Gpib::ENEB || gpib.iberr == Gpib::EBUS || gpib.iberr == Gpib::ELCK ||
        device.ud() == -1)
        return QStringLiteral("False");
    if (gpib.iberr != 0)
        return {};

    // The command as it stands: EOI on its last byte marks its end.
    const QByteArray bytes = command.toLatin1();
    gpib.ibwrt(device.ud(), bytes);
    if (gpib.iberr != 0) {
        short listener = 0;
        gpib.ibln(GpibLibrary::kBoard, address, 0, listener);
        if (gpib.iberr == Gpib::EBUS || !listener)
            return {};
        gpib.ibwrt(device.ud(), bytes);
    }
    LinkSleep(kSettleMs);
    // A shutdown that began meanwhile does not wait out a read.
    if (gpib.iberr != 0 || LinkShuttingDown())
        return {};

    // The read ends at LF, at EOI, after 128 bytes or at the device time-out; what it left of
    // the spaces goes, the CR stays (SendString takes the LF out).
    QByteArray buffer(kReplyBytes, ' ');
    gpib.ibrd(device.ud(), buffer);
    lastReadTimedOut = gpib.iberr == Gpib::EABO;
    return TrimSpaces(QString::fromLatin1(buffer));
}

bool LibGpibLink::GpibClear(short address) {
    GpibLibrary& gpib = m_links.gpibLibrary();
    const GpibBlocking blocking(gpib);
    const GpibHandle device(gpib, gpib.ibdev(address));
    if (device.ud() == -1 || gpib.iberr != 0)
        return false;
    gpib.ibclr(device.ud());
    return gpib.iberr == 0;
}
