#pragma once

#include "FtdiLibrary.h"
#include "FtdiSysfs.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class FtdiPort;

// The FTDI library of a Linux workstation: devices are found in sysfs without opening them,
// and opened as the tty the kernel's ftdi_sio driver gives them, set up with termios. The
// kernel's driver stays in charge of the device; nothing is detached from it.
//
// An open device is held exclusively (flock and TIOCEXCL), as D2XX holds it, and its input is
// discarded on opening, as the driver's reset of the chip does. Reads and waits keep the windows
// live (LinkWait) and end when data arrives, the device goes away or the program shuts down. A
// device whose tty has hung up (unplugged) reports FT_DEVICE_NOT_FOUND once what it sent
// before has been read.
class SysfsFtdiLibrary : public FtdiLibrary {
public:
    explicit SysfsFtdiLibrary(FtdiRoots roots = FtdiRoots::fromEnvironment());
    ~SysfsFtdiLibrary() override;
    SysfsFtdiLibrary(const SysfsFtdiLibrary&) = delete;
    SysfsFtdiLibrary& operator=(const SysfsFtdiLibrary&) = delete;

    FT_STATUS FT_ListDevices(quint32* numDevs, quint32 flags) override;
    FT_STATUS FT_ListDevices(quint32 index, QByteArray& text, quint32 flags) override;
    FT_STATUS FT_OpenEx(const QByteArray& arg, quint32 flags, FT_HANDLE* handle) override;
    FT_STATUS FT_SetBaudRate(FT_HANDLE handle, quint32 baudRate) override;
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, quint8 wordLength, quint8 stopBits,
                                        quint8 parity) override;
    FT_STATUS FT_SetFlowControl(FT_HANDLE handle, quint16 flowControl, quint8 xon,
                                quint8 xoff) override;
    FT_STATUS FT_SetTimeouts(FT_HANDLE handle, quint32 readTimeout, quint32 writeTimeout) override;
    FT_STATUS FT_Write(FT_HANDLE handle, const char* buffer, quint32 bytesToWrite,
                       quint32* bytesWritten) override;
    FT_STATUS FT_Read(FT_HANDLE handle, char* buffer, quint32 bytesToRead,
                      quint32* bytesReturned) override;
    FT_STATUS FT_GetStatus(FT_HANDLE handle, quint32* rxBytes, quint32* txBytes,
                           quint32* eventStatus) override;
    FT_STATUS FT_Close(FT_HANDLE handle) override;
    void waitForReceive(FT_HANDLE handle, int ms) override;
    OpenFailure lastOpenFailure() const override { return m_lastOpenFailure; }

    const FtdiRoots& roots() const { return m_roots; }

private:
    FtdiPort* port(FT_HANDLE handle) const;

    FtdiRoots m_roots;
    QObject m_portOwner; // every port, open or closing
    QHash<FT_HANDLE, QPointer<FtdiPort>> m_ports;
    FT_HANDLE m_lastHandle = 0;
    OpenFailure m_lastOpenFailure;
};
