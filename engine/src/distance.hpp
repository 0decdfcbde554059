// SPDX-License-Identifier: MIT
// The one formula of the distance, inline for the loops that take many.
#pragma once

#include <cmath>

namespace gridmedoids::detail {

// The distance between (ax, ay) and (bx, by), each coordinate converted
// from 32 bits. Differences of 32-bit values are exact in double, and so
// are their squares and sum while the sum stays below 2^53: the only
// rounding is then the square root, as with an integer sum of squares.
inline double distance_between(double ax, double ay, double bx, double by) {
    const double dx = ax - bx;
    const double dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace gridmedoids::detail
