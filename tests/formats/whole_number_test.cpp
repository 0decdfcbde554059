// SPDX-License-Identifier: MIT
// One rule for every whole number read from text: a sign, digits, nothing
// else, and any number of digits read without overflow.
#include "gridmedoids/formats/whole_number.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gridmedoids::formats {
namespace {

// Feeds parse_whole a table of texts, each with inclusive bounds and the signs it may carry, and
// compares both parts of the result with the row. The rows sit on both sides of the rules: the
// bounds themselves and one past them, padding zeros, overlong digit strings, stray signs and
// spaces. In every refused row the value is 0, as it also is for an accepted "0", so the fault has
// to be read before the value.
TEST(WholeNumber, DigitsAndASignAndNothingElse) {
    struct Case {
        std::string text;
        std::int64_t low;
        std::int64_t high;
        Signs signs;
        WholeNumber expected;
    };
    // The literal takes a 64-bit type before the minus applies, so the least 32-bit value comes
    // out as written.
    constexpr std::int64_t kLeast = -2147483648;
    constexpr std::int64_t kMost = 2147483647;
    const auto none = NumberFault::none;
    const auto not_one = NumberFault::not_a_number;
    const auto beyond = NumberFault::out_of_range;
    // 18446744073709551617 is 2^64 + 1: summed in 64 bits with wraparound it would come out as 1,
    // within 0 to 4294967295, so that row passes only if overflow is noticed while the digits are
    // read.
    const std::vector<Case> cases = {
        {"0", kLeast, kMost, Signs::minus, {0, none}},
        {"-0", kLeast, kMost, Signs::minus, {0, none}},
        {"-2147483648", kLeast, kMost, Signs::minus, {kLeast, none}},
        {"2147483647", kLeast, kMost, Signs::minus, {kMost, none}},
        {"-2147483649", kLeast, kMost, Signs::minus, {0, beyond}},
        {"2147483648", kLeast, kMost, Signs::minus, {0, beyond}},
        {"000000000000000000000000000042", kLeast, kMost, Signs::minus, {42, none}},
        {"18446744073709551616", kLeast, kMost, Signs::minus, {0, beyond}},
        {"18446744073709551617", 0, 4294967295, Signs::minus, {0, beyond}},
        {std::string(100000, '7'), kLeast, kMost, Signs::minus, {0, beyond}},
        {std::string(100001, '7'), kLeast, kMost, Signs::minus, {0, beyond}},
        {"-" + std::string(99999, '9'), kLeast, kMost, Signs::minus, {0, beyond}},
        {"9223372036854775807", 0, 9223372036854775807, Signs::minus, {9223372036854775807, none}},
        {"9223372036854775808", 0, 9223372036854775807, Signs::minus, {0, beyond}},
        {"4294967295", 0, 4294967295, Signs::minus, {4294967295, none}},
        {"4294967296", 0, 4294967295, Signs::minus, {0, beyond}},
        {"-1", 0, 4294967295, Signs::minus, {0, beyond}},
        {"+5", kLeast, kMost, Signs::plus_or_minus, {5, none}},
        {"+5", kLeast, kMost, Signs::minus, {0, not_one}},
        {"", kLeast, kMost, Signs::minus, {0, not_one}},
        {"-", kLeast, kMost, Signs::minus, {0, not_one}},
        {"+", kLeast, kMost, Signs::plus_or_minus, {0, not_one}},
        {"--5", kLeast, kMost, Signs::minus, {0, not_one}},
        {" 5", kLeast, kMost, Signs::plus_or_minus, {0, not_one}},
        {"5 ", kLeast, kMost, Signs::plus_or_minus, {0, not_one}},
        {"5\t", kLeast, kMost, Signs::minus, {0, not_one}},
        {"0x10", kLeast, kMost, Signs::minus, {0, not_one}},
        {"1e3", kLeast, kMost, Signs::minus, {0, not_one}},
    };
    for (const Case& c : cases) {
        const WholeNumber got = parse_whole(c.text, c.low, c.high, c.signs);
        // The text is cut to 40 characters so that a failing row of 100000 digits does not flood
        // the output.
        EXPECT_EQ(got.fault, c.expected.fault) << c.text.substr(0, 40);
        EXPECT_EQ(got.value, c.expected.value) << c.text.substr(0, 40);
    }
}

}  // namespace
}  // namespace gridmedoids::formats
