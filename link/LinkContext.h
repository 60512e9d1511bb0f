#pragma once

#include "EthernetDevice.h"
#include "IoTrace.h"
#include "UsbDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class GpibLibrary;
class GpibLink;
class IDVM;
class Transport;
class UsbLink;
class EthernetLink;
class SettingsStore;

// The state that the serial, GPIB, USB and Ethernet links share, one instance per program
// (tests make one each): the exchange guard, pacing, the abort flag, the serial receive
// buffer, the progress report, the shutdown, and the three non-serial links with their
// current devices.
class LinkContext {
public:
    explicit LinkContext(SettingsStore* settings = nullptr);
    ~LinkContext();
    LinkContext(const LinkContext&) = delete;
    LinkContext& operator=(const LinkContext&) = delete;

    SettingsStore* settings() const { return m_settings; }

    // Every exchange of every driver, probe or window passes here, one at a time for the whole
    // program. The windows stay live while a reply is awaited, so a handler may ask for a
    // second exchange meanwhile; it gets "BUSY" at once and nothing is sent, and the first
    // exchange completes untouched. Once shutdown has begun nothing is sent at all.
    //
    // After an exchange that timed out, the reply may still come, late, and would be taken for
    // the next command's. So before the next exchange with that device (through whichever
    // transport names it so in the trace) the link is put back in step: the identity is asked
    // for and every line is dropped up to and including the answer (isIdentity tells it) and
    // until the line has been quiet for a line's time, waiting for the answer as long as the
    // command that timed out was allowed; the instrument answers in order, so nothing late can
    // come after it. GPIB clears the device instead. A link not back in step sends nothing:
    // the command counts as unanswered ("TIMEOUT"), and the next one tries again, waiting for
    // the identity only as long as an identity query.
    QString exchange(Transport& transport, const QString& command, bool WaitForAck, short timeout,
                     short PacketEndCondition,
                     const std::function<bool(const QString&)>& isIdentity = {});
    bool exchanging() const { return m_exchanging; }
    // Told of each exchange refused as busy.
    std::function<void(const QString& command)> busyRefused;

    // Runs work once no exchange is waiting and no operation holds the link: at once when
    // free, else soon after the exchange or the operation in progress has ended. An owner has one
    // pending work at most (a later one replaces it), and it is dropped with its owner. For the
    // reads a window starts by itself on showing or on activation, which must neither collide with
    // nor be lost behind another window's exchange.
    void whenFree(QObject* owner, std::function<void()> work);

    // The operation hold: one operation at a time for the whole program. An operation (a
    // window's handler that talks to the calibrator, a command of the command line, a search)
    // holds it from its first command to its last, so that the pauses between its exchanges
    // and the message boxes it shows stay its own. Code the holder calls directly (at the
    // same nesting of event loops) belongs to the operation and may hold it again; anything
    // that runs inside one of its waits or message boxes does not: its operations are
    // refused, its exchanges get "BUSY", and whenFree work waits for the hold to end.
    bool mayHoldOperation() const;
    bool holdOperation(const void* holder);
    void releaseOperation(const void* holder);
    bool operationHeld() const { return !m_holders.empty(); }
    // Whether holder holds the operation, alone or within another's.
    bool holdsOperation(const void* holder) const;
    // A message box or file chooser on screen: what runs under it runs nested, as inside a
    // wait, whether or not the box runs an event loop of its own.
    void enterModal() { ++m_modalDepth; }
    void leaveModal() { --m_modalDepth; }

    // Shutdown: every wait ends, nothing more is sent. When it interrupted an operation that
    // had put the calibrator into setup or calibration mode, finishShutdown sends the exit
    // code once through driver, after the event loop has ended.
    void beginShutdown();
    bool shuttingDown() const;
    // True while the exit code of an access mode goes out at shutdown: the one thing sent
    // once shutdown has begun.
    bool sendingExitCode() const { return m_sendingExitCode; }
    void finishShutdown(IDVM* driver);
    // Whether the calibrator was last sent an access code and not yet the exit code.
    bool accessModeOpen() const { return m_accessModeOpen; }

    // LastSendTime: before the first transmission it counts as long past.
    void markSent();
    qint64 msSinceLastSend() const;
    // The pause before a command: 20 ms when the previous transmission is under 0.2 s old.
    int pacingMs() const { return msSinceLastSend() < 200 ? 20 : 5; }

    bool LinkAbort = false;

    // Characters read from the serial port and not yet returned as a line.
    QByteArray serialBuffer;

    // Every exchange, as it happens, for whoever listens (the I/O trace window, a trace file).
    IoTrace& trace() { return m_trace; }
    // What had arrived when an exchange ended with "TIMEOUT" (or, on the serial line, with
    // the port failing); a link that gives up on a reply puts it here, for the trace and for
    // a reader that can use whole lines of a reply cut short. Emptied at the start of each
    // exchange.
    QString partialReply;

    // Called by the links with the reply gathered so far, on every pass of their waits.
    std::function<void(const QString&)> receiveProgress;
    void notifyReceiveProgress(const QString& soFar) const {
        if (receiveProgress)
            receiveProgress(soFar);
    }

    GpibLink& gpib() { return *m_gpib; }
    // The GPIB library's calls, for the GPIB link and for searching the bus.
    GpibLibrary& gpibLibrary();
    UsbLink& usb() { return *m_usb; }
    EthernetLink& ethernet() { return *m_ethernet; }
    void setGpib(std::unique_ptr<GpibLink> link);
    void setUsb(std::unique_ptr<UsbLink> link);
    void setEthernet(std::unique_ptr<EthernetLink> link);

private:
    void noteAccessMode(const QString& command);
    // Whether the transport's device is in step, put back in step first when it was not.
    bool inStep(Transport& transport, const std::function<bool(const QString&)>& isIdentity);
    bool resynchronise(Transport& transport, const std::function<bool(const QString&)>& isIdentity);
    QString tracedExchange(Transport& transport, const QString& command, bool WaitForAck,
                           short timeout, short PacketEndCondition);
    void runPendingWork();
    int nesting() const;
    bool nestedInOperation() const;

    struct PendingWork {
        QPointer<QObject> owner;
        std::function<void()> work;
    };

    SettingsStore* m_settings;
    bool m_exchanging = false;
    bool m_accessModeOpen = false;
    bool m_interruptedByShutdown = false;
    bool m_sendingExitCode = false;
    std::vector<PendingWork> m_pending;
    std::vector<const void*> m_holders; // outermost first
    int m_holdNesting = 0;
    int m_modalDepth = 0;
    QString m_outOfStepLink; // the device (its trace name) whose last exchange timed out
    int m_outOfStepMs = 0;   // how long that exchange was allowed
    QObject m_timerAnchor;   // the pending work is posted through it, and dies with it
    QElapsedTimer m_lastSend;
    IoTrace m_trace;
    std::unique_ptr<GpibLibrary> m_gpibLibrary;
    std::unique_ptr<GpibLink> m_gpib;
    std::unique_ptr<UsbLink> m_usb;
    std::unique_ptr<EthernetLink> m_ethernet;
};
