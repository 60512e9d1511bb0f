#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class SettingsStore;

// The instrument's serial port (the main window's DVM1Comm): a numbered port at 9600 baud,
// 8 data bits, no parity, 1 stop bit, no flow control. The number is turned into a device
// path through the settings' COM<n> map when the port is opened.
//
// A read or resource error (a cable pulled, the far end of a pseudo-terminal gone) closes
// the port at once: the serial driver would otherwise keep reporting the same error.
class SerialPortObject : public QObject {
    Q_OBJECT
public:
    explicit SerialPortObject(const SettingsStore* settings, QObject* parent = nullptr);
    ~SerialPortObject() override;

    bool PortOpen() const;
    // Opens or closes the port; returns whether the port is now in the asked state.
    bool setPortOpen(bool open);

    int CommPort() const { return m_commPort; }
    void setCommPort(int number) { m_commPort = number; }
    // The device of the port: the settings' COM<n> map, unless a device was named for this
    // run (the command line's --port), which the settings never see.
    QString devicePath() const;
    void setDeviceForThisRun(const QString& device) { m_deviceForThisRun = device; }

    // Writes the text; false when the port is closed or the write failed.
    bool Output(const QByteArray& data);
    // Reads and removes every waiting character.
    QByteArray Input();
    // Throws away everything waiting: what the port object holds and what the system still
    // holds for it (the port object reads only so much at a time).
    void discardInput();

    // Why the last open failed, or the error that closed the port; empty when none. A path
    // that is no character device, or a device that is no terminal, is told in a few plain
    // words ("is a FIFO", "no such file", "not a serial device", see SerialDeviceCheck.h).
    QString lastError() const { return m_lastError; }
    QSerialPort::SerialPortError lastErrorCode() const { return m_lastErrorCode; }

signals:
    void readyRead();
    // The port was closed by an error.
    void failed();

private:
    void onError(QSerialPort::SerialPortError error);

    const SettingsStore* m_settings;
    QSerialPort* m_port;
    int m_commPort = 1;
    QString m_deviceForThisRun;
    QString m_lastError;
    QSerialPort::SerialPortError m_lastErrorCode = QSerialPort::NoError;
};
