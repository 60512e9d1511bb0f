#pragma once

#include "LineShaper.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

namespace k500sim {

class CalibratorModel;

// Puts a CalibratorModel behind a pseudo-terminal so the utility can open the slave
// side as if it were the instrument's serial port. The pty is this class's; commands,
// replies, faults and pacing are its LineShaper's, writing to the master. Single-threaded
// and event-driven: it lives on the thread whose event loop runs it, and nothing in it
// blocks.
class PtyServer : public QObject {
    Q_OBJECT
public:
    // Misbehaviours of a real line or instrument; see LineFaults.
    using Faults = LineShaper::Faults;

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
    bool setLogFile(const QString& path) { return m_shaper.setLogFile(path); }
    QStringList commandLog() const { return m_shaper.commandLog(); }

    // 0 writes as fast as the pty takes it; otherwise output is paced like a real
    // line at `baud`, 10 bits per byte.
    void setBaud(int baud) { m_shaper.setBaud(baud); }
    int baud() const { return m_shaper.baud(); }

    void setFaults(const Faults& faults) { m_shaper.setFaults(faults); }
    Faults faults() const { return m_shaper.faults(); }
    // By name, for the command line: "silent", "split=8", "hangup-mid-reply", ...
    // Boolean faults take no value or one of 1/0, true/false, on/off, yes/no.
    bool setFault(const QString& name, const QString& value = QString()) {
        return m_shaper.setFault(name, value);
    }

public slots:
    // The cable is pulled: the master closes and so does the slave side we held.
    void hangUp();

signals:
    // Every command line received, empty ones included (commandLog keeps only the others).
    void commandReceived(const QString& command);
    void hungUp();

private:
    void closeAll();
    void removeLink();
    void unlinkIfOurs() const;
    void onReadable();
    void retryRead();
    qint64 writeMaster(QByteArrayView data);
    qint64 unreadBySlave() const;

    int m_masterFd = -1;
    int m_slaveFd = -1;
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;

    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_readRetryTimer;

    LineShaper m_shaper;
};

} // namespace k500sim
