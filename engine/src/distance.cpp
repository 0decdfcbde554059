// SPDX-License-Identifier: MIT
// The distance, through which every comparison of two positions goes.
#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/engine.hpp"

namespace gridmedoids {

double distance_to(const Point& p, std::int32_t x, std::int32_t y) {
    return distance_between(static_cast<double>(p.x), static_cast<double>(p.y),
                            static_cast<double>(x), static_cast<double>(y));
}

}  // namespace gridmedoids
