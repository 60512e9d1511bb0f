/*
 * Keeps one process-wide record of focus moves between top-level windows, fed by the application's
 * focus signal, so that a window can tell whether it was reached from another of ours.
 */
#include "FocusHistory.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
struct FocusState {
    QPointer<QWindow> current;
    QPointer<QWindow> lastArrived;
    bool lastArrivalFromOwn = false;
};

FocusState& focusState() {
    static FocusState s;
    return s;
}
} // namespace

void TrackWindowFocus() {
    static bool tracking = false;
    // Connects at most once, and only once a QGuiApplication exists; called earlier it does
    // nothing and can be called again.
    if (tracking || !qGuiApp)
        return;
    tracking = true;
    focusState().current = QGuiApplication::focusWindow();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* now) {
        FocusState& s = focusState();
        // A null focus, when the program loses it, records no arrival and clears current, so the
        // next arrival counts as coming from outside.
        if (now) {
            s.lastArrived = now;
            s.lastArrivalFromOwn = s.current && s.current != now;
        }
        s.current = now;
    });
}

bool ActivatedFromOwnWindow(const QWidget* window) {
    const QWidget* top = window ? window->window() : nullptr;
    const FocusState& s = focusState();
    return top && s.lastArrived && s.lastArrived == top->windowHandle() && s.lastArrivalFromOwn;
}
