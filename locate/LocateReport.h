#pragma once

#include "IDVM.h"

#include <QString>
#include <QStringList>

// The outcome of one search of the location window.
struct LocateResult {
    bool found = false;
    short link = InterfaceSerial; // the link it was found on (InterfaceKind)
    int commPort = 0;             // the serial port number, when found on a serial port
    QString device;               // the serial device, the USB serial number or the module's IP
    QString identity;             // the reply that passed the identity test
    // One line for each device tried and passed over, with the reason ("COM3 (/dev/null): not
    // a serial device").
    QStringList passedOver;
};

// What a search step tells the window it runs for.
class LocateReport {
public:
    virtual ~LocateReport() = default;
    // The current step: shown as the progress and added to the log.
    virtual void showProgress(const QString& text) = 0;
    // A line of the log alone.
    virtual void appendStatus(const QString& text) = 0;
    // Text added as it stands to the summary of what was found.
    virtual void addFound(const QString& text) = 0;
    // The window is being closed: the step stops at its next wait.
    virtual bool closing() const = 0;
    // Cancel was pressed: the step ends before its next device.
    virtual bool cancelRequested() const = 0;
};

// The last line of a search that Cancel ended: how many of its candidates were asked.
inline QString CancelledLine(int asked, qsizetype candidates, const QString& what) {
    return QStringLiteral("Cancelled: %1 of %2 %3 checked").arg(asked).arg(candidates).arg(what);
}
