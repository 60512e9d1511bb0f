#pragma once

#include "AppContext.h"

#include <QList>

// One operation at a time, for the whole program. While one lives it holds the link (see
// LinkContext::holdOperation): other windows' operations are refused, the reads windows start
// by themselves wait for it to end, and its window counts as running, with the controls that
// start its operations disabled (and given back their state after); the window outlives the
// handler (it is a WindowBusy). A handler asks mayStart() first; with the buttons disabled
// and the hold taken, only a caller from inside another operation's wait or message box is
// refused, and the status box says "Busy".
class WindowOperation : public WindowBusy {
public:
    WindowOperation(AppContext& context, QWidget* window);
    ~WindowOperation();

    // The controls that start the window's operations, disabled while one runs and given
    // back their state afterwards.
    static void setActions(QWidget* window, const QList<QWidget*>& actions);
    static bool running(AppContext& context, const QWidget* window);
    // Not running, not unloading, no exchange waiting and no other operation holding the link
    // (which the status box then says).
    static bool mayStart(AppContext& context, const QWidget* window);

private:
    AppContext& m_context;
    const void* m_holder; // kept as it was: the window may go before the operation ends
    bool m_held = false;
    QList<QPointer<QWidget>> m_disabled;
};
