// SPDX-License-Identifier: MIT
// A line of a format's input that the format does not allow: which line,
// and what is wrong with it, the line quoted as every reader quotes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quoting.hpp"

namespace gridmedoids::formats {

// How much of a faulty line a message shows: as much as of anything from
// outside.
inline constexpr std::size_t kExcerpt = common::kExcerpt;

// A line that is not part of the format; `line` counts from 1.
class FormatFault : public std::runtime_error {
public:
    FormatFault(std::uint64_t line, const std::string& what)
        : std::runtime_error(what), line_(line) {}
    [[nodiscard]] std::uint64_t line() const { return line_; }

private:
    std::uint64_t line_;
};

// The first kExcerpt bytes of `line` in quotes, and "..." when it is
// longer.
std::string excerpt(std::string_view line);

// "NAME:LINE: WHAT", as a message names the place of a fault; `name` as
// common::input_name shows it.
std::string located(std::string_view name, const FormatFault& fault);

}  // namespace gridmedoids::formats
