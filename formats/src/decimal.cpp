// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/decimal.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace gridmedoids::formats {
namespace {

constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();

// Past every magnitude that can fit 32 bits at any scale, so that any
// number of digits is read without overflow.
constexpr std::int64_t kBeyond = kHighest + 2;

// An exponent this far out is as far as any: it leaves no value in range
// but 0, and 0 with too many decimals.
constexpr std::int64_t kFarExponent = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Decimal parse_decimal(std::string_view text) {
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    std::int64_t magnitude = 0;
    std::int64_t written_decimals = 0;
    std::size_t digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (is_digit(c)) {
            magnitude = std::min(magnitude * 10 + (c - '0'), kBeyond);
            ++digits;
            written_decimals += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return {0, 0, DecimalFault::not_a_number};
    }
    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool below = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            ++at;
        }
        const std::size_t first = at;
        for (; at < text.size() && is_digit(text[at]); ++at) {
            exponent = std::min(exponent * 10 + (text[at] - '0'), kFarExponent);
        }
        if (at == first) {
            return {0, 0, DecimalFault::not_a_number};
        }
        exponent = below ? -exponent : exponent;
    }
    if (at != text.size()) {
        return {0, 0, DecimalFault::not_a_number};
    }
    std::int64_t decimals = written_decimals - exponent;
    if (decimals > kMostDecimals) {
        return {0, 0, DecimalFault::too_many_decimals};
    }
    // A positive exponent beyond the decimals written makes a whole number.
    for (; decimals < 0 && magnitude != 0; ++decimals) {
        magnitude = std::min(magnitude * 10, kBeyond);
    }
    decimals = std::max<std::int64_t>(decimals, 0);
    const std::int64_t units = negative ? -magnitude : magnitude;
    if (units < kLowest || units > kHighest) {
        return {0, 0, DecimalFault::too_large};
    }
    return {units, static_cast<int>(decimals), DecimalFault::none};
}

char* put_scaled(char* at, std::int64_t value, int decimals) {
    // Digits from the last, into a buffer that holds any 64-bit value.
    std::array<char, 24> digits{};
    std::size_t count = 0;
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 || count <= static_cast<std::size_t>(decimals));
    if (value < 0) {
        *at++ = '-';
    }
    while (count > 0) {
        if (count == static_cast<std::size_t>(decimals)) {
            *at++ = '.';
        }
        *at++ = digits[--count];
    }
    return at;
}

std::string scaled_text(std::int64_t value, int decimals) {
    std::array<char, 24> text{};
    char* const end = put_scaled(text.data(), value, decimals);
    return std::string(text.data(), end);
}

}  // namespace gridmedoids::formats
