// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/whole_number.hpp"

#include <algorithm>

namespace gridmedoids::formats {

// Checks that the text is an optional sign and then digits alone, gathers them as an unsigned
// magnitude, and applies the sign and the exact limits last. A '+' counts as a sign only when
// `signs` allows it; empty text or a lone sign is not a number.
WholeNumber parse_whole(std::string_view text, std::int64_t low, std::int64_t high, Signs signs) {
    const bool negative = !text.empty() && text.front() == '-';
    const bool plus = !text.empty() && text.front() == '+' && signs == Signs::plus_or_minus;
    const std::string_view digits = text.substr(negative || plus ? 1 : 0);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {0, NumberFault::not_a_number};
    }
    // The magnitude stops growing once it is past both limits, so that any
    // number of digits is read without overflow.
    const std::uint64_t most =
        std::max<std::uint64_t>(low < 0 ? 0 - static_cast<std::uint64_t>(low) : 0,
                                high > 0 ? static_cast<std::uint64_t>(high) : 0);
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        // With limits -128 and 127, `most` is 128: "999" goes 9, 99, then 129, since 99 is above
        // 128 / 10 + 1.
        magnitude = magnitude > most / 10 + 1
                        ? most + 1
                        : std::min(magnitude * 10 + static_cast<unsigned>(c - '0'), most + 1);
    }
    if (magnitude > most) {
        return {0, NumberFault::out_of_range};
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    // The magnitude was held only to the wider of the two limits: with -128 and 127, "128" gets
    // this far.
    if (value < low || value > high) {
        return {0, NumberFault::out_of_range};
    }
    return {value, NumberFault::none};
}

}  // namespace gridmedoids::formats
