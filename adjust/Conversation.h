#pragma once

#include "AppContext.h"

#include <QString>

// One handler's exchanges with the calibrator. It keeps the window alive while the handler
// runs. Once the technician has closed the window nothing more is sent, and closing() tells
// the handler to stop before it touches the window or shows a message.
class Conversation {
public:
    Conversation(AppContext& context, QWidget* window)
        : m_context(context), m_busy(context, window) {}

    // Sends through the active driver; every command of these windows ends its reply at the
    // status code. An empty reply when nothing was sent.
    QString send(const QString& command, short timeout, bool waitForAck = true);
    // A fixed settling pause.
    void pause(int ms);
    bool closing() const { return m_busy.unloading(); }

private:
    AppContext& m_context;
    WindowBusy m_busy;
};
