// SPDX-License-Identifier: MIT
// The partition's sort against a plain stable sort, across its switches:
// one level of buckets or two, buckets sorted by insertion or by radix, with
// one digit or two; the counting that it and the rest of the engine share.
#include "partition.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace gridmedoids::detail {
namespace {

struct Member {
    std::uint32_t number;
    std::uint8_t code;
    friend bool operator==(const Member&, const Member&) = default;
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
        std::vector<Member> expected;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            codes[i] = static_cast<std::uint8_t>(gen() % 100);
            numbers[i] = c.lowest + static_cast<std::uint32_t>(gen() % c.spread);
            expected.push_back({numbers[i], codes[i]});
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Member& a, const Member& b) { return a.number < b.number; });

        const ManyClusters<std::uint8_t> dealt = deal(std::move(codes), std::move(numbers), c.k);
        std::vector<Member> actual;
        for (std::size_t b = 0; b + 1 < dealt.bucket_bounds.size(); ++b) {
            for (std::size_t m = dealt.bucket_bounds[b]; m < dealt.bucket_bounds[b + 1]; ++m) {
                actual.push_back({dealt.number_of(b, dealt.members[m]),
                                  ManyClusters<std::uint8_t>::code_of(dealt.members[m])});
            }
        }
        EXPECT_EQ(actual, expected) << "k " << c.k << ", numbers from " << c.lowest;
    }
}

// The histogram against plain counting, for every lane count the engine
// uses and ranges that start and end at every place of a round of lanes.
template <std::size_t Lanes>
void expect_plain_counts() {
    std::mt19937 gen(11);
    std::vector<std::uint8_t> keys(1000);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Runs of one key, then mixed keys.
        keys[i] = static_cast<std::uint8_t>(i < 300 ? 7 : gen() % 200);
    }
    for (std::size_t first = 0; first < 2 * Lanes; ++first) {
        for (std::size_t last = keys.size() - 2 * Lanes; last <= keys.size(); ++last) {
            std::vector<std::size_t> expected(200, 3);
            for (std::size_t i = first; i < last; ++i) {
                ++expected[keys[i]];
            }
            Histogram<std::uint32_t, Lanes> histogram(200);
            histogram.count(first, last, [&](std::size_t i) { return keys[i]; });
            std::vector<std::size_t> totals(200, 3);  // added to, not replaced
            histogram.add_to(std::span(totals));
            ASSERT_EQ(totals, expected) << Lanes << " lanes, [" << first << ", " << last << ")";
        }
    }
}

TEST(Histogram, CountsEveryKeyOnceWithAnyNumberOfTables) {
    expect_plain_counts<1>();
    expect_plain_counts<4>();
    expect_plain_counts<8>();
}

TEST(CountingSort, IsAStableSortByGroup) {
    // More elements than a block of the scatter's places, fewer than a
    // progress block and more, and groups left empty.
    std::mt19937 gen(13);
    for (const std::size_t count : {0UL, 1UL, 511UL, 513UL, 70000UL}) {
        std::vector<Member> elements(count);
        for (std::size_t i = 0; i < count; ++i) {
            elements[i] = {static_cast<std::uint32_t>(gen() % 50) * 2,
                           static_cast<std::uint8_t>(i)};
        }
        std::vector<Member> sorted(count);
        ProgressThrottle throttle;
        counting_sort(
            count, 100, &throttle, [&](std::size_t i) { return std::size_t{elements[i].number}; },
            [&](std::size_t i, std::size_t to) { sorted[to] = elements[i]; });
        std::vector<Member> expected = elements;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Member& a, const Member& b) { return a.number < b.number; });
        EXPECT_EQ(sorted, expected) << count << " elements";
    }
}

TEST(Remainder, EqualsTheRemainderForEveryDrawAndDivisor) {
    // Divisors at every width and power of two, and one past; draws at the
    // ends of their range, around multiples of the divisor, and spread
    // through it.
    const std::uint32_t divisors[] = {
        1U,     2U,     3U,     5U,       10U,       20U,         255U,        256U,       257U,
        65535U, 65536U, 65537U, 1000000U, 1U << 30U, 2147483647U, 2147483648U, 4294967295U};
    std::mt19937 random(7);
    for (const std::uint32_t d : divisors) {
        const Remainder below(d);
        std::vector<std::uint32_t> draws = {0U, 1U, 2147483646U, 2147483647U};
        for (const std::uint64_t multiple :
             {std::uint64_t{d}, std::uint64_t{d} * 2, (std::uint64_t{2147483647} / d) * d}) {
            for (const std::uint64_t near : {multiple - 1, multiple, multiple + 1}) {
                if (near < (std::uint64_t{1} << 31U)) {
                    draws.push_back(static_cast<std::uint32_t>(near));
                }
            }
        }
        for (int i = 0; i < 100000; ++i) {
            draws.push_back(static_cast<std::uint32_t>(random() >> 1U));
        }
        for (const std::uint32_t x : draws) {
            ASSERT_EQ(below(x), x % d) << x << " mod " << d;
        }
    }
}

}  // namespace
}  // namespace gridmedoids::detail
