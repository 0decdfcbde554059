// SPDX-License-Identifier: MIT
// A line on a terminal that tells a person how far a long run has come. It
// appears once the work has lasted about a second, shows each new step at
// once and the progress within a step a few times a second, always within
// the terminal's width, and is erased before anything else is written there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace gridmedoids::console {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The terminal's width in columns as it is now; 0 when it is not known.
using Width = std::function<std::size_t()>;

class StatusLine {
public:
    // Shows nothing when `terminal` is null. The work starts now.
    StatusLine(std::ostream* terminal, Clock clock, Width width = {});
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;
    ~StatusLine();

    // Shows `step` and how far it has come, when a new line is due: a step
    // other than the one shown is due at once.
    void update(std::string_view step, std::uint64_t done, std::uint64_t total);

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
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point shown_at_;
    std::string step_;       // the step on the line now
    std::size_t shown_ = 0;  // characters on the line now
};

}  // namespace gridmedoids::console
