#pragma once
// Ctrl-C, SIGTERM and SIGHUP during offline rendering. The first one is only noted: the work
// stops at its next check and unwinds, so that what the run created is removed; a second one
// ends the program at once.
#include "platform/error.h"

// Installs the handlers (offline modes only: playing has its own quit path).
void catchInterrupts();

// The signal that asked us to stop, or 0.
int interruptSignal();

// Throws Interrupted when a signal has asked us to stop.
void stopIfInterrupted();

class Interrupted : public platform::UserError {
  public:
    explicit Interrupted(int signal);
};

// Ends the process by the signal itself, with the default action, so that the parent sees the
// usual status (128 + the signal number in a shell).
[[noreturn]] void endByInterrupt(int signal);
