#pragma once

#include "EthernetDevice.h"
#include "UsbDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class GpibLink;
class UsbLink;
class EthernetLink;
class SettingsStore;

// The state that the serial, GPIB, USB and Ethernet links share, one instance per program
// (tests make one each): pacing, the abort flag, the serial receive buffer, the progress
// report, and the three non-serial links with their current devices.
class LinkContext {
public:
    explicit LinkContext(SettingsStore* settings = nullptr);
    ~LinkContext();
    LinkContext(const LinkContext&) = delete;
    LinkContext& operator=(const LinkContext&) = delete;

    SettingsStore* settings() const { return m_settings; }

    // LastSendTime: before the first transmission it counts as long past.
    void markSent();
    qint64 msSinceLastSend() const;
    // The pause before a command: 20 ms when the previous transmission is under 0.2 s old.
    int pacingMs() const { return msSinceLastSend() < 200 ? 20 : 5; }

    bool LinkAbort = false;

    // Characters read from the serial port and not yet returned as a line.
    QByteArray serialBuffer;

    // Called by the links with the reply gathered so far, on every pass of their waits.
    std::function<void(const QString&)> receiveProgress;
    void ReportReceiveProgress(const QString& soFar) const {
        if (receiveProgress)
            receiveProgress(soFar);
    }

    GpibLink& gpib() { return *m_gpib; }
    UsbLink& usb() { return *m_usb; }
    EthernetLink& ethernet() { return *m_ethernet; }
    void setGpib(std::unique_ptr<GpibLink> link);
    void setUsb(std::unique_ptr<UsbLink> link);
    void setEthernet(std::unique_ptr<EthernetLink> link);

private:
    SettingsStore* m_settings;
    QElapsedTimer m_lastSend;
    std::unique_ptr<GpibLink> m_gpib;
    std::unique_ptr<UsbLink> m_usb;
    std::unique_ptr<EthernetLink> m_ethernet;
};
