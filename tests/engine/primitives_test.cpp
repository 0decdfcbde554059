/*
 * Holds distance_to and random_below to values worked out beside them: known distances, the
 * rounded root of an integer sum of squares, and what std::rand gives from the same seed. The draw
 * tests share the C library's one global generator, so a test that needs known values must seed it
 * with std::srand first and take no stray value in between. Bounds below one are expected to throw
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <stdexcept>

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
                    // The widest pair differs by 19 and 4, so s is at most 361 + 16 = 377. It fits
                    // the integer and converts to double exactly, which leaves the square root as
                    // the one rounding and lets the test ask for equality.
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
    const double span = 4294967295.0;  // hi - lo
    EXPECT_DOUBLE_EQ(distance_to({lo, lo}, hi, hi), std::sqrt(2.0) * span);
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
        const int after = std::rand();
        // The second seeding replays the sequence from its start: the 200 draws below must match
        // expected and leave the generator where after was read, at value 201.
        std::srand(99);
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(random_below(bound), expected[static_cast<std::size_t>(i)]) << bound;
        }
        EXPECT_EQ(std::rand(), after) << "one value per call, bound " << bound;
    }
}

TEST(RandomBelow, GridBoundsCoverEveryValueAndNoOther) {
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

}  // namespace
}  // namespace gridmedoids
