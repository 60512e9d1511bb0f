#pragma once

#include "BusyPointer.h"
#include "WindowOperation.h"

#include <optional>

// One handler's run in the Ethernet module window: refused (false) while another of the
// window's runs is under way or an exchange waits anywhere; while it lasts it is the window's
// operation (its actions off, the window kept alive though a wait may close it) and the
// hourglass shows.
class EthernetLocatorRun {
public:
    EthernetLocatorRun(AppContext& context, QWidget* window) {
        if (!WindowOperation::mayStart(context, window))
            return;
        m_operation.emplace(context, window);
        m_pointer.emplace();
    }
    EthernetLocatorRun(const EthernetLocatorRun&) = delete;
    EthernetLocatorRun& operator=(const EthernetLocatorRun&) = delete;
    explicit operator bool() const { return m_operation.has_value(); }

private:
    std::optional<WindowOperation> m_operation;
    std::optional<BusyPointer> m_pointer;
};
