#pragma once

#include <QEventLoop>
#include <QObject>

// The one way the program waits. A wait runs a local event loop, so the windows stay live and
// the CPU idles; it ends when its time is up, the moment its source signals (data arrived,
// the line failed), or when the program begins to shut down. Nothing here spins or sleeps
// the thread.
//
// Shutdown is a state of the whole program, as the event loop it interrupts is: once begun,
// every wait in progress ends and every later wait returns at once, so that a handler caught
// in the middle of an exchange unwinds within moments whatever its time-out was.

// A fixed pause of ms milliseconds (pacing, settling times).
void LinkSleep(int ms);

void BeginLinkShutdown();
bool LinkShuttingDown();
// Ends the shutdown state: for a test that shuts a program down and goes on.
void EndLinkShutdown();
// How many waits are running, nested one in another's event loop.
int LinkWaitsInProgress();

// Runs loop for up to ms milliseconds, unless shutting down; the caller has connected the
// signals that end it early.
void RunLinkWait(int ms, QEventLoop& loop);

// Waits up to ms milliseconds, returning early when sender emits any of the wakeOn signals. A
// sender destroyed during the wait simply stops being listened to.
template <typename Sender, typename... Signals>
void LinkWaitFor(int ms, const Sender* sender, Signals... wakeOn) {
    QEventLoop loop;
    if (sender)
        (QObject::connect(sender, wakeOn, &loop, &QEventLoop::quit), ...);
    RunLinkWait(ms, loop);
}
