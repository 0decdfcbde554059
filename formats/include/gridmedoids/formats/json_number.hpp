// SPDX-License-Identifier: MIT
// Numbers as the JSON Lines files of the passes and of the sweep write
// them, one way for both: whole numbers in their digits, a double in the
// fewest digits that read back as the same double, and a value kept as a
// whole number at 10^decimals as the decimal it stands for.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>

#include "gridmedoids/formats/decimal.hpp"

namespace gridmedoids::formats {

// Appends `number`: digits for a whole number, the shortest text that
// reads back as the same value for a double, which must be finite (JSON
// has no infinity).
template <class Number>
requires std::integral<Number> || std::floating_point<Number>
void put_json_number(std::string& out, Number number) {
    // The longest double, as std::to_chars writes it shortest, has 24 bytes.
    std::array<char, 32> text{};
    out.append(text.data(), std::to_chars(text.data(), text.data() + text.size(), number).ptr);
}

// Appends `value` / 10^`decimals` with exactly `decimals` decimals: "-0.50"
// for -50 at 2, no point at 0. Exact, as JSON numbers may be.
inline void put_json_scaled(std::string& out, std::int64_t value, int decimals) {
    std::array<char, 32> text{};
    out.append(text.data(), put_scaled(text.data(), value, decimals));
}

}  // namespace gridmedoids::formats
