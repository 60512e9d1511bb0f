#include "SerialPortObject.h"

#include "PortMap.h"
#include "SerialDeviceCheck.h"

SerialPortObject::SerialPortObject(const SettingsStore* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_port(new QSerialPort(this)) {
    connect(m_port, &QSerialPort::readyRead, this, &SerialPortObject::readyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialPortObject::onError);
}

SerialPortObject::~SerialPortObject() {
    if (m_port->isOpen())
        m_port->close();
}

QString SerialPortObject::devicePath() const {
    return m_deviceForThisRun.isEmpty() ? SerialDevicePath(m_settings, m_commPort)
                                        : m_deviceForThisRun;
}

bool SerialPortObject::PortOpen() const {
    return m_port->isOpen();
}

bool SerialPortObject::setPortOpen(bool open) {
    if (!open) {
        if (m_port->isOpen())
            m_port->close();
        return true;
    }
    if (m_port->isOpen())
        return true;
    m_lastError.clear();
    m_lastErrorCode = QSerialPort::NoError;
    const QString path = devicePath();
    if (path.isEmpty()) {
        m_lastError = QStringLiteral("no device for port %1").arg(m_commPort);
        m_lastErrorCode = QSerialPort::DeviceNotFoundError;
        return false;
    }
    // Only a character device is handed to the serial port: a FIFO, a folder or a plain
    // file is refused here, before anything is opened that could hold the program up.
    if (const QString problem = SerialPathProblem(path); !problem.isEmpty()) {
        m_lastError = problem;
        m_lastErrorCode = problem == PermissionDenied() ? QSerialPort::PermissionError
                                                        : QSerialPort::DeviceNotFoundError;
        return false;
    }
    m_port->setPortName(path);
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setReadBufferSize(4096);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_lastError = m_port->errorString();
        m_lastErrorCode = m_port->error();
        m_port->clearError();
        // A device such as /dev/null opens, and only then fails as a terminal.
        if (m_lastErrorCode != QSerialPort::PermissionError && OpensAsNonTerminal(path)) {
            m_lastError = NotSerialDevice();
            m_lastErrorCode = QSerialPort::UnsupportedOperationError;
        }
        return false;
    }
    return true;
}

bool SerialPortObject::Output(const QByteArray& data) {
    if (!m_port->isOpen())
        return false;
    if (m_port->write(data) != data.size())
        return false;
    // Hand the bytes to the driver now rather than at the next pass of the event loop: the
    // caller may close the port straight after.
    m_port->flush();
    return m_port->isOpen();
}

QByteArray SerialPortObject::Input() {
    if (!m_port->isOpen())
        return {};
    return m_port->readAll();
}

void SerialPortObject::discardInput() {
    if (!m_port->isOpen())
        return;
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

void SerialPortObject::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError)
        return;
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
        error == QSerialPort::WriteError) {
        m_lastError = m_port->errorString();
        m_lastErrorCode = error;
        if (m_port->isOpen())
            m_port->close();
        emit failed();
    }
}
