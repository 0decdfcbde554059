// SPDX-License-Identifier: MIT
// The program's grid of 20 by 5 positions, x from 0 to 19 and y from 0 to 4,
// the one-byte code of a position on it (row by row, y * 20 + x) and the
// drawing of points on it. The engine itself takes points anywhere; this is
// the shared vocabulary of the programs, their tests and the benchmarks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/huge_pages.hpp"
#include "gridmedoids/rand_values.hpp"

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

// Told how many points are drawn so far.
using Drawn = std::function<void(std::uint64_t done)>;

// The drawing tells its progress after this many points.
inline constexpr std::size_t kDrawnEvery = std::size_t{1} << 16U;

// `count` points of the grid as codes (none for a count of 0 or less),
// drawn in order: x by the next value modulo kWidth, then y by the next
// modulo kHeight. The codes are allocated before any draw.
inline CodedPoints<std::uint8_t> draw_grid_points(std::int32_t count, RandValues& values,
                                                  const Drawn& drawn_so_far = {}) {
    CodedPoints<std::uint8_t> points;
    for (std::size_t code = 0; code < kPositions; ++code) {
        points.positions.push_back(position_of(code));
    }
    const std::size_t size = count > 0 ? static_cast<std::size_t>(count) : 0;
    points.codes.reserve(size);
    advise_huge_pages(points.codes.data(), size);
    // The values come in blocks, x and y of each point in turn. The codes
    // grow as they are drawn, so that their pages are first touched here,
    // where the progress is told, rather than all at once before.
    std::array<std::int32_t, kValueBlock> drawn{};
    std::size_t told = 0;
    for (std::size_t first = 0; first < size; first += drawn.size() / 2) {
        const std::size_t block = std::min(drawn.size() / 2, size - first);
        if (first + block > points.codes.size()) {
            points.codes.resize(std::min(size, first + kDrawnEvery));
        }
        values.fill(std::span(drawn).first(2 * block));
        // Through plain pointers, so that the compiler can vectorise the
        // loop; values are never negative, so unsigned remainders are the
        // same, and cheaper.
        const std::int32_t* const pairs = drawn.data();
        std::uint8_t* const codes = points.codes.data() + first;
        for (std::size_t i = 0; i < block; ++i) {
            const std::uint32_t x = static_cast<std::uint32_t>(pairs[2 * i]) % kWidth;
            const std::uint32_t y = static_cast<std::uint32_t>(pairs[2 * i + 1]) % kHeight;
            codes[i] = static_cast<std::uint8_t>(y * kWidth + x);
        }
        if (drawn_so_far && first - told >= kDrawnEvery) {
            told = first;
            drawn_so_far(first);
        }
    }
    return points;
}

}  // namespace gridmedoids::grid
