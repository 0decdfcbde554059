// SPDX-License-Identifier: MIT
// cluster_points under random use, at sizes the direct method cannot reach:
// exactly k clusters holding every point exactly once, the same result for
// the same seed, one draw per point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "gridmedoids/engine.hpp"
#include "point_printer.hpp"

namespace gridmedoids {
namespace {

Cluster sorted(Cluster points) {
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return points;
}

TEST(Properties, EveryPointOnceInExactlyKClustersSameForSameSeed) {
    std::mt19937 gen(31337);
    const auto any = [&gen](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(gen);
    };
    for (int round = 0; round < 60; ++round) {
        // Grid points, a wider box, or any 32-bit coordinates. Off the grid
        // most positions are distinct and the method is quadratic in them.
        const int spread = round % 3;
        const auto n = static_cast<std::size_t>(any(0, spread == 0 ? 20000 : 1500));
        Cluster points;
        for (std::size_t i = 0; i < n; ++i) {
            switch (spread) {
                case 0:
                    points.push_back({any(0, 19), any(0, 4)});
                    break;
                case 1:
                    points.push_back({any(-2000, 2000), any(-50, 50)});
                    break;
                default:
                    points.push_back({any(INT32_MIN, INT32_MAX), any(INT32_MIN, INT32_MAX)});
                    break;
            }
        }
        const std::int32_t k = any(1, 2 * static_cast<std::int32_t>(n) + 3);
        const auto seed = static_cast<unsigned>(round);

        std::srand(seed);
        for (std::size_t i = 0; i < n; ++i) {
            std::rand();
        }
        const int after_draws = std::rand();

        std::srand(seed);
        const ClusterSet clusters = cluster_points(points.begin(), points.end(), k);
        EXPECT_EQ(std::rand(), after_draws) << "one draw per point, round " << round;
        ASSERT_EQ(clusters.size(), static_cast<std::size_t>(k)) << "round " << round;
        Cluster all;
        for (const Cluster& cluster : clusters) {
            all.insert(all.end(), cluster.begin(), cluster.end());
        }
        EXPECT_EQ(sorted(all), sorted(points)) << "round " << round;

        std::srand(seed);
        EXPECT_EQ(cluster_points(points.begin(), points.end(), k), clusters) << "round " << round;
    }
}

}  // namespace
}  // namespace gridmedoids
