// SPDX-License-Identifier: MIT
#include "status_line.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <ostream>
#include <utility>

namespace gridmedoids::console {
namespace {

constexpr auto kQuiet = std::chrono::seconds(1);           // short runs show nothing
constexpr auto kRefresh = std::chrono::milliseconds(250);  // a few lines a second

}  // namespace

StatusLine::StatusLine(std::ostream* terminal, Clock clock, Width width)
    : terminal_(terminal), clock_(std::move(clock)), width_(std::move(width)) {
    if (terminal_ != nullptr) {
        start_ = clock_();
    }
}

StatusLine::~StatusLine() { erase(); }

std::size_t StatusLine::room() const {
    const std::size_t columns = width_ ? width_() : 0;
    return columns == 0 ? std::numeric_limits<std::size_t>::max() : columns - 1;
}

void StatusLine::put_blanks(std::size_t count) {
    std::fill_n(std::ostreambuf_iterator<char>(*terminal_), count, ' ');
}

void StatusLine::update(std::string_view step, std::uint64_t done, std::uint64_t total) {
    if (terminal_ == nullptr) {
        return;
    }
    const auto now = clock_();
    const bool new_step = step != step_;
    if (now - start_ < kQuiet || (shown_ > 0 && !new_step && now - shown_at_ < kRefresh)) {
        return;
    }
    shown_at_ = now;
    step_ = step;
    std::string line = "gridmedoids: ";
    line += step;
    if (total > 0) {
        line += ": " + std::to_string(done >= total ? 100 : done * 100 / total) + "%";
    }
    // Shortened, not wrapped: a wrapped line could not be rewritten in place.
    const std::size_t room_now = room();
    line.resize(std::min(line.size(), room_now));
    *terminal_ << '\r' << line;
    const std::size_t covered = std::min(shown_, room_now);
    if (line.size() < covered) {
        put_blanks(covered - line.size());
    }
    *terminal_ << std::flush;
    shown_ = std::max(line.size(), covered);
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
}

}  // namespace gridmedoids::console
