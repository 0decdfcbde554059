// SPDX-License-Identifier: MIT
// The distinct positions of a range, numbered by first appearance, and the
// distances between them. Points at one position are interchangeable in every
// rule of the method (the same distances, so the same sums and the same
// nearest medoid), so the engine works on these numbers, the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/engine.hpp"

namespace gridmedoids::detail {

// A position's code in tables sized by the positions.
using PositionCode = std::uint32_t;

// Numbers the distinct positions of a range by first appearance.
struct PositionIndex {
    std::vector<Point> positions;  // code -> position
    // Positions within a small box are found through a table of its cells,
    // others (far off the grid) through a hash table.
    Point low;
    std::int64_t width = 0;
    std::vector<PositionCode> cell;
    CodesByPosition far;
};

// An index with no position yet, fitted to the range's bounding box.
PositionIndex position_index_for(std::span<const Point> points);

// The code of a position of the indexed range, numbering it if it is new.
PositionCode code_for(PositionIndex& index, const Point& p);

// The empty mark, the distances and the census are public; named here too
// so that the engine calls them as it calls its own parts.
using gridmedoids::Census;
using gridmedoids::DistanceTable;
using gridmedoids::kNone;
using gridmedoids::take_census;

// The same for members coded in bytes, faster for many of them: counted in
// a histogram, then the order of first appearance read from the front until
// every code counted has been seen.
void take_census_of_bytes(std::span<const std::uint8_t> members, Census<std::uint8_t>& census);

}  // namespace gridmedoids::detail
