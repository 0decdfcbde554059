// SPDX-License-Identifier: MIT
// Numbering the distinct positions of a range, and the distances between them.
#include "positions.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "counting.hpp"

namespace gridmedoids::detail {
namespace {

// Boxes of up to this many cells are numbered through a table.
constexpr std::int64_t kTableCells = std::int64_t{1} << 16;

// Both corners lie inside the box, so a single point has low equal to high and a width and height
// of 1.
struct Box {
    Point low;
    Point high;
};

// The range must hold at least one point, since the first one seeds both corners; both callers
// return early on an empty range.
Box bounding_box(std::span<const Point> points) {
    Box box{points.front(), points.front()};
    for (const Point& p : points) {
        box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y)};
        box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y)};
    }
    return box;
}

// The box's width and height when it has at most kTableCells cells, else none.
std::optional<std::pair<std::int64_t, std::int64_t>> small_box(const Box& box) {
    // Widened to 64 bits before subtracting, so that far-apart coordinates cannot overflow. Both
    // ends count: x from 3 to 5 is a width of 3.
    const std::int64_t width = std::int64_t{box.high.x} - box.low.x + 1;
    const std::int64_t height = std::int64_t{box.high.y} - box.low.y + 1;
    // The sides are tested before their product, which is therefore formed only when each is at
    // most 65536 and it cannot overflow.
    if (width > kTableCells || height > kTableCells || width * height > kTableCells) {
        return std::nullopt;
    }
    return std::pair{width, height};
}

// Cells run row by row from the low corner: with low (2, 3) and width 4, point (5, 4) is cell 1 *
// 4 + 3 = 7. The point must lie in the box the index was fitted to, as nothing here checks it.
std::size_t cell_of(const PositionIndex& index, const Point& p) {
    return static_cast<std::size_t>((std::int64_t{p.y} - index.low.y) * index.width +
                                    (std::int64_t{p.x} - index.low.x));
}

}  // namespace

PositionIndex position_index_for(std::span<const Point> points) {
    // Codes run from 0 to one less than the number of positions, so this bound keeps every code
    // distinct from the empty mark kNone.
    if (points.size() >= kNone) {
        throw std::length_error("gridmedoids: at most 4294967294 points in one range");
    }
    PositionIndex index;
    if (points.empty()) {
        return index;
    }
    const Box box = bounding_box(points);
    // For a larger box `cell` stays empty, which is how code_for knows to use the hash table.
    if (const auto small = small_box(box)) {
        const auto [width, height] = *small;
        index.low = box.low;
        index.width = width;
        index.cell.assign(static_cast<std::size_t>(width * height), kNone);
    }
    return index;
}

// The slot is held by reference, so numbering a new position fills it for later calls. The new
// code is the size before the append, so positions[code] is p: points A, B, A get 0, 1, 0.
PositionCode code_for(PositionIndex& index, const Point& p) {
    PositionCode& code =
        index.cell.empty() ? index.far.slot(p, index.positions) : index.cell[cell_of(index, p)];
    if (code == kNone) {
        code = static_cast<PositionCode>(index.positions.size());
        index.positions.push_back(p);
    }
    return code;
}

}  // namespace gridmedoids::detail

namespace gridmedoids {

DistanceTable::DistanceTable(std::span<const Point> coded, std::size_t most_tabled)
    : positions(coded) {
    const std::size_t count = positions.size();
    // The table stays empty here; otherwise it takes count * count entries, row `from`, column
    // `to`.
    if (count == 0 || count > most_tabled) {
        return;
    }
    table.resize(count * count);
    const auto small = detail::small_box(detail::bounding_box(positions));
    if (!small) {
        for (std::size_t from = 0; from < count; ++from) {
            for (std::size_t to = 0; to < count; ++to) {
                table[from * count + to] =
                    distance_to(positions[from], positions[to].x, positions[to].y);
            }
        }
        return;
    }
    // In a small box the distance depends only on the differences of the
    // coordinates, so each distinct difference takes one square root.
    const auto [width, height] = *small;
    std::vector<double> by_offset(static_cast<std::size_t>(width * height));
    for (std::int32_t dy = 0; dy < height; ++dy) {
        for (std::int32_t dx = 0; dx < width; ++dx) {
            by_offset[static_cast<std::size_t>(dy * width + dx)] = distance_to({0, 0}, dx, dy);
        }
    }
    for (std::size_t from = 0; from < count; ++from) {
        for (std::size_t to = 0; to < count; ++to) {
            // Two positions in the box differ by at most width - 1 and height - 1, so the offset
            // is always in the table. In a box of width 4 and height 3, (1, 5) to (4, 3) reads 2 *
            // 4 + 3 = 11, the last entry.
            const std::int64_t dx = std::abs(std::int64_t{positions[from].x} - positions[to].x);
            const std::int64_t dy = std::abs(std::int64_t{positions[from].y} - positions[to].y);
            table[from * count + to] = by_offset[static_cast<std::size_t>(dy * width + dx)];
        }
    }
}

}  // namespace gridmedoids

namespace gridmedoids::detail {

void take_census_of_bytes(std::span<const std::uint8_t> members, Census<std::uint8_t>& census) {
    // Eight tables: byte codes repeat often, and 64-bit counters never
    // overflow.
    Histogram<std::size_t, 8> histogram(256);
    histogram.count(0, members.size(), [at = members.data()](std::size_t i) { return at[i]; });
    std::array<std::size_t, 256> totals{};
    histogram.add_to(std::span<std::size_t>(totals));
    std::size_t distinct = 0;
    for (std::size_t code = 0; code < 256; ++code) {
        distinct += totals[code] > 0 ? 1U : 0U;
    }
    census.codes.clear();
    census.counts.clear();
    std::array<bool, 256> seen{};
    // No end test is needed: `distinct` counts only codes that occur in `members`, so the last is
    // found by its end, and an empty range reads nothing. Members 7, 7, 2, 7 stop after the third,
    // with codes 7, 2 and counts 3, 1.
    for (auto at = members.begin(); census.codes.size() < distinct; ++at) {
        if (!seen[*at]) {
            seen[*at] = true;
            census.codes.push_back(*at);
            census.counts.push_back(totals[*at]);
        }
    }
}

}  // namespace gridmedoids::detail
