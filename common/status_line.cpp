// SPDX-License-Identifier: MIT
#include "status_line.hpp"

#include <sys/ioctl.h>  // TIOCGWINSZ: a terminal's width, which C++ itself cannot ask
#include <unistd.h>     // write: all that a signal's handler may use to erase the line

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <limits>
#include <ostream>
#include <utility>

#include "ending_signals.hpp"

namespace gridmedoids::common {
namespace {

constexpr auto kQuiet = std::chrono::seconds(1);           // short runs show nothing
constexpr auto kRefresh = std::chrono::milliseconds(250);  // a few lines a second

// Columns kept free behind the line: the two where a terminal echoes "^C"
// at an interrupt, and the last, where a terminal would wrap.
constexpr std::size_t kEcho = 2;
constexpr std::size_t kKeptFree = kEcho + 1;

// What the handlers need, of the one type that a handler may read safely:
// the line's descriptor, the characters on it, the width last measured
// (for when the handler cannot measure it) and whether the window changed.
volatile std::sig_atomic_t signal_descriptor = -1;
volatile std::sig_atomic_t signal_shown = 0;
volatile std::sig_atomic_t known_columns = 0;
volatile std::sig_atomic_t resized = 0;
struct sigaction resize_before {};
bool resize_caught = false;  // SIGWINCH's handler is ours

std::sig_atomic_t as_signal_value(std::size_t value) {
    return static_cast<std::sig_atomic_t>(
        std::min<std::size_t>(value, std::numeric_limits<std::sig_atomic_t>::max()));
}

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

// Leaves the line blank from where the cursor stands, `behind` characters
// after the line's start, on a terminal of `columns` (0: not known). While
// the line and `blanks` columns from its start lie before the last column,
// they are blanked, as any terminal shows blanks. Else the window was
// narrowed under the line, and a terminal that wraps its lines again when
// its window narrows has spread it over the rows above the cursor: up to
// the first of them, and everything from there down erased. Allocates
// nothing, for the signal's handler.
template <class Put>
void put_erasure(Put&& put, std::size_t behind, std::size_t blanks, std::size_t columns) {
    static constexpr std::array<char, 64> kBlanks = [] {
        std::array<char, 64> spaces{};
        spaces.fill(' ');
        return spaces;
    }();
    put("\r", 1);
    if (columns == 0 || std::max(behind, blanks) < columns) {
        for (std::size_t left = blanks; left > 0;) {
            const std::size_t some = std::min(left, kBlanks.size());
            put(kBlanks.data(), some);
            left -= some;
        }
        put("\r", 1);
        return;
    }
    if (const std::size_t rows = behind > 0 ? (behind - 1) / columns : 0; rows > 0) {
        std::array<char, 24> up{};
        auto at = up.end();
        *--at = 'A';
        for (std::size_t left = rows; left > 0; left /= 10) {
            *--at = static_cast<char>('0' + left % 10);
        }
        *--at = '[';
        *--at = '\033';
        put(at, static_cast<std::size_t>(up.end() - at));
    }
    put("\033[J", 3);
}

void erase_for_signal(int signal) {
    const int descriptor = signal_descriptor;
    const auto shown = static_cast<std::size_t>(signal_shown);
    if (descriptor < 0 || shown == 0) {
        return;
    }
    // The window may have changed since the line was drawn: measured now,
    // by a single system call.
    winsize size{};
    const std::size_t columns = ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0
                                    ? size.ws_col
                                    : static_cast<std::size_t>(known_columns);
    // Only an interrupt typed at the terminal echoes; blanking those two
    // columns after any signal costs nothing.
    put_erasure(
        [descriptor](const char* text, std::size_t count) { write_whole(descriptor, text, count); },
        shown + (signal == SIGINT ? kEcho : 0), shown + kEcho, columns);
}

void note_resize(int /*signal*/) { resized = 1; }

// The longest of the step's names that fits `room` with the progress,
// first after the program's name, then alone. Narrower than any, the
// shortest is cut.
std::string compose(std::string_view program, std::initializer_list<std::string_view> names,
                    std::string_view progress, std::size_t room) {
    for (const std::string_view prefix : {program, std::string_view{}}) {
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

std::size_t terminal_width(int descriptor) {
    winsize size{};
    return ioctl(descriptor, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

StatusLine::StatusLine(std::ostream* terminal, Clock clock, Width width, int descriptor,
                       std::string_view program)
    : terminal_(terminal),
      clock_(std::move(clock)),
      width_(std::move(width)),
      program_(std::string(program) + ": ") {
    if (terminal_ == nullptr) {
        return;
    }
    start_ = clock_();
    if (descriptor < 0) {
        return;
    }
    signal_descriptor = descriptor;
    signal_shown = 0;
    known_columns = 0;
    resized = 0;
    caught_ = add_signal_cleanup(erase_for_signal);
    if (sigaction(SIGWINCH, nullptr, &resize_before) == 0 &&
        (resize_before.sa_flags & SA_SIGINFO) == 0 && resize_before.sa_handler == SIG_DFL) {
        struct sigaction action {};
        action.sa_handler = note_resize;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;  // a resize interrupts no read or write
        resize_caught = sigaction(SIGWINCH, &action, nullptr) == 0;
    }
}

StatusLine::~StatusLine() {
    erase();
    if (resize_caught) {
        sigaction(SIGWINCH, &resize_before, nullptr);
        resize_caught = false;
    }
    if (caught_) {
        remove_signal_cleanup(erase_for_signal);
        signal_descriptor = -1;
    }
}

std::size_t StatusLine::columns() const { return width_ ? width_() : 0; }

std::size_t StatusLine::room(std::size_t columns) {
    return columns == 0 ? std::numeric_limits<std::size_t>::max()
                        : columns - std::min(columns, kKeptFree);
}

void StatusLine::clear(std::size_t columns) {
    put_erasure(
        [this](const char* text, std::size_t size) {
            terminal_->write(text, static_cast<std::streamsize>(size));
        },
        shown_, shown_, columns);
    shown_ = 0;
    if (caught_) {
        signal_shown = 0;
    }
}

void StatusLine::update(std::initializer_list<std::string_view> names, std::uint64_t done,
                        std::uint64_t total) {
    if (terminal_ == nullptr) {
        return;
    }
    const auto now = clock_();
    const std::string_view step = *names.begin();
    const bool new_step = step != step_;
    const bool resize = resized != 0;
    if (now - start_ < kQuiet ||
        (shown_ > 0 && !new_step && !resize && now - shown_at_ < kRefresh)) {
        return;
    }
    resized = 0;
    shown_at_ = now;
    step_ = step;
    const std::string progress =
        total > 0 ? ": " + std::to_string(done >= total ? 100 : done * 100 / total) + "%" : "";
    // Shortened, not wrapped: a wrapped line could not be rewritten in place.
    const std::size_t columns_now = columns();
    const std::size_t room_now = room(columns_now);
    if (shown_ > room_now) {
        // Narrowed: what is left of the longer line goes first.
        clear(columns_now);
    }
    const std::string line = compose(program_, names, progress, room_now);
    const std::size_t covered = shown_;
    shown_ = std::max(line.size(), covered);
    if (caught_) {
        signal_shown = as_signal_value(shown_);
        known_columns = as_signal_value(columns_now);
    }
    *terminal_ << '\r' << line;
    if (line.size() < covered) {
        std::fill_n(std::ostreambuf_iterator<char>(*terminal_), covered - line.size(), ' ');
    }
    *terminal_ << std::flush;
}

void StatusLine::erase() {
    if (terminal_ == nullptr || shown_ == 0) {
        return;
    }
    clear(columns());
    *terminal_ << std::flush;
    step_.clear();
}

}  // namespace gridmedoids::common
