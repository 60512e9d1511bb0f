#pragma once

#include "FtdiLibrary.h"
#include "UsbDevice.h"

#include <QList>
#include <QString>

#include <memory>

class LinkContext;

// The USB link: the FTDI devices attached, one current device, and the exchange with it.
// A device is opened by its serial number, set up, used and closed again for every command
// (and for every identity pass of the device window), so that nothing holds it between.
class UsbLink {
public:
    // Outcomes of an exchange.
    enum Status : qint32 { Complete = 0, NotOpened = 1, TimedOut = 2 };

    // Line parameters set on every open.
    static constexpr quint32 kBaudRate = 9600;
    static constexpr quint32 kReadTimeoutMs = 5000;

    // library: the FTDI library; by default the workstation's (SysfsFtdiLibrary, with its
    // roots from the environment).
    explicit UsbLink(LinkContext& links, std::unique_ptr<FtdiLibrary> library = nullptr);
    virtual ~UsbLink();
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // The current device from the settings "USB_Name" and "USB_SerialNumber", not open.
    void UsbLoadSettings();
    // "DVM1_Interface" = "USB" and the current device under "USB_Name", "USB_SerialNumber".
    void UsbSaveSettings();

    // Fills `devices` with the devices attached and returns their number; 0, and the list
    // left as it was, when there are none or the library fails.
    short UsbListDevices();
    // Opens the device with that serial number at 9600 8N1, no flow control, a 5000 ms read
    // time-out, and keeps the handle in device.Handle. False when it did not open or a
    // parameter was refused (the device is then closed again).
    bool UsbOpen(const QString& serialNumber, UsbDevice& device);
    // True when the library took every byte of the text (8-bit characters).
    bool UsbWrite(const QString& text, FT_HANDLE handle);
    // One line read byte by byte: up to and including its CR or LF, or 101 bytes without a
    // line end; empty when a byte did not come within the read time-out or a read failed.
    QString UsbReadLine(UsbDevice& device);

    // Writes the command and a CR to the current device and collects the reply. status: 0
    // complete, 1 the device did not open (LinkAbort is set), 2 no complete reply within
    // timeout seconds of silence or the device failed (what came is still returned); left
    // unchanged, and nothing opened, when no serial number is set. PacketEndCondition 0:
    // complete when a read ends in CR or LF; 1: when the first "*" is followed by a digit
    // and a CR; any other: never. A test may replace the exchange.
    virtual QString UsbTransact(const QString& command, qint32& status, short timeout,
                                short PacketEndCondition);

    // For putting the link back in step: opens the current device, throws away what waits,
    // writes the text and a CR, and keeps the device open for readLineWithin until
    // closeLines. False when the device did not open or the write failed.
    bool openForLines(const QString& text);
    // The next whole line within ms, without its line end; empty when none came.
    QString readLineWithin(int ms);
    void closeLines();

    // Closes every device an interrupted exchange or identity pass left open (the program
    // is ending). Errors are ignored.
    void closeOpenDevice();

    FtdiLibrary& library() { return *m_library; }

    UsbDevice current;
    QList<UsbDevice> devices;

private:
    QByteArray collectReply(FT_HANDLE handle, short timeout, short PacketEndCondition,
                            bool& failed);

    LinkContext& m_links;
    std::unique_ptr<FtdiLibrary> m_library;
    QByteArray m_lines; // read by readLineWithin and not yet returned
};
