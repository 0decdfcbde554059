// SPDX-License-Identifier: MIT
// What a run leaves behind when a signal ends it: a status line on the
// terminal, temporary files beside the outputs. SIGINT, SIGTERM, SIGHUP and
// SIGPIPE end a run by default; while any cleanup is registered, one
// handler does every registered cleanup first and then ends the process by
// the same signal, so that the parent still sees the signal.
#pragma once

#include <csignal>

namespace gridmedoids::common {

// A cleanup that a signal's handler may run, given the signal:
// async-signal-safe calls only.
using SignalCleanup = void (*)(int signal);

// Runs `cleanup` when one of the ending signals arrives, from now until it
// is removed. A signal that was ignored or caught before is left alone;
// each is given back as it was once the last cleanup is removed. Returns
// false when every slot (a few) is taken.
bool add_signal_cleanup(SignalCleanup cleanup);
void remove_signal_cleanup(SignalCleanup cleanup);

// Holds the ending signals back for the scope, so that a step and the
// record of what it left (a file created and its name registered) happen
// together or not at all; one that arrived meanwhile is delivered after.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
    ~EndingSignalsHeld();

private:
    sigset_t before_{};
};

}  // namespace gridmedoids::common
