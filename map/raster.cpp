// SPDX-License-Identifier: MIT
#include "raster.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "gridmedoids/grid.hpp"

namespace gridmedoids::map {

// Turns a summary's tallied positions into what a plot of them needs: bounds, axis ticks and a
// grid of cells. For the cells, parts_of flattens the tallies into one record per position and
// cluster, and majority_cells bins those records through row_of and column_of and picks a leading
// cluster for each occupied cell. The functions share no state; the caller carries the results
// from one to the next.
bool off_the_grid(const Summary& summary) {
    return std::any_of(
        summary.positions.begin(), summary.positions.end(),
        [&](const PositionTally& tally) { return !on_map(summary, tally.position); });
}

Extent extent_of(const Summary& summary) {
    Extent extent;
    if (summary.positions.empty()) {
        return extent;
    }
    const Point& first = summary.positions.front().position;
    // Starts from a real position, not the zeros of a default Extent, which would pull 0 into the
    // bounds: x from 5 to 9 would come out as 0 to 9.
    extent = {first.x, first.x, first.y, first.y};
    for (const PositionTally& tally : summary.positions) {
        extent.min_x = std::min<std::int64_t>(extent.min_x, tally.position.x);
        extent.max_x = std::max<std::int64_t>(extent.max_x, tally.position.x);
        extent.min_y = std::min<std::int64_t>(extent.min_y, tally.position.y);
        extent.max_y = std::max<std::int64_t>(extent.max_y, tally.position.y);
    }
    return extent;
}

// Tries 1, 2, 5, 10, 20, 50 and so on, and returns the first that is large enough. A span of 45
// over 6 ticks wants 7.5, so 5 fails and 10 is returned; a span of 0 gives 1.
std::int64_t round_step(double span, double ticks) {
    const double wanted = span / ticks;
    std::int64_t power = 1;
    // Past 10^18 the step would overflow; no span of 32-bit values needs it.
    while (power < std::int64_t{1'000'000'000'000'000'000}) {
        for (const std::int64_t times : {1, 2, 5}) {
            if (static_cast<double>(power * times) >= wanted) {
                return power * times;
            }
        }
        power *= 10;
    }
    return power;
}

std::vector<std::int64_t> ticks_between(double from, double to, std::int64_t step) {
    std::vector<std::int64_t> ticks;
    const auto size = static_cast<double>(step);
    // Rounding up finds the first multiple inside the range, also below zero: from -7 to 12 by 5
    // gives -5, 0, 5, 10. The step must be positive.
    for (auto tick = static_cast<std::int64_t>(std::ceil(from / size)) * step;
         static_cast<double>(tick) <= to; tick += step) {
        ticks.push_back(tick);
    }
    return ticks;
}

namespace {

std::size_t index_in(double at, double from, double size, std::size_t count) {
    const double index = std::floor((at - from) / size);
    // Written as a negation so that NaN also lands in cell 0, along with positions before the
    // first edge.
    if (!(index > 0)) {
        return 0;
    }
    // The cap comes before the cast because converting a double too large for size_t is undefined.
    // The count must be at least 1, or count - 1 wraps around.
    return std::min(count - 1, static_cast<std::size_t>(std::min(index, 1e18)));
}

}  // namespace

std::size_t column_of(const Raster& raster, const Point& position) {
    return index_in(static_cast<double>(position.x), raster.left, raster.width, raster.columns);
}

std::size_t row_of(const Raster& raster, const Point& position) {
    return index_in(static_cast<double>(position.y), raster.bottom, raster.height, raster.rows);
}

std::vector<Cell> majority_cells(const Raster& raster, std::span<const Part> parts) {
    // (row, column, cluster, points), sorted so that each cell's clusters
    // come together in ascending number.
    std::vector<std::tuple<std::size_t, std::size_t, std::int32_t, std::uint64_t>> placed;
    placed.reserve(parts.size());
    for (const Part& part : parts) {
        placed.emplace_back(row_of(raster, part.position), column_of(raster, part.position),
                            part.cluster, part.points);
    }
    std::sort(placed.begin(), placed.end());
    std::vector<Cell> cells;
    std::uint64_t best = 0;  // the points of the leading cluster of the last cell
    for (std::size_t i = 0; i < placed.size();) {
        const auto& [row, column, cluster, points] = placed[i];
        std::uint64_t together = 0;
        std::size_t j = i;
        // Sums one cluster's run within a cell, since several positions can fall in the same cell.
        for (; j < placed.size() && std::get<0>(placed[j]) == row &&
               std::get<1>(placed[j]) == column && std::get<2>(placed[j]) == cluster;
             ++j) {
            together += std::get<3>(placed[j]);
        }
        if (cells.empty() || cells.back().row != row || cells.back().column != column) {
            cells.push_back({column, row, cluster, together});
            best = together;
        } else {
            cells.back().points += together;
            // Strictly greater, so on a tie the earlier, lower cluster number stays. Runs of 3, 5
            // and 5 points for clusters 1, 2 and 3 give cluster 2 with 13 points.
            if (together > best) {
                cells.back().cluster = cluster;
                best = together;
            }
        }
        i = j;
    }
    return cells;
}

std::vector<Part> parts_of(const Summary& summary) {
    std::vector<Part> parts;
    for (const PositionTally& tally : summary.positions) {
        for (const auto& [cluster, points] : tally.clusters) {
            parts.push_back({tally.position, cluster, points});
        }
    }
    return parts;
}

}  // namespace gridmedoids::map
