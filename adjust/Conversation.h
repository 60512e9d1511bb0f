#pragma once

#include "AppContext.h"

#include <QString>

// One handler's exchanges with the calibrator. It keeps the window alive while the handler
// runs. Once the technician has closed the window nothing more is sent, and closing() tells
// the handler to stop before it touches the window or shows a message. A handler started
// while another exchange waits for its reply sends nothing at all (the status box says the
// calibrator is busy), and stops the same way.
class Conversation {
public:
    Conversation(AppContext& context, QWidget* window)
        : m_context(context), m_busy(context, window), m_refused(context.refuseWhileExchanging()) {}

    // Sends through the active driver; every command of these windows ends its reply at the
    // status code. An empty reply when nothing was sent.
    QString send(const QString& command, short timeout, bool waitForAck = true);
    // A fixed settling pause.
    void pause(int ms);
    bool closing() const {
        return m_refused || m_busy.unloading() || m_context.links().shuttingDown();
    }

private:
    AppContext& m_context;
    WindowBusy m_busy;
    const bool m_refused;
};
