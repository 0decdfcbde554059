// SPDX-License-Identifier: MIT
#include "ending_signals.hpp"

#include <array>
#include <csignal>  // and POSIX's sigaction, sigprocmask
#include <cstddef>

namespace gridmedoids::common {
namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Read by the handler: only whole pointers, each written in one store
// while the signals are held.
std::array<volatile SignalCleanup, 4> cleanups{};
unsigned caught = 0;  // the signals whose handler is ours, one bit each

sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

void set_action(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // One cleanup at a time, should a second signal come during it.
    action.sa_mask = ending_set();
    sigaction(signal, &action, nullptr);
}

void clean_up_then_end(int signal) {
    for (const SignalCleanup cleanup : cleanups) {
        if (cleanup != nullptr) {
            cleanup(signal);
        }
    }
    set_action(signal, SIG_DFL);
    // Delivered once this handler returns, the signal being blocked in it;
    // the process ends there, so nothing it was doing resumes.
    raise(signal);
}

bool any_registered() {
    for (const SignalCleanup cleanup : cleanups) {
        if (cleanup != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool add_signal_cleanup(SignalCleanup cleanup) {
    const EndingSignalsHeld held;
    if (!any_registered()) {
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            struct sigaction before {};
            if (sigaction(kEndingSignals[i], nullptr, &before) == 0 &&
                (before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_DFL) {
                set_action(kEndingSignals[i], clean_up_then_end);
                caught |= 1U << i;
            }
        }
    }
    for (volatile SignalCleanup& slot : cleanups) {
        if (slot == nullptr) {
            slot = cleanup;
            return true;
        }
    }
    return false;
}

// cppcheck-suppress constParameter ; a function, compared, never written through
void remove_signal_cleanup(SignalCleanup cleanup) {
    const EndingSignalsHeld held;
    for (volatile SignalCleanup& slot : cleanups) {
        if (slot == cleanup) {
            slot = nullptr;
            break;
        }
    }
    if (any_registered()) {
        return;
    }
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        if ((caught & (1U << i)) != 0) {
            set_action(kEndingSignals[i], SIG_DFL);
        }
    }
    caught = 0;
}

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t set = ending_set();
    sigprocmask(SIG_BLOCK, &set, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace gridmedoids::common
