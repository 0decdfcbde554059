// SPDX-License-Identifier: MIT
// A summary as a person reads it (figures and a map of the grid, coloured on
// a terminal), as a script reads it (JSON) and as a picture (SVG).
#pragma once

#include <string>

#include "gridmedoids/grid.hpp"
#include "pass_views.hpp"
#include "summary.hpp"

namespace gridmedoids::map {

// The letter that stands for the i-th cluster in ascending number, in the
// map and on the picture's discs; clusters past the letters share '~'.
char symbol_of(std::size_t index);

// The figures, then the map of clusters and the map of counts. `colour`
// adds the terminal's colour codes.
std::string summary_text(const Summary& summary, bool colour);

// The passes: a table of them (clusters holding points, points moved, total
// distance), the deal's sizes, then for each pass the grid of the cluster
// each position went to, its centres in brackets.
std::string passes_text(const PassesRecord& record, const PassViews& views, const Summary& summary);

// The same figures and the points at each position, as one JSON object.
std::string summary_json(const Summary& summary);

// The map as an SVG picture: a disc at each occupied position, its area
// proportional to its points, in its cluster's colour with its number
// where it fits; a legend in columns and a key of disc sizes.
std::string summary_svg(const Summary& summary);

// The passes as small multiples, one small map per pass in order (the deal
// as sizes), then the result as large as summary_svg draws it.
std::string passes_svg(const PassesRecord& record, const PassViews& views, const Summary& summary);

// One self-contained page (style, pictures and script inline) with the
// figures and the map; with a record, buttons, a slider and the arrow keys
// step through the passes, and "#pass=P" in the address opens pass P.
std::string summary_html(const Summary& summary, const PassesRecord* record,
                         const PassViews* views);

// The fill colours of the picture, one per cluster,
// repeating by cluster number, so that a cluster keeps its colour from
// pass to pass: the Okabe-Ito palette, which readers with any common colour
// vision deficiency can tell apart; and the fill of a position whose points
// lie in several clusters.
inline constexpr const char* kPalette[] = {"#e69f00", "#56b4e9", "#009e73", "#f0e442",
                                           "#0072b2", "#d55e00", "#cc79a7", "#000000"};
inline constexpr const char* kMixedFill = "#999999";

}  // namespace gridmedoids::map
