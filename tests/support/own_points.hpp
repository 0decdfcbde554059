// SPDX-License-Identifier: MIT
// A person's own points with many distinct positions: n distinct points
// drawn at random from a side by side square, coded in order (point i at
// position i), the same on every machine for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::testing {

inline CodedPoints<std::uint32_t> distinct_points(std::size_t n, std::int32_t side, unsigned seed) {
    const auto cells = static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side);
    if (n > cells) {
        throw std::invalid_argument("distinct_points: more points than cells");
    }
    std::mt19937_64 gen(seed);
    // The cells taken: a bit each where that costs at most 8 bytes per
    // point, else a set of the taken ones.
    const bool by_bits = cells <= 64 * std::uint64_t{n};
    std::vector<bool> taken(by_bits ? cells : 0, false);
    std::unordered_set<std::uint64_t> taken_far;
    const auto take = [&](std::uint64_t cell) {
        if (by_bits) {
            const bool fresh = !taken[cell];
            taken[cell] = true;
            return fresh;
        }
        return taken_far.insert(cell).second;
    };
    CodedPoints<std::uint32_t> points;
    points.positions.reserve(n);
    points.codes.reserve(n);
    while (points.positions.size() < n) {
        const std::uint64_t cell = gen() % cells;
        if (take(cell)) {
            points.codes.push_back(static_cast<std::uint32_t>(points.positions.size()));
            points.positions.push_back(
                {static_cast<std::int32_t>(cell % static_cast<std::uint64_t>(side)),
                 static_cast<std::int32_t>(cell / static_cast<std::uint64_t>(side))});
        }
    }
    return points;
}

}  // namespace gridmedoids::testing
