// SPDX-License-Identifier: MIT
// The program's grid of 20 by 5 positions, x from 0 to 19 and y from 0 to 4,
// and the one-byte code of a position on it: row by row, y * 20 + x. The
// engine itself takes points anywhere; this is the shared vocabulary of the
// programs, their tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::grid {

inline constexpr std::int32_t kWidth = 20;
inline constexpr std::int32_t kHeight = 5;
inline constexpr std::size_t kPositions = std::size_t{kWidth} * kHeight;

// Whether p lies on the grid.
constexpr bool on_grid(const Point& p) {
    return p.x >= 0 && p.x < kWidth && p.y >= 0 && p.y < kHeight;
}

// The code of a position on the grid.
constexpr std::size_t code_of(std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
}

// The position of a code below kPositions.
constexpr Point position_of(std::size_t code) {
    return {static_cast<std::int32_t>(code % kWidth), static_cast<std::int32_t>(code / kWidth)};
}

}  // namespace gridmedoids::grid
