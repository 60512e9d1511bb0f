#pragma once

#include "AppContext.h"
#include "BusyPointer.h"

#include <optional>

// One handler's run in the Ethernet module window: refused (false) while another of the
// window's runs is under way or an exchange waits anywhere; while it lasts the window stays
// alive (a wait may close it) and the hourglass shows.
class EthernetLocatorRun {
public:
    EthernetLocatorRun(AppContext& context, QWidget* window, bool& busy) : m_busy(busy) {
        if (busy || context.refuseWhileExchanging())
            return;
        busy = true;
        m_started = true;
        m_window.emplace(context, window);
        m_pointer.emplace();
    }
    ~EthernetLocatorRun() {
        if (m_started)
            m_busy = false;
    }
    EthernetLocatorRun(const EthernetLocatorRun&) = delete;
    EthernetLocatorRun& operator=(const EthernetLocatorRun&) = delete;
    explicit operator bool() const { return m_started; }

private:
    bool& m_busy;
    bool m_started = false;
    std::optional<WindowBusy> m_window;
    std::optional<BusyPointer> m_pointer;
};
