#include "status_line.hpp"

#include <ostream>
#include <utility>

namespace gridmedoids::console {
namespace {

constexpr auto kQuiet = std::chrono::seconds(1);           // short runs show nothing
constexpr auto kRefresh = std::chrono::milliseconds(250);  // a few lines a second

}  // namespace

StatusLine::StatusLine(std::ostream* terminal, Clock clock)
    : terminal_(terminal), clock_(std::move(clock)) {
    if (terminal_ != nullptr) {
        start_ = clock_();
    }
}

StatusLine::~StatusLine() { erase(); }

bool StatusLine::due() {
    const auto now = clock_();
    if (now - start_ < kQuiet || (shown_ > 0 && now - shown_at_ < kRefresh)) {
        return false;
    }
    shown_at_ = now;
    return true;
}

void StatusLine::update(std::string_view step, std::uint64_t done, std::uint64_t total) {
    if (terminal_ == nullptr || !due()) {
        return;
    }
    std::string line = "gridmedoids: ";
    line += step;
    if (total > 0) {
        line += ": " + std::to_string(done >= total ? 100 : done * 100 / total) + "%";
    }
    const std::size_t length = line.size();
    if (length < shown_) {
        line.append(shown_ - length, ' ');
    }
    *terminal_ << '\r' << line << std::flush;
    shown_ = line.size();
}

void StatusLine::erase() {
    if (terminal_ == nullptr || shown_ == 0) {
        return;
    }
    *terminal_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
    shown_ = 0;
}

}  // namespace gridmedoids::console
