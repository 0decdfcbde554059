// SPDX-License-Identifier: MIT
#include "status_line.hpp"

#include <unistd.h>  // write: all that a signal's handler may use to erase the line

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <limits>
#include <ostream>
#include <utility>

namespace gridmedoids::console {
namespace {

constexpr auto kQuiet = std::chrono::seconds(1);           // short runs show nothing
constexpr auto kRefresh = std::chrono::milliseconds(250);  // a few lines a second

constexpr std::string_view kProgram = "gridmedoids: ";

// The signals that end a run by default while the line may be showing.
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What the handler erases: the line's descriptor and the columns it may
// cover, set before each line goes out. Of the one type that a handler may
// read safely.
volatile std::sig_atomic_t signal_descriptor = -1;
volatile std::sig_atomic_t signal_columns = 0;

void write_whole(int descriptor, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(descriptor, text, size);
        if (put > 0) {
            text += put;
            size -= static_cast<std::size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            return;
        }
    }
}

void set_action(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // One erasure at a time, should a second signal come during it.
    for (const int other : kEndingSignals) {
        sigaddset(&action.sa_mask, other);
    }
    sigaction(signal, &action, nullptr);
}

// Blanks the line with write(2) alone, then ends the process by the same
// signal with its default action, so that the parent sees the signal.
void erase_then_end(int signal) {
    const int descriptor = signal_descriptor;
    auto columns = static_cast<std::size_t>(signal_columns);
    if (descriptor >= 0 && columns > 0) {
        static constexpr std::array<char, 64> kBlanks = [] {
            std::array<char, 64> blanks{};
            blanks.fill(' ');
            return blanks;
        }();
        write_whole(descriptor, "\r", 1);
        while (columns > 0) {
            const std::size_t some = std::min(columns, kBlanks.size());
            write_whole(descriptor, kBlanks.data(), some);
            columns -= some;
        }
        write_whole(descriptor, "\r", 1);
    }
    set_action(signal, SIG_DFL);
    // Delivered once this handler returns, the signal being blocked in it;
    // the process ends there, so nothing it was doing resumes.
    std::raise(signal);
}

// The longest of the step's names that fits `room` with the progress,
// first after the program's name, then alone. Narrower than any, the
// shortest is cut.
std::string compose(std::initializer_list<std::string_view> names, std::string_view progress,
                    std::size_t room) {
    for (const std::string_view prefix : {kProgram, std::string_view{}}) {
        for (const std::string_view name : names) {
            if (prefix.size() + name.size() + progress.size() <= room) {
                std::string line(prefix);
                line += name;
                line += progress;
                return line;
            }
        }
    }
    std::string line(*std::prev(names.end()));
    line += progress;
    line.resize(std::min(line.size(), room));
    return line;
}

}  // namespace

StatusLine::StatusLine(std::ostream* terminal, Clock clock, Width width, int descriptor)
    : terminal_(terminal), clock_(std::move(clock)), width_(std::move(width)) {
    if (terminal_ == nullptr) {
        return;
    }
    start_ = clock_();
    if (descriptor < 0) {
        return;
    }
    signal_descriptor = descriptor;
    signal_columns = 0;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        struct sigaction before {};
        if (sigaction(kEndingSignals[i], nullptr, &before) == 0 &&
            (before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_DFL) {
            set_action(kEndingSignals[i], erase_then_end);
            caught_ |= 1U << i;
        }
    }
}

StatusLine::~StatusLine() {
    erase();
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        if ((caught_ & (1U << i)) != 0) {
            set_action(kEndingSignals[i], SIG_DFL);
        }
    }
    if (caught_ != 0) {
        signal_descriptor = -1;
    }
}

std::size_t StatusLine::room() const {
    const std::size_t columns = width_ ? width_() : 0;
    return columns == 0 ? std::numeric_limits<std::size_t>::max() : columns - 1;
}

void StatusLine::put_blanks(std::size_t count) {
    std::fill_n(std::ostreambuf_iterator<char>(*terminal_), count, ' ');
}

void StatusLine::update(std::initializer_list<std::string_view> names, std::uint64_t done,
                        std::uint64_t total) {
    if (terminal_ == nullptr) {
        return;
    }
    const auto now = clock_();
    const std::string_view step = *names.begin();
    const bool new_step = step != step_;
    if (now - start_ < kQuiet || (shown_ > 0 && !new_step && now - shown_at_ < kRefresh)) {
        return;
    }
    shown_at_ = now;
    step_ = step;
    const std::string progress =
        total > 0 ? ": " + std::to_string(done >= total ? 100 : done * 100 / total) + "%" : "";
    // Shortened, not wrapped: a wrapped line could not be rewritten in place.
    const std::size_t room_now = room();
    const std::string line = compose(names, progress, room_now);
    const std::size_t covered = std::min(shown_, room_now);
    shown_ = std::max(line.size(), covered);
    if (caught_ != 0) {
        // Two more for the "^C" that the terminal echoes behind the line.
        signal_columns = static_cast<std::sig_atomic_t>(std::min<std::size_t>(
            {shown_ + 2, room_now, std::numeric_limits<std::sig_atomic_t>::max()}));
    }
    *terminal_ << '\r' << line;
    if (line.size() < covered) {
        put_blanks(covered - line.size());
    }
    *terminal_ << std::flush;
}

void StatusLine::erase() {
    if (terminal_ == nullptr || shown_ == 0) {
        return;
    }
    *terminal_ << '\r';
    put_blanks(std::min(shown_, room()));
    *terminal_ << '\r' << std::flush;
    shown_ = 0;
    step_.clear();
    if (caught_ != 0) {
        signal_columns = 0;
    }
}

}  // namespace gridmedoids::console
