/*
 * Builds the shared link state with its default GPIB, USB and Ethernet links, records when the
 * last transmission went out for pacing, creates the GPIB library on first request, and lets a
 * caller swap in other link objects.
 */
#include "LinkContext.h"

#include "EthernetLink.h"
#include "GpibLibrary.h"
#include "GpibLink.h"
#include "UdpEthernetLink.h"
#include "UsbLink.h"

LinkContext::LinkContext(SettingsStore* settings)
    : m_settings(settings), m_gpib(std::make_unique<LibGpibLink>(*this)),
      m_usb(std::make_unique<UsbLink>(*this)),
      m_ethernet(std::make_unique<UdpEthernetLink>(*this)) {}

LinkContext::~LinkContext() = default;

void LinkContext::markSent() {
    m_lastSend.start();
}

qint64 LinkContext::msSinceLastSend() const {
    // An invalid timer means nothing has been sent yet, so the largest qint64 makes pacingMs pick
    // the short 5 ms pause.
    return m_lastSend.isValid() ? m_lastSend.elapsed() : std::numeric_limits<qint64>::max();
}

GpibLibrary& LinkContext::gpibLibrary() {
    // Made on first use; the library itself is loaded at the first call.
    if (!m_gpibLibrary)
        m_gpibLibrary = std::make_unique<GpibLibrary>(m_settings);
    return *m_gpibLibrary;
}

void LinkContext::setGpib(std::unique_ptr<GpibLink> link) {
    m_gpib = std::move(link);
}
void LinkContext::setUsb(std::unique_ptr<UsbLink> link) {
    m_usb = std::move(link);
}
void LinkContext::setEthernet(std::unique_ptr<EthernetLink> link) {
    m_ethernet = std::move(link);
}
