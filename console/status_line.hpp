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

namespace gridmedoids::console {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The terminal's width in columns as it is now; 0 when it is not known.
using Width = std::function<std::size_t()>;

class StatusLine {
public:
    // Shows nothing when `terminal` is null. The work starts now. With the
    // descriptor behind `terminal`, SIGINT, SIGTERM, SIGHUP and SIGPIPE
    // erase the line there, then end the process as they would have; a
    // signal that was ignored or caught before is left alone, and each is
    // given back as it was when the line ends. One such line at a time.
    StatusLine(std::ostream* terminal, Clock clock, Width width = {}, int descriptor = -1);
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;
    ~StatusLine();

    // Shows the step and how far it has come, when a new line is due: a
    // step other than the one shown is due at once. `names` are the step's
    // names from the longest to the shortest, the first of them telling
    // the step: the line takes the longest that fits with the progress, so
    // that the figures stay whole on any terminal of 20 columns or more.
    void update(std::initializer_list<std::string_view> names, std::uint64_t done,
                std::uint64_t total);

    // Leaves the terminal's line blank, the cursor at its start. Allocates
    // nothing, so that it can come before a message about memory.
    void erase();

private:
    // The most characters a line may take now: one column is kept free, so
    // that no terminal wraps the line.
    [[nodiscard]] std::size_t room() const;
    void put_blanks(std::size_t count);

    std::ostream* terminal_;
    Clock clock_;
    Width width_;
    unsigned caught_ = 0;  // the signals whose handler this line installed, one bit each
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point shown_at_;
    std::string step_;       // the step on the line now
    std::size_t shown_ = 0;  // characters on the line now
};

}  // namespace gridmedoids::console
