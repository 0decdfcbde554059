// SPDX-License-Identifier: MIT
// The distance, through which every comparison of two positions goes.
#include <cmath>

#include "gridmedoids/engine.hpp"

namespace gridmedoids {

double distance_to(const Point& p, std::int32_t x, std::int32_t y) {
    // Differences of 32-bit values are exact in double, and so are their
    // squares and sum while the sum stays below 2^53: the only rounding is
    // then the square root, as with an integer sum of squares.
    const double dx = static_cast<double>(p.x) - static_cast<double>(x);
    const double dy = static_cast<double>(p.y) - static_cast<double>(y);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace gridmedoids
