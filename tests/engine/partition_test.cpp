// SPDX-License-Identifier: MIT
// The partition's sort against a plain stable sort, across its switches:
// one level of buckets or two, buckets sorted by insertion or by radix, with
// one digit or two.
#include "partition.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace gridmedoids::detail {
namespace {

struct Dealt {
    std::uint32_t number;
    std::uint8_t code;
    friend bool operator==(const Dealt&, const Dealt&) = default;
};

TEST(Deal, IsAStableSortByClusterNumber) {
    struct Case {
        std::uint32_t k;
        std::uint32_t lowest;  // numbers drawn from [lowest, lowest + spread)
        std::uint32_t spread;
    };
    const Case cases[] = {
        {1, 0, 1},
        {10, 0, 10},
        {1024, 0, 1024},
        {1025, 0, 1025},
        {5000, 0, 5000},                     // buckets of two numbers, radix sorted
        {2147483647, 0, 2147483647},         // buckets of one member or none
        {2147483647, 1U << 30U, 1U << 20U},  // crowded buckets, one digit
        {2147483647, 1U << 30U, 1U << 25U},  // crowded buckets, two digits
    };
    std::mt19937 gen(5);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> codes(20000);
        std::vector<std::uint32_t> numbers(codes.size());
        std::vector<Dealt> expected;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            codes[i] = static_cast<std::uint8_t>(gen() % 100);
            numbers[i] = c.lowest + static_cast<std::uint32_t>(gen() % c.spread);
            expected.push_back({numbers[i], codes[i]});
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Dealt& a, const Dealt& b) { return a.number < b.number; });

        const Partition<std::uint8_t> dealt = deal(std::move(codes), std::move(numbers), c.k);
        std::vector<Dealt> actual;
        for (std::size_t b = 0; b + 1 < dealt.bucket_bounds.size(); ++b) {
            for (std::size_t m = dealt.bucket_bounds[b]; m < dealt.bucket_bounds[b + 1]; ++m) {
                actual.push_back({dealt.number_of(b, dealt.members[m]),
                                  Partition<std::uint8_t>::code_of(dealt.members[m])});
            }
        }
        EXPECT_EQ(actual, expected) << "k " << c.k << ", numbers from " << c.lowest;
    }
}

}  // namespace
}  // namespace gridmedoids::detail
