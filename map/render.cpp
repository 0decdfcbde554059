// SPDX-License-Identifier: MIT
#include "render.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>

#include "format.hpp"
#include "gridmedoids/formats/decimal.hpp"
#include "raster.hpp"

namespace gridmedoids::map {
namespace {

using detail::decimal;
using detail::fixed;
using detail::off_grid_points;
using detail::plural;
using detail::position_text;
using detail::title;
using detail::value_text;

// Stands in the cluster map for a position shared by several clusters. It is painted bold and not
// in a cluster's colour, as no single cluster owns the position.
constexpr char kMixed = '+';
// Clusters named under a map; the rest counted.
constexpr std::size_t kListedClusters = 52;

// A figure for a script: the shortest text that reads back as the same double.
std::string exact(double value) { return decimal(value); }

// Appends every part to `out`, with no string made on the way. Also where
// a text would come before a made string: GCC 12 at -O3 warns there of an
// overlapping copy that cannot happen (-Wrestrict).
template <class... Parts>
void add(std::string& out, const Parts&... parts) {
    (out.append(std::string_view(parts)), ...);
}

// Never cuts: text already as wide as `width` comes back whole, and that test also keeps the
// unsigned subtraction from wrapping. The width counts bytes, so text has to be padded before it
// is painted, or the escape codes would count as columns.
std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

using grid::on_grid;

// The occupied grid positions, by (x, y).
std::array<const PositionTally*, grid::kPositions> grid_cells(const Summary& summary) {
    // Null means that no tally lies at the position. The pointers refer into `summary.positions`,
    // so the summary has to outlive the array and stay unchanged while it is used.
    std::array<const PositionTally*, grid::kPositions> cells{};
    for (const PositionTally& tally : summary.positions) {
        // The test has to come before `code_of`, whose result indexes the array unchecked; a
        // position that fails it is left out.
        if (on_map(summary, tally.position)) {
            cells[grid::code_of(tally.position.x, tally.position.y)] = &tally;
        }
    }
    return cells;
}

// Terminal colours by cluster number, as the pictures have them: the
// 256-colour terminal's nearest to each of the palette's, and for its black
// the terminal's own text colour, in bold, which shows on a dark
// background too.
constexpr std::array<std::string_view, std::size(kPalette)> kTerminalColours = {
    "38;5;214", "38;5;74", "38;5;36", "38;5;227", "38;5;25", "38;5;166", "38;5;175", "1"};

// Wraps text in terminal escape codes, or hands it back unchanged when colour is off, so that the
// map code is the same for both. The codes take no room on the screen but do count in a string's
// size.
class Painter {
public:
    explicit Painter(bool colour) : colour_(colour) {}

    // The colour follows the cluster's number and not its place in a list, so a cluster looks the
    // same in the maps, the legend and every pass. The closing reset keeps the colour from running
    // into the text after it.
    [[nodiscard]] std::string cluster(const std::string& text, std::int32_t number) const {
        if (!colour_) {
            return text;
        }
        std::string painted = "\x1b[";
        add(painted, kTerminalColours[palette_index(number)], "m", text, "\x1b[0m");
        return painted;
    }
    [[nodiscard]] std::string bold(const std::string& text) const {
        return colour_ ? "\x1b[1m" + text + "\x1b[0m" : text;
    }

private:
    bool colour_;
};

// The heads and the rows, each column right-aligned to its widest cell.
template <std::size_t Columns>
void add_table(std::string& text, const std::array<std::string, Columns>& heads,
               const std::vector<std::array<std::string, Columns>>& rows) {
    // Widths are settled over the heads and all rows before anything is written, since a long cell
    // in the last row moves the heads too.
    std::array<std::size_t, Columns> widths{};
    for (std::size_t i = 0; i < Columns; ++i) {
        widths[i] = heads[i].size();
        for (const auto& row : rows) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    const auto add_row = [&](const std::array<std::string, Columns>& row) {
        for (std::size_t i = 0; i < Columns; ++i) {
            // Two spaces stand between columns and none before the first. Under the head "pass" a
            // cell "0" becomes "   0"; right alignment leaves no spaces at the end of a line.
            text += (i == 0 ? "" : "  ") + padded_left(row[i], widths[i]);
        }
        text += '\n';
    };
    add_row(heads);
    for (const auto& row : rows) {
        add_row(row);
    }
}

void add_figures(std::string& text, const Summary& summary) {
    text += title(summary) + "\n\n";
    // The kind changes only the wording and whether the note follows; the numbers come from the
    // same fields either way.
    const bool medoid = summary.silhouette_kind == SilhouetteKind::medoid;
    const std::array<std::string, 6> heads = {
        "cluster",      "points",        "medoid",
        "distance sum", "mean distance", medoid ? "medoid silhouette" : "silhouette"};
    std::vector<std::array<std::string, 6>> rows;
    for (const ClusterFigures& c : summary.clusters) {
        // A cluster without a silhouette gets "-", so that a missing value is not read as a width
        // of zero.
        rows.push_back({decimal(c.number), decimal(c.points),
                        position_text(c.medoid, summary.decimals), fixed(c.distance_sum, 3),
                        fixed(c.mean_distance, 3), c.silhouette ? fixed(*c.silhouette, 3) : "-"});
    }
    add_table(text, heads, rows);
    text += "\ntotal distance to the medoids: " + fixed(summary.total_distance, 3) + '\n';
    text += std::string(medoid ? "mean medoid silhouette width: " : "mean silhouette width: ") +
            (summary.silhouette ? fixed(*summary.silhouette, 3)
                                : std::string("undefined (fewer than two clusters)")) +
            '\n';
    if (medoid) {
        text += detail::medoid_silhouette_note(summary) + '\n';
    }
}

// Under the grid: the x axis, and its labels ending in column `end` of
// cells `width` wide, where the cells' own marks end.
void add_x_axis(std::string& text, std::size_t width, std::size_t end) {
    // The three characters in front match the "y |" that starts each grid row, which puts the
    // corner under the bar as long as a y label is one digit.
    text += "  +" + std::string(width * grid::kWidth, '-') + '\n';
    text += "   ";
    for (int x = 0; x < grid::kWidth; ++x) {
        // With `width` 3 and `end` 2, the label 7 becomes " 7 " and 10 becomes "10 ", so units
        // stand under the last digit of a cell's number. No label may be wider than `width`, or
        // the unsigned subtraction that pads after it would wrap.
        const std::string label = padded_left(decimal(x), end);
        text += label + std::string(width - label.size(), ' ');
    }
    text += " x\n";
}

// The widest of the clusters' numbers.
std::size_t widest_number(const Summary& summary) {
    // Starting at 1 leaves room for the one-character marks even with no clusters. A minus sign
    // counts: -12 takes three characters.
    std::size_t digits = 1;
    for (const ClusterFigures& cluster : summary.clusters) {
        digits = std::max(digits, decimal(cluster.number).size());
    }
    return digits;
}

// Under a map: each cluster's number in its colour and its points, while
// they fit a screen; the rest counted.
void add_map_legend(std::string& text, const Summary& summary, const Painter& paint) {
    text += "\n";
    const std::size_t listed = std::min(summary.clusters.size(), kListedClusters);
    for (std::size_t i = 0; i < listed; ++i) {
        const ClusterFigures& cluster = summary.clusters[i];
        text += "  " + paint.cluster("cluster " + decimal(cluster.number), cluster.number) + ": " +
                plural(cluster.points, "point") + '\n';
    }
    // With 60 clusters, 52 are named and this line sums the points of the other 8, so the legend
    // still accounts for every cluster's points.
    if (summary.clusters.size() > listed) {
        std::uint64_t rest = 0;
        for (std::size_t i = listed; i < summary.clusters.size(); ++i) {
            rest += summary.clusters[i].points;
        }
        text += "  the other " + plural(summary.clusters.size() - listed, "cluster") + ": " +
                plural(rest, "point") + '\n';
    }
}

// Each cell is `digits` + 2 characters: a bracket or space, the right-aligned mark, and a bracket
// or space. Brackets and blanks take the same room, so a medoid does not shift its row.
void add_cluster_map(std::string& text, const Summary& summary, const Painter& paint) {
    const auto cells = grid_cells(summary);
    const std::size_t digits = widest_number(summary);
    text += "\nclusters at each position ([ ] a medoid, " + std::string(1, kMixed) +
            " points of several clusters, . no point)\n";
    text += "y\n";
    // Text is written from the top down while y grows upwards, so the highest row comes first.
    for (int y = grid::kHeight - 1; y >= 0; --y) {
        text += decimal(y) + " |";
        for (int x = 0; x < grid::kWidth; ++x) {
            const PositionTally* tally = cells[grid::code_of(x, y)];
            if (tally == nullptr) {
                add(text, " ", padded_left(".", digits), " ");
                continue;
            }
            // A tally has to hold at least one cluster, as `front` is read without a test. For a
            // mixed position the number read there is not shown.
            const bool mixed = tally->clusters.size() > 1;
            const std::int32_t number = tally->clusters.front().first;
            std::string mark =
                padded_left(mixed ? std::string(1, kMixed) : decimal(number), digits);
            // Painting comes after padding, so that the escape codes do not count towards the
            // width.
            mark = mixed ? paint.bold(mark) : paint.cluster(mark, number);
            text += tally->medoid ? paint.bold("[") + mark + paint.bold("]") : " " + mark + " ";
        }
        // Drops the blanks at the row's end. The bar written at its start stops the search, so the
        // cut cannot reach the line before.
        text.erase(text.find_last_not_of(' ') + 1);
        text += '\n';
    }
    // The labels end one column before the cell does, because the last column belongs to the
    // closing bracket.
    add_x_axis(text, digits + 2, digits + 1);
    add_map_legend(text, summary, paint);
}

// Off the grid, the points' own extent in cells of characters, each a
// cluster's number (and its brackets) wide and a line high. A line stands
// about twice as tall as a character is wide, so a cell spans 2 / width as
// much up as across: equal units on both axes.
struct TextFrame {
    // Measured in the positions' own integer units, before any scaling by `decimals`.
    Raster raster;
    std::size_t width = 3;  // characters a cell
    // Distances between ticks in the same integer units as the raster; `decimals` matters only
    // when a label is written.
    std::int64_t x_step = 1;
    std::int64_t y_step = 1;
    int decimals = 0;  // the labels' value is the tick / 10^decimals
};

// Chooses one cell size for the whole extent, large enough that the columns fit the line and the
// rows fit the height, then derives the other dimensions from it. Since only the summary goes in,
// calls for the same summary give the same frame, and maps drawn with it can be compared cell by
// cell.
TextFrame text_frame(const Summary& summary) {
    constexpr double kLineWidth = 72;  // characters for the cells
    // A target for the height. It enters through the lower bound on a cell's width: that bound
    // makes a cell at least `span_y` / 20 high, which keeps the rows to about 20.
    constexpr double kRows = 20;
    TextFrame frame;
    frame.decimals = summary.decimals;
    frame.width = widest_number(summary) + 2;
    const auto width = static_cast<double>(frame.width);
    const Extent extent = extent_of(summary);
    // Each integer position a unit wide and high.
    const auto span_x = static_cast<double>(extent.max_x - extent.min_x) + 1;
    const auto span_y = static_cast<double>(extent.max_y - extent.min_y) + 1;
    // One-digit clusters make cells 3 characters wide, so 24 fit in 72; three-digit ones make them
    // 5 wide, so 14 fit.
    const double columns = std::max(4.0, std::floor(kLineWidth / width));
    // No cell narrower or lower than a unit: finer cells than the
    // positions would only leave gaps.
    const double across =
        std::max({span_x / columns, span_y * width / (2 * kRows), 1.0, width / 2});
    Raster& raster = frame.raster;
    raster.left = static_cast<double>(extent.min_x);
    raster.bottom = static_cast<double>(extent.min_y);
    raster.width = across;
    // With 3-character cells, `span_x` 240 and `span_y` 90, the bounds are 10, 6.75, 1 and 1.5, so
    // a cell is 10 across and 20 / 3, about 6.67, up. That gives 24 columns and 14 rows. The bound
    // `width / 2` is what keeps this height from falling below one unit.
    raster.height = across * 2 / width;
    // Rounded up, so that a last, partly used column still covers the highest x; the rows do the
    // same for y.
    raster.columns = static_cast<std::size_t>(std::ceil(span_x / raster.width));
    raster.rows = static_cast<std::size_t>(std::ceil(span_y / raster.height));
    // Ticks no closer than a label apart, and a row apart.
    std::size_t longest = 1;
    // Both ends are measured because a minus sign can make the lower one the longer label.
    for (const std::int64_t end : {extent.min_x, extent.max_x}) {
        longest = std::max(longest, formats::scaled_text(end, frame.decimals).size());
    }
    // The second bound turns characters into units: a label of 3 characters and 2 of space, in
    // cells 3 characters and 10 units wide, needs 10 * 5 / 3, about 16.7 units. The larger of the
    // two steps wins, so a narrow extent does not crowd its labels.
    frame.x_step = std::max(round_step(span_x, 6),
                            round_step(raster.width * static_cast<double>(longest + 2) / width, 1));
    frame.y_step = std::max(round_step(span_y, 5), round_step(raster.height, 1));
    return frame;
}

// The tick of [from, from + size), if one lies there.
std::optional<std::int64_t> tick_in(double from, double size, std::int64_t step) {
    // The upper end is left out so that a tick on the border of two cells labels one of them:
    // between cells 0 to 10 and 10 to 20, the tick 10 belongs to the second. Further ticks in the
    // same cell are not reported.
    const auto ticks = ticks_between(from, from + size, step);
    if (ticks.empty() || static_cast<double>(ticks.front()) >= from + size) {
        return std::nullopt;
    }
    return ticks.front();
}

// The rows from the top, each labelled by a tick it holds, then the x axis
// with the ticks under their columns. `cell` gives a cell's characters.
template <class CellText>
void add_text_raster(std::string& text, const TextFrame& frame, const CellText& cell) {
    const Raster& raster = frame.raster;
    // Indexed from the bottom row, as the raster is; a row without a tick keeps an empty label.
    // All labels are made before the first row is written, since the widest sets the margin for
    // every row.
    std::vector<std::string> labels(raster.rows);
    std::size_t label_width = 1;
    for (std::size_t row = 0; row < raster.rows; ++row) {
        const double from = raster.bottom + raster.height * static_cast<double>(row);
        if (const auto tick = tick_in(from, raster.height, frame.y_step)) {
            labels[row] = formats::scaled_text(*tick, frame.decimals);
            label_width = std::max(label_width, labels[row].size());
        }
    }
    text += "y\n";
    // Tests before it decrements, so the unsigned counter visits the top row down to 0 and then
    // stops; a test for `row >= 0` would hold for ever.
    for (std::size_t row = raster.rows; row-- > 0;) {
        text += padded_left(labels[row], label_width) + " |";
        for (std::size_t column = 0; column < raster.columns; ++column) {
            // `cell` has to give exactly `frame.width` visible characters, with escape codes on
            // top if need be, or the columns would drift from the axis below.
            text += cell(column, row);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        text += '\n';
    }
    // The corner falls under the bars: a row has its label, a space and then the bar, so
    // `label_width` + 1 blanks come first.
    text += std::string(label_width + 1, ' ') + "+" +
            std::string(frame.width * raster.columns, '-') + '\n';
    std::string axis(label_width + 2, ' ');
    for (std::size_t column = 0; column < raster.columns; ++column) {
        const double from = raster.left + raster.width * static_cast<double>(column);
        if (const auto tick = tick_in(from, raster.width, frame.x_step)) {
            // Ending where the cell's marks end, if it clears the last label.
            const std::string label = formats::scaled_text(*tick, frame.decimals);
            // One past the label's last character. With `label_width` 2, cells 3 wide and column
            // 4, it is 2 + 2 + 12 + 2 = 18: the label "40" fills columns 16 and 17, and 18 lies
            // under the closing bracket.
            const std::size_t end = label_width + 2 + frame.width * column + frame.width - 1;
            const std::size_t last = axis.find_last_not_of(' ');
            // The first test keeps the subtraction from wrapping for a label longer than the room
            // to its left. The second leaves at least one blank after the label before; a label
            // that would touch it is dropped.
            if (end >= label.size() &&
                (last == std::string::npos || end - label.size() > last + 1)) {
                // Grows the line with blanks, or shortens the blank margin when the label starts
                // within it. It cannot cut an earlier label, because the start was just found to
                // lie beyond the last character written.
                axis.resize(end - label.size(), ' ');
                axis += label;
            }
        }
    }
    text += axis + "  x\n";
}

// The cells' clusters from `parts`, each cell with the lowest-numbered of
// `marks` (the medoids, or a pass's centres) in brackets.
void add_own_cluster_map(std::string& text, const TextFrame& frame, std::span<const Part> parts,
                         std::span<const ClusterCentre> marks, const Painter& paint) {
    const Raster& raster = frame.raster;
    const std::vector<Cell> cells = majority_cells(raster, parts);
    // Turns the list of occupied cells into a lookup by row and column. SIZE_MAX marks a cell
    // without points, as 0 is a valid index.
    std::vector<std::size_t> at(raster.columns * raster.rows, SIZE_MAX);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        at[cells[i].row * raster.columns + cells[i].column] = i;
    }
    // Optional and not a reserved number, since a cluster's number may be any 32-bit value,
    // negative ones included.
    std::vector<std::optional<std::int32_t>> marked(at.size());
    for (const ClusterCentre& mark : marks) {
        auto& here = marked[row_of(raster, mark.position) * raster.columns +
                            column_of(raster, mark.position)];
        // The lowest number wins whatever the order of `marks`: 7 then 3 in one cell gives 3, and
        // so does 3 then 7.
        if (!here || mark.cluster < *here) {
            here = mark.cluster;
        }
    }
    // Undoes the two characters that `text_frame` added for the brackets.
    const std::size_t digits = frame.width - 2;
    add_text_raster(text, frame, [&](std::size_t column, std::size_t row) {
        const std::size_t cell = row * raster.columns + column;
        // Marks are looked at before points, so a marked cell shows the mark's cluster even where
        // another cluster has more points. Otherwise a medoid in a crowded cell would vanish from
        // the map.
        if (marked[cell]) {
            return paint.bold("[") +
                   paint.cluster(padded_left(decimal(*marked[cell]), digits), *marked[cell]) +
                   paint.bold("]");
        }
        if (at[cell] == SIZE_MAX) {
            return " " + padded_left(".", digits) + " ";
        }
        const std::int32_t number = cells[at[cell]].cluster;
        return " " + paint.cluster(padded_left(decimal(number), digits), number) + " ";
    });
}

std::string cells_words(const TextFrame& frame) {
    const Raster& raster = frame.raster;
    const auto scale = static_cast<double>(formats::power_of_ten(frame.decimals));
    // In the report's units: two decimals more than its own.
    const auto number_text = [&](double value) {
        // A whole size in whole units is shown plainly, as 10; a size of 6.667 becomes 6.67. With
        // one decimal in the report, a raster width of 10 is 1 in its units and gets three
        // decimals.
        return fixed(value / scale,
                     value == std::floor(value / scale) * scale && frame.decimals == 0
                         ? 0
                         : 2 + frame.decimals);
    };
    return "cells of " + number_text(raster.width) + " by " + number_text(raster.height);
}

void add_own_maps(std::string& text, const Summary& summary, const Painter& paint) {
    // Both maps below use this frame, so a cell of the counts lies at the same place as that cell
    // in the map of clusters.
    const TextFrame frame = text_frame(summary);
    const Raster& raster = frame.raster;
    const std::vector<Part> parts = parts_of(summary);
    std::vector<ClusterCentre> medoids;
    for (const ClusterFigures& cluster : summary.clusters) {
        medoids.push_back({cluster.number, cluster.medoid});
    }
    text += "\nthe points' own extent, in " + cells_words(frame) + "\n";
    text += "clusters in each cell, by most points ([ ] a medoid's cluster, . no point)\n";
    add_own_cluster_map(text, frame, parts, medoids, paint);
    const std::vector<Cell> cells = majority_cells(raster, parts);
    std::vector<std::size_t> at(raster.columns * raster.rows, SIZE_MAX);
    // Starts at 1 so that the logarithm taken of it later is never that of zero.
    std::uint64_t most = 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        at[cells[i].row * raster.columns + cells[i].column] = i;
        most = std::max(most, cells[i].points);
    }
    add_map_legend(text, summary, paint);

    // Shades by count, on a log scale so that sparse edges still show.
    constexpr std::string_view kShades = ".:-=+*#%@";
    text += "\npoints in each cell (" + std::string(1, kShades.front()) + " the fewest, " +
            std::string(1, kShades.back()) + " the most: " + plural(most, "point") + ")\n";
    add_text_raster(text, frame, [&](std::size_t column, std::size_t row) {
        const std::size_t cell = row * raster.columns + column;
        if (at[cell] == SIZE_MAX) {
            // Left blank and not dotted as in the map of clusters, because here "." is the shade
            // of the fewest points.
            return std::string(frame.width, ' ');
        }
        // When no cell has more than one point, the ratio would be log 1 over log 1, zero by zero,
        // so every occupied cell takes the darkest shade instead. With `most` 1000, a cell of 10
        // points gets 1/3, a cell of one point gets 0 and the fullest gets 1.
        const double part = most <= 1 ? 1.0
                                      : std::log(static_cast<double>(cells[at[cell]].points)) /
                                            std::log(static_cast<double>(most));
        // Adding 0.5 rounds to the nearest of the nine shades: 1/3 of 8 is 2.67, which gives index
        // 3, "=". The fullest cell would reach 8.5, and the bound holds it at the last index, 8.
        const auto shade =
            static_cast<std::size_t>(std::min(part * static_cast<double>(kShades.size() - 1) + 0.5,
                                              static_cast<double>(kShades.size() - 1)));
        // Puts the shade where the cluster numbers end in the map above, with a blank in the
        // closing bracket's place.
        return padded_left(std::string(1, kShades[shade]), frame.width - 1) + " ";
    });
}

void add_count_map(std::string& text, const Summary& summary) {
    const auto cells = grid_cells(summary);
    std::uint64_t most = 0;
    for (const PositionTally* tally : cells) {
        most = std::max(most, tally == nullptr ? 0 : tally->points);
    }
    // One column separates neighbouring counts, and the floor of two digits leaves room for the x
    // labels: a largest count of 7 gives cells 3 wide, 1234 gives 5.
    const std::size_t width = std::max<std::size_t>(decimal(most).size(), 2) + 1;
    text += "\npoints at each position\ny\n";
    for (int y = grid::kHeight - 1; y >= 0; --y) {
        text += decimal(y) + " |";
        for (int x = 0; x < grid::kWidth; ++x) {
            const PositionTally* tally = cells[grid::code_of(x, y)];
            // Counts are right-aligned to the cell's full width, so there is no blank at a row's
            // end to trim, and the axis labels end in the cell's last column.
            text += padded_left(tally == nullptr ? "." : decimal(tally->points), width);
        }
        text += '\n';
    }
    add_x_axis(text, width, width);
}

// JSON strings here are our own words and numbers: nothing to escape.
void add_json_positions(std::string& text, const Summary& summary) {
    add(text, R"(  "positions": [)");
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        const PositionTally& tally = summary.positions[i];
        // The separator goes before an entry and depends on the index, so no comma follows the
        // last one, which JSON would not accept.
        add(text, i == 0 ? "\n" : ",\n", R"(    {"x": )",
            value_text(tally.position.x, summary.decimals), R"(, "y": )",
            value_text(tally.position.y, summary.decimals), R"(, "points": )",
            decimal(tally.points), R"(, "clusters": [)");
        for (std::size_t c = 0; c < tally.clusters.size(); ++c) {
            add(text, c == 0 ? "" : ", ", R"({"number": )", decimal(tally.clusters[c].first),
                R"(, "points": )", decimal(tally.clusters[c].second), "}");
        }
        add(text, "]}");
    }
    // An empty list closes on the line that opened it, as "[]"; otherwise the bracket gets a line
    // of its own.
    add(text, summary.positions.empty() ? "]\n" : "\n  ]\n");
}

}  // namespace

std::string summary_text(const Summary& summary, bool colour) {
    std::string text;
    // Returns before any figure or map is made, so the code below works on a summary with points.
    if (summary.points == 0) {
        return "no points: the report is empty\n";
    }
    add_figures(text, summary);
    const Painter paint(colour);
    // Points off the grid replace both grid maps with maps of the points' own extent, so the
    // figures are followed by one pair of maps or the other.
    if (off_the_grid(summary)) {
        add_own_maps(text, summary, paint);
        return text;
    }
    add_cluster_map(text, summary, paint);
    add_count_map(text, summary);
    return text;
}

namespace {

void add_pass_heading(std::string& text, const PassRecord& pass, std::size_t p, int decimals) {
    text += "\npass " + decimal(p) + ": " + plural(pass.moved, "point") + " moved, " +
            plural(pass.sizes.size(), "cluster") + " holding points, total distance " +
            fixed(pass.total_distance, 3) + "\n" + detail::centres_words(pass, decimals) + "\n";
    // Each text gets its own line, and a pass with none adds nothing under its heading.
    for (const std::string& words : detail::emptied_words(pass, decimals)) {
        text += words + '\n';
    }
}

}  // namespace

// Pass 0 is the start: it has a table row and its sizes in words, and the maps begin with pass 1.
// `views` has to belong to this summary, since `views.clusters[p][i]` and `views.centres[p][i]`
// are read as facts about `summary.positions[i]`.
std::string passes_text(const PassesRecord& record, const PassViews& views, const Summary& summary,
                        bool colour) {
    const Painter paint(colour);
    std::string text = "passes of " + plural(record.run.points, "point") + " in " +
                       plural(static_cast<std::uint64_t>(record.run.clusters), "cluster") +
                       ", seed " + decimal(record.run.seed) + "\n\n";
    const std::array<std::string, 4> heads = {"pass", "clusters holding points", "points moved",
                                              "total distance"};
    std::vector<std::array<std::string, 4>> rows;
    for (std::size_t p = 0; p < pass_count(record); ++p) {
        // Pass 0 has no points moved and no total distance to show, so `pass_of` is not asked
        // about it and both columns hold "-".
        rows.push_back({decimal(p), decimal(sizes_after(record, p).size()),
                        p == 0 ? "-" : decimal(pass_of(record, p).moved),
                        p == 0 ? "-" : fixed(pass_of(record, p).total_distance, 3)});
    }
    add_table(text, heads, rows);

    // The deal's sizes one by one while they fit a line or two.
    constexpr std::size_t kListed = 8;
    const std::vector<ClusterSize>& dealt = record.record.dealt;
    text += std::string("\npass 0, ") + start_name(record) + ":";
    if (dealt.size() <= kListed) {
        for (std::size_t c = 0; c < dealt.size(); ++c) {
            text += (c == 0 ? " cluster " : ", cluster ") + decimal(dealt[c].cluster) + " " +
                    plural(dealt[c].points, "point");
        }
    } else {
        // More than eight entries are certain in this branch, so both iterators can be
        // dereferenced. The result reads "12 clusters of 4 points each" when the sizes agree, and
        // "12 clusters of 3 to 5 points" when they differ.
        const auto [fewest, most] =
            std::minmax_element(dealt.begin(), dealt.end(),
                                [](const auto& a, const auto& b) { return a.points < b.points; });
        text += " " + plural(dealt.size(), "cluster") + " of " +
                (fewest->points == most->points
                     ? plural(most->points, "point") + " each"
                     : decimal(fewest->points) + " to " + plural(most->points, "point"));
    }
    text += '\n';

    if (off_the_grid(summary)) {
        // Made once from the summary and used for every pass, so a cell covers the same ground in
        // each map and changes between passes can be followed by eye.
        const TextFrame frame = text_frame(summary);
        for (std::size_t p = 1; p < views.clusters.size(); ++p) {
            const PassRecord& pass = pass_of(record, p);
            add_pass_heading(text, pass, p, summary.decimals);
            text +=
                "where each cell's points went, by most ([ ] the pass's centres, . no "
                "point), in " +
                cells_words(frame) + "\n";
            std::vector<Part> parts;
            // Positions and their counts stay the same through the passes; only the cluster is
            // taken from the pass.
            for (std::size_t i = 0; i < summary.positions.size(); ++i) {
                parts.push_back({summary.positions[i].position, views.clusters[p][i],
                                 summary.positions[i].points});
            }
            add_own_cluster_map(text, frame, parts, pass.centres, paint);
        }
        return text;
    }

    // A cell holds the widest cluster number on the grid and its brackets.
    std::size_t digits = 1;
    // Measured over all the drawn passes together, so that every map has the same cell width.
    // Positions outside the grid are skipped, since their numbers are never printed here.
    for (std::size_t p = 1; p < views.clusters.size(); ++p) {
        for (std::size_t i = 0; i < summary.positions.size(); ++i) {
            if (on_map(summary, summary.positions[i].position)) {
                digits = std::max(digits, decimal(views.clusters[p][i]).size());
            }
        }
    }
    const std::size_t width = digits + 2;
    std::array<std::size_t, grid::kPositions> position_at{};
    // Index 0 is a real position, so the zeros from the initialisation could not mean "no point".
    position_at.fill(SIZE_MAX);
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        if (on_map(summary, summary.positions[i].position)) {
            // Leads from a grid place back to the index in `summary.positions`, which is also the
            // index into each pass of `views`. It holds for all passes, so it is built once before
            // the loop.
            position_at[grid::code_of(summary.positions[i].position.x,
                                      summary.positions[i].position.y)] = i;
        }
    }
    for (std::size_t p = 1; p < views.clusters.size(); ++p) {
        const PassRecord& pass = pass_of(record, p);
        add_pass_heading(text, pass, p, summary.decimals);
        text += "the cluster each position went to ([ ] the pass's centres, . no point)\ny\n";
        for (int y = grid::kHeight - 1; y >= 0; --y) {
            text += decimal(y) + " |";
            for (int x = 0; x < grid::kWidth; ++x) {
                const std::size_t i = position_at[grid::code_of(x, y)];
                if (i == SIZE_MAX) {
                    add(text, " ", padded_left(".", digits), " ");
                    continue;
                }
                const bool centre = views.centres[p][i] != 0;
                const std::int32_t number = views.clusters[p][i];
                // The number is padded first and painted second, while brackets or blanks of equal
                // width go around it, so centres do not move the columns.
                add(text, centre ? paint.bold("[") : " ",
                    paint.cluster(padded_left(decimal(number), digits), number),
                    centre ? paint.bold("]") : " ");
            }
            text.erase(text.find_last_not_of(' ') + 1);
            text += '\n';
        }
        add_x_axis(text, width, digits + 1);
    }
    return text;
}

std::string summary_json(const Summary& summary) {
    // A missing silhouette becomes a bare null, which a script can tell apart from a real value of
    // zero.
    const auto figure = [](const std::optional<double>& value) {
        return value ? exact(*value) : std::string("null");
    };
    std::string text;
    add(text, "{\n", R"(  "points": )", decimal(summary.points), ",\n", R"(  "clusters": [)");
    for (std::size_t i = 0; i < summary.clusters.size(); ++i) {
        const ClusterFigures& c = summary.clusters[i];
        // Distances are written exactly here, not to three decimals as in the table, so a script
        // can calculate with them without a rounding error from the text.
        add(text, i == 0 ? "\n" : ",\n", R"(    {"number": )", decimal(c.number), R"(, "points": )",
            decimal(c.points), R"(, "medoid": {"x": )", value_text(c.medoid.x, summary.decimals),
            R"(, "y": )", value_text(c.medoid.y, summary.decimals), R"(}, "distance_sum": )",
            exact(c.distance_sum), R"(, "mean_distance": )", exact(c.mean_distance),
            R"(, "silhouette": )", figure(c.silhouette), "}");
    }
    add(text, summary.clusters.empty() ? "],\n" : "\n  ],\n");
    add(text, R"(  "total_distance": )", exact(summary.total_distance), ",\n");
    add(text, R"(  "silhouette": )", figure(summary.silhouette), ",\n");
    // The opening quote ends the literal in front and the closing one starts the literal after, as
    // the chosen word carries none itself.
    add(text, R"(  "silhouette_kind": ")",
        summary.silhouette_kind == SilhouetteKind::medoid ? "medoid" : "exact", "\",\n");
    add(text, R"(  "off_grid_points": )", decimal(off_grid_points(summary)), ",\n");
    // Has to stay the last member: its text ends without a comma, so another member after it would
    // break the JSON.
    add_json_positions(text, summary);
    add(text, "}\n");
    return text;
}

}  // namespace gridmedoids::map
