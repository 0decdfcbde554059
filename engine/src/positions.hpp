// SPDX-License-Identifier: MIT
// The distinct positions of a range, numbered by first appearance, and the
// distances between them. Points at one position are interchangeable in every
// rule of the method (the same distances, so the same sums and the same
// nearest centroid), so the engine works on these numbers, the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "distance.hpp"
#include "gridmedoids/engine.hpp"

namespace gridmedoids::detail {

// A position's code in tables sized by the positions.
using PositionCode = std::uint32_t;

// No code, cluster or index yet.
inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Numbers the distinct positions of a range by first appearance.
struct PositionIndex {
    std::vector<Point> positions;  // code -> position
    // Positions within a small box are found through a table of its cells,
    // others (far off the grid) through a hash map.
    Point low;
    std::int64_t width = 0;
    std::vector<PositionCode> cell;
    std::unordered_map<std::uint64_t, PositionCode> far;
};

// An index with no position yet, fitted to the range's bounding box.
PositionIndex position_index_for(std::span<const Point> points);

// The code of a position of the indexed range, numbering it if it is new.
PositionCode code_for(PositionIndex& index, const Point& p);

// Distances between coded positions, each exactly `distance_to`'s result.
// Few positions (the grid has 100) are tabled once for all passes.
struct DistanceTable {
    explicit DistanceTable(std::span<const Point> positions);

    double operator()(PositionCode from, PositionCode to) const {
        if (!table.empty()) {
            return table[from * positions.size() + to];
        }
        const Point& a = positions[from];
        const Point& b = positions[to];
        return distance_between(static_cast<double>(a.x), static_cast<double>(a.y),
                                static_cast<double>(b.x), static_cast<double>(b.y));
    }

    std::span<const Point> positions;
    std::vector<double> table;
};

// A cluster's census: its distinct positions in order of first appearance,
// and how many members stand at each.
struct Census {
    explicit Census(std::size_t position_count) : slot(position_count, kNone) {}

    std::vector<PositionCode> codes;
    std::vector<std::size_t> counts;  // members at codes[i]
    std::vector<std::uint32_t> slot;  // code -> index in `codes` while taking it, else kNone
};

// Takes the census of the members [first, last); `code_of` reads a member's
// code.
template <class Iterator, class CodeOf>
void take_census(Iterator first, Iterator last, CodeOf code_of, Census& census) {
    census.codes.clear();
    census.counts.clear();
    for (; first != last; ++first) {
        const PositionCode code = code_of(*first);
        std::uint32_t& slot = census.slot[code];
        if (slot == kNone) {
            slot = static_cast<std::uint32_t>(census.codes.size());
            census.codes.push_back(code);
            census.counts.push_back(0);
        }
        ++census.counts[slot];
    }
    for (const PositionCode code : census.codes) {
        census.slot[code] = kNone;
    }
}

// The same for members coded in bytes, faster for many of them: counted in
// four tables, so that runs of one code do not wait on one counter, then
// the order of first appearance read from the front until every code
// counted has been seen.
void take_census_of_bytes(std::span<const std::uint8_t> members, Census& census);

}  // namespace gridmedoids::detail
