// SPDX-License-Identifier: MIT
// A line on a terminal that tells a person how far a long run has come. It
// appears once the work has lasted about a second, shows each new step at
// once and the progress within a step a few times a second, always within
// the terminal's width, and is erased before anything else is written there
// and before a signal ends the run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

namespace gridmedoids::common {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The terminal's width in columns as it is now; 0 when it is not known.
using Width = std::function<std::size_t()>;

// The columns of the terminal at `descriptor`; 0 when it is not known.
std::size_t terminal_width(int descriptor);

class StatusLine {
public:
    // Shows nothing when `terminal` is null. The work starts now; each line
    // starts with "PROGRAM: " where it fits. With the descriptor behind
    // `terminal`, SIGINT, SIGTERM, SIGHUP and SIGPIPE erase the line there,
    // then end the process as they would have, and SIGWINCH has the line
    // drawn again at once in the new width; a signal that was ignored or
    // caught before is left alone, and each is given back as it was when
    // the line ends. One such line at a time.
    StatusLine(std::ostream* terminal, Clock clock, Width width = {}, int descriptor = -1,
               std::string_view program = "gridmedoids");
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;
    ~StatusLine();

    // Shows the step and how far it has come, when a new line is due: a
    // step other than the one shown is due at once, and so is any step
    // once the window changed size. `names` are the step's names from the
    // longest to the shortest, the first of them telling the step: the line
    // takes the longest that fits with the progress, so that the figures
    // stay whole on any terminal of 20 columns or more.
    void update(std::initializer_list<std::string_view> names, std::uint64_t done,
                std::uint64_t total);

    // Whether the line is shown at all: a terminal was given.
    [[nodiscard]] bool may_show() const { return terminal_ != nullptr; }

    // Leaves the terminal's line blank, the cursor at its start. Allocates
    // nothing, so that it can come before a message about memory.
    void erase();

private:
    // The terminal's columns now, and the most characters a line may take
    // in them.
    [[nodiscard]] std::size_t columns() const;
    static std::size_t room(std::size_t columns);
    void clear(std::size_t columns);

    std::ostream* terminal_;
    Clock clock_;
    Width width_;
    std::string program_;
    bool caught_ = false;  // this line's handlers are installed
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point shown_at_;
    std::string step_;       // the step on the line now
    std::size_t shown_ = 0;  // characters on the line now: the cursor stands behind them
};

}  // namespace gridmedoids::common
