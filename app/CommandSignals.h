#pragma once

// SIGINT, SIGTERM and SIGHUP while a command runs. The handler only notes the first signal:
// the command asks CommandSignal() between its exchanges, so that the exchange under way is
// finished, the access mode is left and the command says how far it got before it ends with
// 128 + the signal's number. Later signals change nothing, so they cannot cut that short.
void CatchCommandSignals();

// The first signal caught, or 0.
int CommandSignal();

// While one lives (a question waiting for the technician's answer, nothing sent and no access
// mode entered) a signal ends the program at once with 128 + its number, as it would without
// the handler: a blocked read of the terminal would otherwise never notice it.
class SignalsEndAtOnce {
public:
    SignalsEndAtOnce();
    ~SignalsEndAtOnce();
    SignalsEndAtOnce(const SignalsEndAtOnce&) = delete;
    SignalsEndAtOnce& operator=(const SignalsEndAtOnce&) = delete;
};
