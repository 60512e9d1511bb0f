/*
 * Scans the GPIB bus for instruments and moves an instrument to a new address, using ibdev, ibln,
 * ibclr, ibwrt and ibrd calls on a GpibLibrary. Both tasks first check the board with
 * BoardProblem, then probe addresses for listeners with ibln. The results and the questions go to
 * the window through GpibBusHost's callbacks, and the hourglass is dropped before each of them.
 * ChangeGpibAddress returns its notice for the caller to show; FindOnGpibBus shows its own.
 */
#include "GpibBusWork.h"

#include "BusyPointer.h"
#include "GpibAddress.h"
#include "GpibLibrary.h"
#include "LinkWait.h"

#include <optional>

namespace {

// The scan covers addresses 1 to 30, a wider range than the addresses the options window accepts.
constexpr short kLastBusAddress = 30;
constexpr int kIdentityBytes = 30;
constexpr int kSecondTryMs = 300;
constexpr int kAddressSettleMs = 250;
const QString kIdentification = QStringLiteral("Instrument Identification");
const QString kAddressChange = QStringLiteral("GPIB Address Change");
const QString kNoDevicesOnBus = QStringLiteral("No GPIB Devices on Bus");

// What is wrong with the board, by the error code after ibdev; empty when nothing is.
QString BoardProblem(const GpibLibrary& gpib, short ud) {
    // The library's error code is checked first. A ud of -1 with no recognised code gives the
    // general message, and an empty string means the board is usable.
    switch (gpib.iberr) {
    case Gpib::ENEB:
        return QStringLiteral("GPIB Interface Not Installed");
    case Gpib::EBUS:
        return kNoDevicesOnBus;
    case Gpib::ELCK:
        return QStringLiteral("GPIB Already Locked");
    default:
        break;
    }
    return ud == -1 ? QStringLiteral("Error initalising GPIB") : QString();
}

// Sends text with a device clear first and reads up to 30 bytes back (nothing when the write
// failed), without the blanks and line ends around it.
QString Converse(GpibLibrary& gpib, short address, const QByteArray& text) {
    const GpibHandle device(gpib, gpib.ibdev(address));
    gpib.ibclr(device.ud());
    gpib.ibwrt(device.ud(), text);
    // Only the write is checked. A failed read leaves the buffer full of blanks, which trim to an
    // empty reply; a longer reply is cut to its first 30 bytes.
    if (gpib.iberr != 0)
        return {};
    QByteArray buffer(kIdentityBytes, ' ');
    gpib.ibrd(device.ud(), buffer);
    return QString::fromLatin1(buffer).trimmed();
}

} // namespace

void FindOnGpibBus(GpibLibrary& gpib, const GpibBusHost& host) {
    // Optional, so it can be taken down before each dialog and put back when the scan goes on.
    std::optional<BusyPointer> hourglass(std::in_place);
    // A board that has just been woken may fail the first time.
    { const GpibHandle first(gpib, gpib.ibdev(kLowestGpibAddress)); }
    LinkSleep(kSecondTryMs);
    if (host.stopRequested())
        return;
    const GpibHandle board(gpib, gpib.ibdev(kLowestGpibAddress));
    if (const QString problem = BoardProblem(gpib, board.ud()); !problem.isEmpty()) {
        hourglass.reset();
        host.showNotice({problem, kIdentification, QMessageBox::Critical});
        return;
    }

    QString found;
    for (short a = 1; a <= kLastBusAddress; ++a) {
        short listener = 0;
        gpib.ibln(GpibLibrary::kBoard, a, 0, listener);
        // A bus error at any address ends the whole scan.
        if (gpib.iberr == Gpib::EBUS) {
            hourglass.reset();
            host.showNotice({kNoDevicesOnBus, kIdentification, QMessageBox::Critical});
            return;
        }
        if (!listener)
            continue;
        QString identity = Converse(gpib, a, "*IDN?\n");
        if (identity.isEmpty())
            identity = QStringLiteral("(No Identification)");
        // For example, with instruments at 5 and 9 declined in turn, the second question lists
        // both.
        found += QStringLiteral("Instrument found at address %1\r").arg(a);
        found += QStringLiteral("  ") + identity + QStringLiteral("\r");
        // The question names every instrument found so far.
        hourglass.reset();
        if (host.confirmUse(found)) {
            host.takeAddress(a);
            return;
        }
        // Declining moves on to the next address; a stop is only noticed after a decline.
        if (host.stopRequested())
            return;
        hourglass.emplace();
    }
    hourglass.reset();
    // With nothing found the notice says so; otherwise it lists every declined instrument under
    // the program's title.
    host.showNotice({found.isEmpty() ? QStringLiteral("No GPIB Devices Found") : found, QString(),
                     QMessageBox::Information});
}

OptionsNotice ChangeGpibAddress(GpibLibrary& gpib, const GpibBusHost& host, short from, short to) {
    const BusyPointer hourglass;
    const GpibHandle board(gpib, gpib.ibdev(kLowestGpibAddress));
    if (const QString problem = BoardProblem(gpib, board.ud()); !problem.isEmpty())
        return {problem, kAddressChange, QMessageBox::Critical};
    short listener = 0;
    gpib.ibln(GpibLibrary::kBoard, from, 0, listener);
    if (gpib.iberr == Gpib::EBUS)
        return {kNoDevicesOnBus, kAddressChange, QMessageBox::Critical};

    // Whatever the instrument answers to the address command is of no interest.
    Converse(
        gpib, from,
        QStringLiteral("SYST:COMM:GPIB:ADDR %1\n").arg(to, 2, 10, QLatin1Char('0')).toLatin1());
    LinkSleep(kAddressSettleMs);
    if (host.stopRequested())
        return {};

    gpib.ibln(GpibLibrary::kBoard, to, 0, listener);
    if (gpib.iberr == Gpib::EBUS)
        return {kNoDevicesOnBus, kIdentification, QMessageBox::Critical};
    if (!listener)
        return {QStringLiteral("No GPIB Devices Listening")};
    // The change counts only if an instrument at the new address answers the identity query; only
    // then is the address taken.
    if (Converse(gpib, to, "*IDN?\n").isEmpty())
        return {QStringLiteral("GPIB Address change failed")};
    host.takeAddress(to);
    return {QStringLiteral("GPIB Address changed to %1").arg(to)};
}
