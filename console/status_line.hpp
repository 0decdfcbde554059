// A line on a terminal that tells a person how far a long run has come. It
// appears once the work has lasted about a second, is rewritten in place a
// few times a second, and is erased before anything else is written there.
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

class StatusLine {
public:
    // Shows nothing when `terminal` is null. The work starts now.
    StatusLine(std::ostream* terminal, Clock clock);
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;
    ~StatusLine();

    // Shows `step` and how far it has come, when a new line is due.
    void update(std::string_view step, std::uint64_t done, std::uint64_t total);

    // Leaves the terminal's line blank, the cursor at its start.
    void erase();

private:
    bool due();

    std::ostream* terminal_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point shown_at_;
    std::size_t shown_ = 0;  // characters on the line now
};

}  // namespace gridmedoids::console
