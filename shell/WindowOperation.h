#pragma once

#include "AppContext.h"

#include <QList>

// One operation of a window at a time. While one lives the window counts as running, the
// controls that start its operations are disabled, and the window outlives the handler (it
// is a WindowBusy). A handler asks mayStart() first; the buttons being disabled, only a
// caller from outside (another window, a keyboard shortcut racing the disable) is refused.
class WindowOperation : public WindowBusy {
public:
    WindowOperation(AppContext& context, QWidget* window);
    ~WindowOperation();

    // The controls that start the window's operations, disabled while one runs and given
    // back their state afterwards.
    static void setActions(QWidget* window, const QList<QWidget*>& actions);
    static bool running(const QWidget* window);
    // Not running, not unloading, and no exchange waiting (which the status box then says).
    static bool mayStart(AppContext& context, const QWidget* window);

private:
    QList<QPointer<QWidget>> m_disabled;
};
