// SPDX-License-Identifier: MIT
// A summary as a person reads it (figures and a map of the grid, coloured on
// a terminal), as a script reads it (JSON) and as a picture (SVG).
#pragma once

#include <string>

#include "gridmedoids/grid.hpp"
#include "summary.hpp"

namespace gridmedoids::map {

// The letter that stands for the i-th cluster in ascending number, in the
// map and on the picture's discs; clusters past the letters share '~'.
char symbol_of(std::size_t index);

// The figures, then the map of clusters and the map of counts. `colour`
// adds the terminal's colour codes.
std::string summary_text(const Summary& summary, bool colour);

// The same figures and the points at each position, as one JSON object.
std::string summary_json(const Summary& summary);

// The map as an SVG picture: a disc at each occupied position, its area
// proportional to its points, in its cluster's colour.
std::string summary_svg(const Summary& summary);

// The fill colours of the picture, one per cluster in ascending number,
// repeating: the Okabe-Ito palette, which readers with any common colour
// vision deficiency can tell apart; and the fill of a position whose points
// lie in several clusters.
inline constexpr const char* kPalette[] = {"#e69f00", "#56b4e9", "#009e73", "#f0e442",
                                           "#0072b2", "#d55e00", "#cc79a7", "#000000"};
inline constexpr const char* kMixedFill = "#999999";

}  // namespace gridmedoids::map
