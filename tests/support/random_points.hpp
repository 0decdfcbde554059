// SPDX-License-Identifier: MIT
// Random points spread as the engine's agreement tests want them: on the
// grid, at one position or a few, off the grid, across the full 32-bit
// range, in blobs; each spread a kind of input where a shortcut of the
// engine switches its way.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::testing {

enum class Spread {
    grid,
    one_position,
    two_positions,  // (0, 0) and (19, 4), a quarter and three quarters
    corners,
    near_grid,
    full_range,
    wide,            // many distinct positions, a few repeated
    wide_repeated,   // many positions, most of them repeated
    far_off,         // across [-10^6, 10^6] on both axes
    vast,            // across [0, 2^29] on both axes: sums of squares just past 2^64
    far_off_corner,  // a small square at (10^6, -10^6)
    lattice,         // every fifth position of [0, 400]: many equal distances
    // Two small squares at opposite corners of the full range: distances
    // near 2^32 whose squares round, so that different ones compute alike.
    opposite_corners,
    // The four corners of the full range, within 3 of each: squared
    // distances beyond 2^64, their sums beyond 2^96.
    range_corners,
    // Three gaussian blobs of unequal weight: clusters whose mean lies far
    // from their geometric median.
    blobs,
};

inline Cluster random_points(Spread spread, std::size_t n, std::mt19937& gen) {
    const auto uniform = [&gen](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(gen);
    };
    const Point corners[] = {{0, 0}, {19, 0}, {0, 4}, {19, 4}};
    Cluster points;
    for (std::size_t i = 0; i < n; ++i) {
        switch (spread) {
            case Spread::grid:
                points.push_back({uniform(0, 19), uniform(0, 4)});
                break;
            case Spread::one_position:
                points.push_back({13, 2});
                break;
            case Spread::two_positions:
                points.push_back(uniform(0, 3) == 0 ? Point{0, 0} : Point{19, 4});
                break;
            case Spread::corners:
                points.push_back(corners[uniform(0, 3)]);
                break;
            case Spread::near_grid:  // off the grid, with repeated positions
                points.push_back({uniform(-300, 300), uniform(-40, 40)});
                break;
            case Spread::full_range:
                points.push_back({uniform(INT32_MIN, INT32_MAX), uniform(INT32_MIN, INT32_MAX)});
                break;
            case Spread::wide:
                points.push_back({uniform(0, 499), uniform(0, 499)});
                break;
            case Spread::wide_repeated:
                points.push_back({uniform(0, 44), uniform(0, 44)});
                break;
            case Spread::far_off:
                points.push_back({uniform(-1'000'000, 1'000'000), uniform(-1'000'000, 1'000'000)});
                break;
            case Spread::vast:
                points.push_back({uniform(0, 1 << 29), uniform(0, 1 << 29)});
                break;
            case Spread::far_off_corner:
                points.push_back({1'000'000 - uniform(0, 400), -1'000'000 + uniform(0, 400)});
                break;
            case Spread::lattice:
                points.push_back({5 * uniform(0, 80), 5 * uniform(0, 80)});
                break;
            case Spread::opposite_corners:
                if (uniform(0, 1) == 0) {
                    points.push_back({INT32_MIN + uniform(0, 40), INT32_MIN + uniform(0, 40)});
                } else {
                    points.push_back({INT32_MAX - uniform(0, 40), INT32_MAX - uniform(0, 40)});
                }
                break;
            case Spread::range_corners:
                points.push_back(
                    {uniform(0, 1) == 0 ? INT32_MIN + uniform(0, 3) : INT32_MAX - uniform(0, 3),
                     uniform(0, 1) == 0 ? INT32_MIN + uniform(0, 3) : INT32_MAX - uniform(0, 3)});
                break;
            case Spread::blobs: {
                const int blob = uniform(0, 5);
                const double x0 = blob < 3 ? 0 : (blob < 5 ? 900 : -400);
                const double y0 = blob < 3 ? 0 : (blob < 5 ? 300 : 700);
                std::normal_distribution<double> around(0.0, blob < 3 ? 40.0 : 120.0);
                points.push_back({static_cast<std::int32_t>(std::lround(x0 + around(gen))),
                                  static_cast<std::int32_t>(std::lround(y0 + around(gen)))});
                break;
            }
        }
    }
    return points;
}

}  // namespace gridmedoids::testing
