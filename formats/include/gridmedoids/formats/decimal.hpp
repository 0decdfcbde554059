// SPDX-License-Identifier: MIT
// Numbers as people write them in their own files (a sign, decimals, an
// exponent: "-0.25", "+3", "1.5e3"), read exactly: never through binary
// floating point. A file's values are all scaled by 10^d, d the most
// decimals any of them has, and clustered as whole numbers; they are
// written back from those whole numbers with d decimals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace gridmedoids::formats {

// The most decimals a value may have: 10^9 still leaves values up to 2.147
// in 32 bits.
inline constexpr int kMostDecimals = 9;

enum class DecimalFault {
    none,
    not_a_number,       // not digits with an optional sign, point and exponent
    too_many_decimals,  // more than kMostDecimals once the exponent is applied
    too_large,          // does not fit 32 bits even at its own decimals
};

// A value as written: `units` / 10^`decimals`, the decimals counted as
// written ("1.50" has two) less the exponent, never below 0.
struct Decimal {
    std::int64_t units = 0;  // within 32 bits when `fault` is none
    int decimals = 0;        // from 0 to kMostDecimals
    DecimalFault fault = DecimalFault::none;
};

// `text` read as [+-]digits[.digits][(e|E)[+-]digits], with at least one
// digit before the exponent, ".5" and "5." included; nothing else, no
// blank.
Decimal parse_decimal(std::string_view text);

// 10^`power`, `power` from 0 to kMostDecimals.
inline std::int64_t power_of_ten(int power) {
    static constexpr std::array<std::int64_t, kMostDecimals + 1> kPowers{
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    return kPowers[static_cast<std::size_t>(power)];
}

// `value` as a whole number at `decimals` (at least its own): its units
// times 10^(decimals - value.decimals), when that fits 32 bits.
inline std::optional<std::int32_t> scaled_to(const Decimal& value, int decimals) {
    // |units| < 2^32 and the factor is at most 10^9: the product fits 64 bits.
    const std::int64_t scaled = value.units * power_of_ten(decimals - value.decimals);
    if (scaled < std::numeric_limits<std::int32_t>::min() ||
        scaled > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(scaled);
}

// Writes `value` / 10^`decimals` with exactly `decimals` decimals ("-0.50"
// for -50 at 2; no point at 0) from `at`, returning the end; at most 22
// bytes for a 64-bit value.
char* put_scaled(char* at, std::int64_t value, int decimals);

std::string scaled_text(std::int64_t value, int decimals);

}  // namespace gridmedoids::formats
