#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// The one way the links wait. A wait runs a local event loop, so the windows stay live and
// the CPU idles; it ends when its time is up or, for a wait on a source, the moment the
// source signals (data arrived, the line failed). Nothing here spins or sleeps the thread.

// A fixed pause of ms milliseconds (pacing, settling times).
void LinkSleep(int ms);

// Waits up to ms milliseconds, returning early when sender emits signal. A sender that is
// destroyed during the wait simply stops being listened to.
template <typename Sender, typename Signal>
void LinkWaitFor(int ms, const Sender* sender, Signal signal) {
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (sender)
        QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}
