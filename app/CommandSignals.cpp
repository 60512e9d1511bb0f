/*
 * Notes the first of SIGINT, SIGTERM or SIGHUP in a flag that the command polls through
 * CommandSignal(). While a SignalsEndAtOnce lives, the handler instead writes a newline to
 * standard error and exits with 128 plus the number.
 */
#include "CommandSignals.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_endAtOnce = 0;

// Only what is safe in a signal handler.
void onSignal(int number) {
    if (g_endAtOnce) {
        const char newline = '\n';
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, &newline, 1);
        ::_exit(128 + number);
    }
    if (g_signal == 0)
        g_signal = number;
}
} // namespace

void CatchCommandSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes a read or write that the signal interrupts carry on rather than fail.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

int CommandSignal() {
    return g_signal;
}

SignalsEndAtOnce::SignalsEndAtOnce() {
    if (g_signal != 0)
        ::_exit(128 + g_signal);
    g_endAtOnce = 1;
}

SignalsEndAtOnce::~SignalsEndAtOnce() {
    g_endAtOnce = 0;
}
