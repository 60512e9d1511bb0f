/*
 * Turns SIGTERM and SIGINT into a close of the given window by way of a socket pair. The handler
 * only writes a byte to one end. A notifier on the other end, running in the event loop, drains
 * the pending bytes and closes the window.
 */
#include "SignalClose.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: a byte into the pipe, read by the event loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}
} // namespace

void CloseOnTerminationSignals(QWidget* window) {
    // The pair is made once; if it cannot be made, no handlers are installed and the signals keep
    // their default action.
    if (g_signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
        char bytes[16];
        // The read end is nonblocking, so this loop drains every byte from signals that arrive
        // together and stops once none are left; several signals give a single close.
        while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0) {
        }
        // The window may already be gone by the time the event loop gets here.
        if (target)
            target->close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal are resumed rather than failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
