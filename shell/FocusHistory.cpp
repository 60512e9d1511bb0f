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

FocusState& state() {
    static FocusState s;
    return s;
}
} // namespace

void TrackWindowFocus() {
    static bool tracking = false;
    if (tracking || !qGuiApp)
        return;
    tracking = true;
    state().current = QGuiApplication::focusWindow();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* now) {
        FocusState& s = state();
        if (now) {
            s.lastArrived = now;
            s.lastArrivalFromOwn = s.current && s.current != now;
        }
        s.current = now;
    });
}

bool ActivatedFromOwnWindow(const QWidget* window) {
    const QWidget* top = window ? window->window() : nullptr;
    const FocusState& s = state();
    return top && s.lastArrived && s.lastArrived == top->windowHandle() && s.lastArrivalFromOwn;
}
