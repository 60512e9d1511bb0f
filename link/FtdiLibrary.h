#pragma once

#include <QByteArray>
#include <QString>

// The calls of FTDI's D2XX library that the USB link makes, with the library's own names,
// flags and status values, so that the link reads as the library's documentation does. One
// implementation finds FTDI devices through Linux's sysfs and talks to them through the tty
// that the kernel's ftdi_sio driver gives each (SysfsFtdiLibrary); D2XX itself or libftdi
// would fit behind the same calls.

using FT_STATUS = quint32;
// An open device; a positive number while open. The link keeps 0 for "not open" and the
// device window -1 for "did not open".
using FT_HANDLE = qint32;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_OTHER_ERROR = 18,
};

// FT_ListDevices flags.
constexpr quint32 FT_LIST_NUMBER_ONLY = 0x80000000;
constexpr quint32 FT_LIST_BY_INDEX = 0x40000000;
// FT_OpenEx and FT_ListDevices: what the argument names.
constexpr quint32 FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr quint32 FT_OPEN_BY_DESCRIPTION = 2;

// FT_SetDataCharacteristics.
constexpr quint8 FT_BITS_8 = 8;
constexpr quint8 FT_STOP_BITS_1 = 0;
constexpr quint8 FT_PARITY_NONE = 0;
// FT_SetFlowControl.
constexpr quint16 FT_FLOW_NONE = 0x0000;

// A string as the library's C interface ends it: at its first NUL byte.
inline QByteArray UpToNul(const QByteArray& text) {
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

class FtdiLibrary {
public:
    virtual ~FtdiLibrary() = default;

    // With FT_LIST_NUMBER_ONLY: the number of FTDI devices attached.
    virtual FT_STATUS FT_ListDevices(quint32* numDevs, quint32 flags) = 0;
    // With FT_LIST_BY_INDEX and FT_OPEN_BY_DESCRIPTION or FT_OPEN_BY_SERIAL_NUMBER: the
    // description or serial number of device `index`, as the device reports it (it may be
    // followed by NUL bytes). The device is not opened.
    virtual FT_STATUS FT_ListDevices(quint32 index, QByteArray& text, quint32 flags) = 0;

    // With FT_OPEN_BY_SERIAL_NUMBER: opens the device with that serial number.
    virtual FT_STATUS FT_OpenEx(const QByteArray& arg, quint32 flags, FT_HANDLE* handle) = 0;
    virtual FT_STATUS FT_SetBaudRate(FT_HANDLE handle, quint32 baudRate) = 0;
    virtual FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, quint8 wordLength,
                                                quint8 stopBits, quint8 parity) = 0;
    virtual FT_STATUS FT_SetFlowControl(FT_HANDLE handle, quint16 flowControl, quint8 xon,
                                        quint8 xoff) = 0;
    // In milliseconds; a write time-out of 0 means none.
    virtual FT_STATUS FT_SetTimeouts(FT_HANDLE handle, quint32 readTimeout,
                                     quint32 writeTimeout) = 0;
    virtual FT_STATUS FT_Write(FT_HANDLE handle, const char* buffer, quint32 bytesToWrite,
                               quint32* bytesWritten) = 0;
    // Waits until bytesToRead bytes have come or the read time-out has passed; what came
    // by then is returned with FT_OK.
    virtual FT_STATUS FT_Read(FT_HANDLE handle, char* buffer, quint32 bytesToRead,
                              quint32* bytesReturned) = 0;
    // The bytes received and waiting, the bytes still to be sent, and the event state.
    virtual FT_STATUS FT_GetStatus(FT_HANDLE handle, quint32* rxBytes, quint32* txBytes,
                                   quint32* eventStatus) = 0;
    virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;

    // What D2XX's event notification on received characters and a wait for it give: returns
    // after ms milliseconds, or as soon as bytes arrive, the device fails or the program
    // begins to shut down. The windows stay live meanwhile.
    virtual void waitForReceive(FT_HANDLE handle, int ms) = 0;

    // Why the last FT_OpenEx failed, for advice to the technician: the system's error number
    // (EACCES for a device the user may not open) and the device node; 0 when it did not
    // get as far as the node.
    struct OpenFailure {
        int error = 0;
        QString node;
    };
    virtual OpenFailure lastOpenFailure() const = 0;
};
