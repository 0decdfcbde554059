// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids {
namespace {

struct DistanceCase {
    Point from;
    std::int32_t x;
    std::int32_t y;
    double expected;
};

TEST(DistanceTo, KnownDistancesOnTheGrid) {
    const DistanceCase cases[] = {
        {{7, 3}, 7, 3, 0.0},
        {{0, 0}, 3, 4, 5.0},
        {{3, 4}, 0, 0, 5.0},
        {{2, 1}, 5, 5, 5.0},
        {{0, 0}, 19, 4, std::sqrt(377.0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(distance_to(c.from, c.x, c.y), c.expected)
            << "(" << c.from.x << ", " << c.from.y << ") to (" << c.x << ", " << c.y << ")";
    }
}

TEST(DistanceTo, IsTheRoundedRootOfTheIntegerSumOfSquaresAndSymmetric) {
    for (std::int32_t px = 0; px < 20; ++px) {
        for (std::int32_t py = 0; py < 5; ++py) {
            for (std::int32_t qx = 0; qx < 20; ++qx) {
                for (std::int32_t qy = 0; qy < 5; ++qy) {
                    const std::int32_t s = (px - qx) * (px - qx) + (py - qy) * (py - qy);
                    const double d = distance_to({px, py}, qx, qy);
                    ASSERT_EQ(d, std::sqrt(static_cast<double>(s)));
                    ASSERT_EQ(d, distance_to({qx, qy}, px, py));
                }
            }
        }
    }
}

TEST(DistanceTo, ExtremeCoordinatesDoNotOverflow) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // The difference needs 33 bits with its sign, so subtracting in std::int32_t would overflow; a
    // double holds it exactly.
    const double span = 4294967295.0;  // hi - lo
    EXPECT_DOUBLE_EQ(distance_to({lo, lo}, hi, hi), std::sqrt(2.0) * span);
    // Here the square is 2^64 - 2^33 + 1. A double near it drops the final 1, yet the root still
    // rounds to 2^32 - 1, so equality holds. The diagonal above carries the rounding of sqrt(2)
    // and of the product, hence its comparison within a few units in the last place.
    EXPECT_EQ(distance_to({lo, 0}, hi, 0), span);
    EXPECT_EQ(distance_to({hi, hi}, hi, hi), 0.0);
}

TEST(RandomBelow, IsOneGeneratorValueReducedModuloTheBound) {
    for (const std::int32_t bound : {1, 5, 20, 7919}) {
        std::srand(99);
        std::vector<int> expected;
        expected.reserve(200);
        for (int i = 0; i < 200; ++i) {
            expected.push_back(std::rand() % bound);
        }
        // One more value marks where the generator stands after 200 draws. A call that took a
        // second value, say to reject and retry, would shift the comparison at the end of the
        // loop.
        const int after = std::rand();
        std::srand(99);
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(random_below(bound), expected[static_cast<std::size_t>(i)]) << bound;
        }
        EXPECT_EQ(std::rand(), after) << "one value per call, bound " << bound;
    }
}

TEST(RandomBelow, GridBoundsCoverEveryValueAndNoOther) {
    // The fixed seed makes the run repeatable. With bound 20, 2000 draws give about 100 to a
    // value; since the range is asserted before the insertion, a set of bound elements must be the
    // whole of [0, bound).
    std::srand(5);
    for (const std::int32_t bound : {5, 20}) {
        std::set<std::int32_t> seen;
        for (int i = 0; i < 2000; ++i) {
            const auto v = random_below(bound);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, bound);
            seen.insert(v);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(bound));
    }
}

TEST(RandomBelow, RejectsBoundsBelowOne) {
    EXPECT_THROW(random_below(0), std::invalid_argument);
    EXPECT_THROW(random_below(-3), std::invalid_argument);
}

// Another generator: a congruential one, as some C libraries have.
unsigned other_state = 0;
void other_srand(unsigned seed) { other_state = seed; }
// The state wraps modulo 2^32 and the result is its bits 16 to 30, so it lies in 0 to 32767. From
// state 1 the next state is 1103527590, and dividing by 65536 gives 16838.
int other_rand() {
    other_state = other_state * 1103515245U + 12345U;
    return static_cast<int>((other_state / 65536U) % 32768U);
}

constexpr RandValues::Kernel kKernels[] = {RandValues::Kernel::vector, RandValues::Kernel::plain};

const char* name_of(RandValues::Kernel kernel) {
    return kernel == RandValues::Kernel::vector ? "vector" : "plain";
}

TEST(RandAfterSrand, GivesExactlyRandsValues) {
    // Single values and blocks of lengths around the vector's width, around
    // a batch of words and past two, in turn, so that blocks start and end
    // at every place of a group of four and of a batch; both ways of making
    // the words.
    const unsigned seeds[] = {0U,          1U,          2U,          17U,        4096U,
                              2147483647U, 2147483648U, 3000000000U, 4294967295U};
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 511, 512, 513, 1025};
    for (const RandValues::Kernel kernel : kKernels) {
        for (const unsigned seed : seeds) {
            RandValues values = rand_after_srand(seed).made_by(kernel);
#ifdef __GLIBC__
            EXPECT_EQ(values.library_rand(), nullptr)
                << "glibc's generator is reproduced, seed " << seed;
#endif
            // Seeding has to follow rand_after_srand, which touches the library's generator
            // itself; from here std::rand() starts at the first value, as values does.
            std::srand(seed);
            std::vector<std::int32_t> block(1025);
            // One round of the lengths takes 2637 values in blocks and 14 singly, 2651 in all.
            // That is 3 more than a multiple of four, so the next round meets the same lengths at
            // other places of a group of four.
            for (std::size_t turn = 0; turn < 3 * std::size(lengths); ++turn) {
                const std::size_t length = lengths[turn % std::size(lengths)];
                ASSERT_EQ(values.next(), std::rand()) << name_of(kernel) << ", seed " << seed;
                const std::span<std::int32_t> part(block.data(), length);
                values.fill(part);
                for (const std::int32_t value : part) {
                    ASSERT_EQ(value, std::rand())
                        << name_of(kernel) << ", seed " << seed << ", block of " << length;
                }
            }
        }
    }
}

TEST(RandAfterSrand, LeavesTheLibraryGeneratorAsSeedingLeftIt) {
    for (const unsigned seed : {0U, 7U, 4294967295U}) {
        RandValues values = rand_after_srand(seed);
        // A non-null function means that the values come from the library's generator itself.
        // Taking one would then advance it, and the comparison below could not hold.
        if (values.library_rand() != nullptr) {
            GTEST_SKIP() << "this C library's generator is not reproduced";
        }
        // The library's next value is the first of the sequence, as after
        // std::srand(seed), and taking reproduced values does not advance it.
        const std::int32_t first = values.next();
        EXPECT_EQ(std::rand(), first) << "seed " << seed;
    }
}

TEST(RandAfterSrand, LongRunsStayExact) {
    for (const RandValues::Kernel kernel : kKernels) {
        for (const unsigned seed : {5U, 1766400000U, 4294967295U}) {
            RandValues values = rand_after_srand(seed).made_by(kernel);
            std::srand(seed);
            std::vector<std::int32_t> block(1'000'000);
            // A single fill of a million values, unlike the short blocks above, shows an error
            // that appears only after many batches; the message gives the index of the first wrong
            // value.
            values.fill(block);
            for (std::size_t i = 0; i < block.size(); ++i) {
                ASSERT_EQ(block[i], std::rand())
                    << name_of(kernel) << ", seed " << seed << ", value " << i;
            }
        }
    }
}

TEST(RandAfterSrand, AnotherGeneratorIsUsedItself) {
    RandValues values = rand_after_srand(99, &other_srand, &other_rand);
    EXPECT_EQ(values.library_rand(), &other_rand);
    other_srand(99);
    std::vector<std::int32_t> expected(100);
    for (std::int32_t& value : expected) {
        value = other_rand();
    }
    // The values are drawn through other_rand, which shares other_state with the loop above.
    // Without this second seeding, next() would go on from value 101 instead of value 1.
    other_srand(99);
    for (const std::int32_t value : expected) {
        ASSERT_EQ(values.next(), value);
    }
}

}  // namespace
}  // namespace gridmedoids
