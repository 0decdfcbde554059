// SPDX-License-Identifier: MIT
// Pictures of points anywhere in the plane: the extent of a summary's
// positions, round tick values, and the plane cut into cells, each cell
// taking the cluster that holds most of its points. The terminal's map and
// the picture's density view share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "summary.hpp"

namespace gridmedoids::map {

// Whether some point lies off the 20 by 5 grid, or the report has
// decimals: then the maps show the points' own extent instead of the grid.
bool off_the_grid(const Summary& summary);

// The least and greatest coordinates of the positions (some must be given).
struct Extent {
    std::int64_t min_x = 0;
    std::int64_t max_x = 0;
    std::int64_t min_y = 0;
    std::int64_t max_y = 0;
};
Extent extent_of(const Summary& summary);

// A round step between ticks: 1, 2 or 5 times a power of ten, the least
// that is at least `span` / `ticks`, and at least 1 (the coordinates are
// integers).
std::int64_t round_step(double span, double ticks);

// The tick values of [from, to]: the multiples of `step` between them.
std::vector<std::int64_t> ticks_between(double from, double to, std::int64_t step);

// Points of one cluster at one position.
struct Part {
    Point position;
    std::int32_t cluster = 0;
    std::uint64_t points = 0;
};

// The plane cut into `columns` by `rows` cells from (left, bottom), each
// `width` by `height` in the points' units; column 0 on the left, row 0 at
// the bottom.
struct Raster {
    double left = 0;
    double bottom = 0;
    double width = 1;
    double height = 1;
    std::size_t columns = 1;
    std::size_t rows = 1;
};

// An occupied cell: the cluster holding most of its points (the lowest
// number on ties) and all its points.
struct Cell {
    std::size_t column = 0;
    std::size_t row = 0;
    std::int32_t cluster = 0;
    std::uint64_t points = 0;
};

// The cell a position falls in, clamped to the raster.
std::size_t column_of(const Raster& raster, const Point& position);
std::size_t row_of(const Raster& raster, const Point& position);

// The occupied cells, by row and then column. Costs a sort of the parts.
std::vector<Cell> majority_cells(const Raster& raster, std::span<const Part> parts);

// Every (position, cluster) of the summary with its points.
std::vector<Part> parts_of(const Summary& summary);

}  // namespace gridmedoids::map
