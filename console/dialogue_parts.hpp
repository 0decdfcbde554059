// SPDX-License-Identifier: MIT
// The dialogue's parts on their own: reading a count and the words of its
// messages. The dialogue is made of them (and of the grid's drawing and the
// report's writer); its tests and the fuzz target take them one by one.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace gridmedoids::console {

enum class CountError { none, not_an_integer, out_of_range, end_of_input };

struct CountReply {
    std::int32_t value = 0;
    CountError error = CountError::none;
    std::string read;  // with an error: the text found where the count should start
};

// Skips whitespace, then reads optionally signed decimal digits as a 32-bit
// count. What follows the digits stays in the input. A reply that is not a
// count is read on up to the next whitespace, as far as its first
// kReadExcerpt bytes.
CountReply read_count(std::istream& in);

inline constexpr std::size_t kReadExcerpt = 20;

}  // namespace gridmedoids::console
