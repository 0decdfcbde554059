// SPDX-License-Identifier: MIT
// Points drawn as the program draws them, from the generator's current
// state: x by random_below(20), then y by random_below(5).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/grid.hpp"

namespace gridmedoids::testing {

inline Cluster grid_points(std::size_t n) {
    Cluster points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t x = random_below(grid::kWidth);
        points.push_back({x, random_below(grid::kHeight)});
    }
    return points;
}

}  // namespace gridmedoids::testing
