// SPDX-License-Identifier: MIT
// The one way a whole number is read from text, in a line of a format and
// in an option's value alike: decimal digits, a sign in front of them
// (only '-' in the formats, which write no '+'), and nothing else: no blank
// before, in or after it. Blanks separate the fields of a line; they are
// never part of a number.
#pragma once

#include <cstdint>
#include <string_view>

namespace gridmedoids::formats {

enum class NumberFault { none, not_a_number, out_of_range };

struct WholeNumber {
    std::int64_t value = 0;  // when `fault` is none
    NumberFault fault = NumberFault::none;
};

enum class Signs { minus, plus_or_minus };

// `text` as a number from `low` to `high`, which lie within 64 bits'
// range less one; any number of leading zeros.
WholeNumber parse_whole(std::string_view text, std::int64_t low, std::int64_t high,
                        Signs signs = Signs::minus);

}  // namespace gridmedoids::formats
