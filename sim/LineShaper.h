#pragma once

#include "LineFaults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <random>

namespace k500sim {

class CalibratorModel;

// The transport's side of a line, where a LineShaper's output goes.
struct LineSink {
    // Takes what it can of the bytes without blocking and returns how many. Fewer than
    // offered means the line is full: the transport calls LineShaper::resume() once it has
    // room again. Negative for a line that failed; what was queued is then dropped.
    std::function<qint64(QByteArrayView)> write;
    // Bytes written that the far end has not taken yet (none if left unset). A hang-up
    // after a part-reply waits for them, within reason.
    std::function<qint64()> unread;
    // Drops the line. The shaper has let go of the sink already.
    std::function<void()> hangUp;
};

// What an instrument's serial line does between the bytes and the model: assembles
// command lines from what arrives, asks the model, logs the commands, and writes the
// replies to a LineSink, shaped by the injected faults and paced at the line's baud rate.
// Event-driven on its thread's loop with timers of its own: it never blocks or sleeps.
class LineShaper : public QObject {
    Q_OBJECT
public:
    using Faults = LineFaults;

    explicit LineShaper(CalibratorModel* model, QObject* parent = nullptr);

    // The line comes up with output going to `sink`. Replaces any sink attached before.
    void attach(LineSink sink);
    // The line goes down: input not yet a whole line, output not yet written, a flood and
    // a hang-up under way are all dropped. Nothing is written to the old sink after this.
    void detach();
    bool isAttached() const { return m_attached; }

    // Bytes that came in from the line. A command ends at CR, LF or CR LF.
    void receive(QByteArrayView bytes);
    // The sink has room again after a short write.
    void resume() { pump(); }

    // Appends each received command to `path`, one per line. Returns false if the
    // file cannot be opened.
    bool setLogFile(const QString& path);
    QStringList commandLog() const { return m_commandLog; }

    // 0 writes as fast as the sink takes it; otherwise output is paced like a real
    // line at `baud`, 10 bits per byte.
    void setBaud(int baud);
    int baud() const { return m_baud; }

    void setFaults(const Faults& faults);
    Faults faults() const { return m_faults; }
    // By name, as LineFaults::set.
    bool setFault(const QString& name, const QString& value = QString());

signals:
    // Every command line received, empty ones included (commandLog keeps only the others).
    // Emitted before the model answers it.
    void commandReceived(const QString& command);

private:
    struct Chunk {
        QByteArray data;
        qsizetype written = 0;
        int delayMs = 0;
        bool hangUpAfter = false;
        bool flood = false;
    };

    void processCommand(const QByteArray& command);
    void queueReply(QByteArray reply);
    void queue(Chunk chunk);
    void pump();
    void onDelayElapsed();
    void beginHangUp();
    void hangUpWhenDrained();
    void floodTick();
    void stopFlood();
    void resetPacing();
    qint64 pacingBudget();
    QByteArray garbageBytes();
    QByteArray lineEnd() const;

    CalibratorModel* m_model;
    LineSink m_sink;
    bool m_attached = false;

    QByteArray m_input;
    bool m_lastWasCr = false;

    QQueue<Chunk> m_out;
    QTimer m_delayTimer;
    bool m_delayServed = false;

    int m_baud = 0;
    QTimer m_paceTimer;
    QElapsedTimer m_paceClock;
    qint64 m_pacedBytes = 0;

    QTimer m_hangUpTimer;
    QElapsedTimer m_hangUpClock;

    Faults m_faults;
    std::minstd_rand m_noise{500};
    QTimer m_floodTimer;
    QElapsedTimer m_floodClock;

    QFile m_logFile;
    QStringList m_commandLog;
};

} // namespace k500sim
