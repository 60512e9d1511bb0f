#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <random>

class QSocketNotifier;

namespace k500sim {

class CalibratorModel;

// Puts a CalibratorModel behind a pseudo-terminal so the utility can open the slave
// side as if it were the instrument's serial port. Single-threaded and event-driven:
// it lives on the thread whose event loop runs it, and nothing in it blocks.
class PtyServer : public QObject {
    Q_OBJECT
public:
    // Misbehaviours of a real line or instrument, for exercising the utility's
    // error paths. All off by default.
    struct Faults {
        bool silent = false;         // read and log commands, write nothing at all
        bool garbage = false;        // each reply becomes 200 bytes of noise
        bool flood = false;          // after each command, stream bytes with no CR
        int split = 0;               // write replies in chunks of this many bytes
        int splitDelayMs = 30;       // pause between those chunks
        bool crlf = false;           // end lines with CR LF
        int slowMs = 0;              // pause before a reply starts
        bool echo = false;           // write the command back first, like a terminal
        bool hangupMidReply = false; // send half of the next reply, then go dead
    };

    explicit PtyServer(CalibratorModel* model, QObject* parent = nullptr);
    ~PtyServer() override;

    // Opens a fresh pseudo-terminal (closing any previous one) and, if linkPath is
    // given, points a symlink there at the slave. Calling it again after hangUp()
    // brings the line back at a new slave path, re-pointing the previous link when no
    // new one is given.
    bool start(const QString& linkPath = QString());
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }
    QString errorString() const { return m_error; }
    bool isOpen() const { return m_masterFd >= 0; }

    // Appends each received command to `path`, one per line. Returns false if the
    // file cannot be opened.
    bool setLogFile(const QString& path);
    QStringList commandLog() const { return m_commandLog; }

    // 0 writes as fast as the pty takes it; otherwise output is paced like a real
    // line at `baud`, 10 bits per byte.
    void setBaud(int baud);
    int baud() const { return m_baud; }

    void setFaults(const Faults& faults);
    Faults faults() const { return m_faults; }
    // By name, for the command line: "silent", "split=8", "hangup-mid-reply", ...
    // Boolean faults take no value or one of 1/0, true/false, on/off, yes/no.
    bool setFault(const QString& name, const QString& value = QString());

public slots:
    // The cable is pulled: the master closes and so does the slave side we held.
    void hangUp();

signals:
    // Every command line received, empty ones included (commandLog keeps only the others).
    void commandReceived(const QString& command);
    void hungUp();

private:
    struct Chunk {
        QByteArray data;
        qsizetype written = 0;
        int delayMs = 0;
        bool hangUpAfter = false;
        bool flood = false;
    };

    void closeAll();
    void removeLink();
    void unlinkIfOurs() const;
    void onReadable();
    void retryRead();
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
    int m_masterFd = -1;
    int m_slaveFd = -1;
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;

    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_readRetryTimer;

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
