// SPDX-License-Identifier: MIT
// The summary and the passes as pictures: SVG, and a page to step through.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>
#include <string_view>

#include "format.hpp"
#include "gridmedoids/formats/decimal.hpp"
#include "raster.hpp"
#include "render.hpp"

namespace gridmedoids::map {
namespace {

using detail::decimal;
using detail::fixed;
using detail::plural;
using detail::position_text;
using detail::title;

// Appends every part to `out`, with no string made on the way.
template <class... Parts>
void add(std::string& out, const Parts&... parts) {
    (out.append(std::string_view(parts)), ...);
}

// A map's layout in its own units (pixels at full size): the grid's left
// edge, its top, a position's cell, the whole map's width and height.
constexpr double kCell = 40;
constexpr double kLeft = 60;
constexpr double kTop = 16;
constexpr double kMapWidth = kLeft + kCell * grid::kWidth + 40;
constexpr double kMapHeight = kTop + kCell * grid::kHeight + 48;
constexpr double kLargest = 18;            // the radius of the fullest position's disc
constexpr double kSmallest = 1.5;          // no disc vanishes
constexpr double kLine = 17;               // a line of the legend and the notes
constexpr std::size_t kLegendLimit = 200;  // clusters named in the legend; the rest counted

double centre_x(int x) { return kLeft + kCell * x + kCell / 2; }
double centre_y(int y) { return kTop + kCell * (grid::kHeight - 1 - y) + kCell / 2; }

std::string px(double value) { return fixed(value, 1); }

// Dark fills take white numbers.
bool dark(std::size_t index) { return index >= 4; }

double radius(std::uint64_t points, std::uint64_t most) {
    return std::max(kSmallest,
                    kLargest * std::sqrt(static_cast<double>(points) /
                                         static_cast<double>(std::max<std::uint64_t>(most, 1))));
}

// What a map shows at a grid position.
struct Disc {
    Point position;
    std::uint64_t points = 0;
    std::optional<std::int32_t> cluster;  // none: points of several clusters
    bool ringed = false;                  // a medoid, or a pass's centre
};

// The discs of the positions a map shows: on the grid's map those on it,
// on a map of the points' own extent all of them.
std::vector<Disc> summary_discs(const Summary& summary, bool own) {
    std::vector<Disc> discs;
    for (const PositionTally& tally : summary.positions) {
        if (own || on_map(summary, tally.position)) {
            discs.push_back(
                {tally.position, tally.points,
                 tally.clusters.size() == 1 ? std::optional(tally.clusters[0].first) : std::nullopt,
                 tally.medoid});
        }
    }
    return discs;
}

std::vector<Disc> pass_discs(const Summary& summary, const PassViews& views, std::size_t pass,
                             bool own) {
    std::vector<Disc> discs;
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        const PositionTally& tally = summary.positions[i];
        if (own || on_map(summary, tally.position)) {
            discs.push_back({tally.position, tally.points, views.clusters[pass][i],
                             views.centres[pass][i] != 0});
        }
    }
    return discs;
}

std::uint64_t fullest(const Summary& summary) {
    std::uint64_t most = 1;
    for (const PositionTally& tally : summary.positions) {
        most = std::max(most, on_map(summary, tally.position) ? tally.points : 0);
    }
    return most;
}

void add_text(std::string& svg, double x, double y, std::string_view words,
              std::string_view attributes = {}) {
    add(svg, "<text x='", px(x), "' y='", px(y), "'", attributes, ">", words, "</text>\n");
}

// The size of a map's text in its own units: `full` on a full-size map,
// and on a small one as large as keeps it 9.5 pixels tall as shown.
int text_size(double scale, int full) {
    return scale >= 1 ? full : static_cast<int>(std::ceil(9.5 / scale));
}

int label_size(double scale) { return text_size(scale, 13); }

// A map of the grid as an <svg> element at (x, y), `scale` times its full
// size: axes, and a disc at each occupied position, its area proportional
// to its points, in its cluster's colour with its number where it fits.
// A small map keeps its labels legible and leaves out the axes' names.
void add_map(std::string& svg, std::span<const Disc> discs, std::uint64_t most, double x, double y,
             double scale, std::string_view attributes = {}) {
    add(svg, "<svg x='", px(x), "' y='", px(y), "' width='", px(kMapWidth * scale), "' height='",
        px(kMapHeight * scale), "' viewBox='0 0 ", px(kMapWidth), " ", px(kMapHeight), "'",
        attributes, ">\n");
    const double grid_bottom = kTop + kCell * grid::kHeight;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        add(svg, "<line x1='", px(x1), "' y1='", px(y1), "' x2='", px(x2), "' y2='", px(y2),
            "'/>\n");
    };
    add(svg, "<g stroke='#555555' stroke-width='1'>\n");
    line(kLeft, grid_bottom, kLeft + kCell * grid::kWidth, grid_bottom);
    line(kLeft, kTop, kLeft, grid_bottom);
    for (int gx = 0; gx < grid::kWidth; ++gx) {
        line(centre_x(gx), grid_bottom, centre_x(gx), grid_bottom + 5);
    }
    for (int gy = 0; gy < grid::kHeight; ++gy) {
        line(kLeft - 5, centre_y(gy), kLeft, centre_y(gy));
    }
    const int size = label_size(scale);
    const double grow = size / 13.0;  // 1 on a full-size map
    add(svg, "</g>\n<g fill='#333333' text-anchor='middle' font-size='", decimal(size), "'>\n");
    for (int gx = 0; gx < grid::kWidth; ++gx) {
        add_text(svg, centre_x(gx), grid_bottom + 7 + size, decimal(gx));
    }
    for (int gy = 0; gy < grid::kHeight; ++gy) {
        add_text(svg, kLeft - 14 * grow, centre_y(gy) + 4 * grow, decimal(gy));
    }
    if (size == 13) {
        add_text(svg, kLeft + kCell * grid::kWidth / 2, grid_bottom + 40, "x");
        add_text(svg, kLeft - 40, kTop + kCell * grid::kHeight / 2, "y");
    }
    const int disc_size = text_size(scale, 11);
    const double disc_grow = disc_size / 11.0;
    add(svg, "</g>\n<g text-anchor='middle' font-size='", decimal(disc_size), "'>\n");
    for (const Disc& disc : discs) {
        const double r = radius(disc.points, most);
        const double cx = centre_x(disc.position.x);
        const double cy = centre_y(disc.position.y);
        const std::size_t colour = disc.cluster ? palette_index(*disc.cluster) : 0;
        add(svg, "<circle cx='", px(cx), "' cy='", px(cy), "' r='", px(r), "' fill='",
            disc.cluster ? kPalette[colour] : kMixedFill, "'/>\n");
        if (disc.ringed) {
            add(svg, "<circle cx='", px(cx), "' cy='", px(cy), "' r='", px(r + 3.5),
                "' fill='none' stroke='#000000' stroke-width='", decimal(2 * size / 13), "'/>\n");
        }
        const std::string label = disc.cluster ? decimal(*disc.cluster) : std::string("+");
        // About 6.2 units a digit at 11, and a unit of room each side.
        if (r >= 7 && 6.2 * disc_grow * static_cast<double>(label.size()) + 2 <= 2 * r) {
            const bool white = disc.cluster && dark(colour);
            add(svg, "<text x='", px(cx), "' y='", px(cy + 4 * disc_grow), "' fill='",
                white ? "#ffffff" : "#000000", "'>", label, "</text>\n");
        }
    }
    add(svg, "</g>\n</svg>\n");
}

// Off the grid, a map of the points' own extent, with equal units on both
// axes: at most this wide and tall inside the map's full width.
constexpr double kPlotHeight = 480;
constexpr double kRight = 40;  // room right of the plot, as on the grid's map
// Past this many distinct positions, dots would hide one another: the map
// is cut into cells of this size instead (the density view), so that its
// cost follows its pixels rather than its points.
constexpr std::size_t kDensityPositions = 4000;
constexpr double kDensityCell = 5;

struct OwnFrame {
    double x0 = 0;    // the points' units at the plot's left edge
    double y1 = 0;    // and at its top
    double unit = 1;  // pixels to one unit
    double left = kLeft;
    double plot_width = 0;
    double plot_height = 0;
    std::int64_t x_step = 1;
    std::int64_t y_step = 1;
    bool density = false;
    int decimals = 0;  // the tick labels' value is the tick / 10^decimals

    [[nodiscard]] double x(double value) const { return left + unit * (value - x0); }
    [[nodiscard]] double y(double value) const { return kTop + unit * (y1 - value); }
    [[nodiscard]] double height() const { return kTop + plot_height + 48; }
};

// What a summary's maps look like: the grid, or its points' own extent.
struct Layout {
    std::optional<OwnFrame> own;
    [[nodiscard]] double map_height() const { return own ? own->height() : kMapHeight; }
};

Layout layout_of(const Summary& summary) {
    if (!off_the_grid(summary)) {
        return {};
    }
    const Extent extent = extent_of(summary);
    const auto span_x = static_cast<double>(extent.max_x - extent.min_x);
    const auto span_y = static_cast<double>(extent.max_y - extent.min_y);
    // Room round the outermost points for their dots.
    const double margin = std::max(0.5, 0.03 * std::max(span_x, span_y));
    const double width = span_x + 2 * margin;
    const double height = span_y + 2 * margin;
    OwnFrame frame;
    frame.decimals = summary.decimals;
    frame.x0 = static_cast<double>(extent.min_x) - margin;
    frame.y1 = static_cast<double>(extent.max_y) + margin;
    // The y labels' room: about 7.5 pixels a character at 13.
    std::size_t longest = 1;
    const std::int64_t rough = round_step(height, 5);
    for (const std::int64_t tick : ticks_between(frame.y1 - height, frame.y1, rough)) {
        longest = std::max(longest, formats::scaled_text(tick, summary.decimals).size());
    }
    frame.left = std::max(kLeft, 7.5 * static_cast<double>(longest) + 26);
    frame.unit = std::min((kMapWidth - frame.left - kRight) / width, kPlotHeight / height);
    frame.plot_width = frame.unit * width;
    frame.plot_height = frame.unit * height;
    // About a tick each 100 pixels across and 80 up.
    frame.x_step = round_step(width, std::max(2.0, frame.plot_width / 100));
    frame.y_step = round_step(height, std::max(2.0, frame.plot_height / 80));
    frame.density = summary.positions.size() > kDensityPositions;
    return {frame};
}

// The density view's cells, square from the plot's bottom left:
// kDensityCell pixels, or one unit where that is larger, since cells finer
// than the integer positions would leave empty stripes between them.
Raster density_raster(const OwnFrame& frame) {
    Raster raster;
    raster.left = frame.x0;
    raster.bottom = frame.y1 - frame.plot_height / frame.unit;
    raster.width = raster.height = std::max(1.0, kDensityCell / frame.unit);
    const double cell = raster.width * frame.unit;
    raster.columns = static_cast<std::size_t>(std::ceil(frame.plot_width / cell));
    raster.rows = static_cast<std::size_t>(std::ceil(frame.plot_height / cell));
    raster.columns = std::max<std::size_t>(raster.columns, 1);
    raster.rows = std::max<std::size_t>(raster.rows, 1);
    return raster;
}

// A cell's shade: fuller cells darker, in kShades steps from one point to
// the fullest cell's, on a log scale so that sparse edges still show.
constexpr int kShades = 8;

int shade_level(std::uint64_t points, std::uint64_t most) {
    if (most <= 1) {
        return kShades - 1;
    }
    return static_cast<int>(std::lround((kShades - 1) * std::log(static_cast<double>(points)) /
                                        std::log(static_cast<double>(most))));
}

double shade_opacity(int level) { return 0.3 + 0.7 * level / (kShades - 1); }

// Past this many medoids (or a pass's centres) a disc with a number each
// would cover the map and outweigh it: a black square marks each cell of
// the density view's size that holds one instead, all in one path.
constexpr std::size_t kNumberedMarks = 500;

void add_marked_cells(std::string& svg, const OwnFrame& frame, std::span<const ClusterCentre> marks,
                      double scale) {
    const Raster raster = density_raster(frame);
    std::vector<std::size_t> cells;
    cells.reserve(marks.size());
    for (const ClusterCentre& mark : marks) {
        cells.push_back(row_of(raster, mark.position) * raster.columns +
                        column_of(raster, mark.position));
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    const double side = raster.width * frame.unit;
    // At least 2 pixels as shown.
    const double square = std::max(std::min(side, 3.0), 2 / scale);
    const std::string edge = fixed(square, 2);
    const double bottom = kTop + frame.plot_height;
    add(svg, "<g class='medoids'>\n<path fill='#000000' d='");
    for (const std::size_t cell : cells) {
        const std::size_t row_index = cell / raster.columns;
        const auto column = static_cast<double>(cell % raster.columns);
        const auto row = static_cast<double>(row_index);
        add(svg, "M", fixed(frame.left + side * (column + 0.5) - square / 2, 2), " ",
            fixed(bottom - side * (row + 0.5) - square / 2, 2), "h", edge, "v", edge, "h-", edge,
            "z");
    }
    add(svg, "'/>\n</g>\n");
}

// A map of the points' own extent as an <svg> element at (x, y), `scale`
// times its full size: axes with round ticks, a dot at each position in
// its cluster's colour (or, in the density view, a cell in the colour of
// the cluster holding most of its points, paler for fewer), and on top a
// black disc with the number of each medoid's (or centre's) cluster.
void add_own_map(std::string& svg, const OwnFrame& frame, std::span<const Disc> dots,
                 std::span<const Part> parts, std::span<const ClusterCentre> marks, double x,
                 double y, double scale, std::string_view attributes = {}) {
    add(svg, "<svg x='", px(x), "' y='", px(y), "' width='", px(kMapWidth * scale), "' height='",
        px(frame.height() * scale), "' viewBox='0 0 ", px(kMapWidth), " ", px(frame.height()), "'",
        attributes, ">\n");
    const double bottom = kTop + frame.plot_height;
    const double right = frame.left + frame.plot_width;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        add(svg, "<line x1='", px(x1), "' y1='", px(y1), "' x2='", px(x2), "' y2='", px(y2),
            "'/>\n");
    };
    const int size = label_size(scale);
    const double grow = size / 13.0;  // 1 on a full-size map
    std::int64_t x_step = frame.x_step;
    std::int64_t y_step = frame.y_step;
    if (size > 13) {
        // Larger labels further apart: about 0.6 of the size a character.
        const auto end = static_cast<std::int64_t>(frame.x0 + frame.plot_width / frame.unit);
        const auto characters = static_cast<double>(
            std::max(
                formats::scaled_text(static_cast<std::int64_t>(frame.x0), frame.decimals).size(),
                formats::scaled_text(end, frame.decimals).size()) +
            2);
        x_step = std::max(x_step,
                          round_step(frame.plot_width / frame.unit,
                                     std::max(1.0, frame.plot_width / (0.6 * size * characters))));
        y_step = std::max(y_step, round_step(frame.plot_height / frame.unit,
                                             std::max(1.0, frame.plot_height / (2.5 * size))));
    }
    const auto x_ticks = ticks_between(frame.x0, frame.x0 + frame.plot_width / frame.unit, x_step);
    const auto y_ticks = ticks_between(frame.y1 - frame.plot_height / frame.unit, frame.y1, y_step);
    add(svg, "<g stroke='#555555' stroke-width='1'>\n");
    line(frame.left, bottom, right, bottom);
    line(frame.left, kTop, frame.left, bottom);
    for (const std::int64_t tick : x_ticks) {
        const double at = frame.x(static_cast<double>(tick));
        line(at, bottom, at, bottom + 5);
    }
    for (const std::int64_t tick : y_ticks) {
        const double at = frame.y(static_cast<double>(tick));
        line(frame.left - 5, at, frame.left, at);
    }
    const std::string font = " font-size='" + decimal(size) + "'";
    add(svg, "</g>\n<g class='x-ticks' fill='#333333' text-anchor='middle'", font, ">\n");
    for (const std::int64_t tick : x_ticks) {
        add_text(svg, frame.x(static_cast<double>(tick)), bottom + 7 + size,
                 formats::scaled_text(tick, frame.decimals));
    }
    add(svg, "</g>\n<g class='y-ticks' fill='#333333' text-anchor='end'", font, ">\n");
    for (const std::int64_t tick : y_ticks) {
        add_text(svg, frame.left - 8, frame.y(static_cast<double>(tick)) + 4 * grow,
                 formats::scaled_text(tick, frame.decimals));
    }
    add(svg, "</g>\n");
    if (size == 13) {
        add(svg, "<g fill='#333333' text-anchor='middle' font-size='13'>\n");
        add_text(svg, frame.left + frame.plot_width / 2, bottom + 40, "x");
        add_text(svg, 14, kTop + frame.plot_height / 2, "y");
        add(svg, "</g>\n");
    }
    if (frame.density) {
        const Raster raster = density_raster(frame);
        const std::vector<Cell> cells = majority_cells(raster, parts);
        std::uint64_t most = 1;
        for (const Cell& cell : cells) {
            most = std::max(most, cell.points);
        }
        // One path for each colour and shade, each run of cells along a
        // row one rectangle in it: a tenth of the bytes of a rectangle a
        // cell, which pages of many passes need.
        const double side = raster.width * frame.unit;
        std::array<std::string, std::size(kPalette) * kShades> paths;
        for (std::size_t i = 0; i < cells.size();) {
            const std::size_t colour = palette_index(cells[i].cluster);
            const int level = shade_level(cells[i].points, most);
            std::size_t j = i + 1;
            while (j < cells.size() && cells[j].row == cells[i].row &&
                   cells[j].column == cells[j - 1].column + 1 &&
                   palette_index(cells[j].cluster) == colour &&
                   shade_level(cells[j].points, most) == level) {
                ++j;
            }
            const std::string width = fixed(side * static_cast<double>(j - i), 2);
            add(paths[colour * kShades + static_cast<std::size_t>(level)], "M",
                fixed(frame.left + side * static_cast<double>(cells[i].column), 2), " ",
                fixed(bottom - side * static_cast<double>(cells[i].row + 1), 2), "h", width, "v",
                fixed(side, 2), "h-", width, "z");
            i = j;
        }
        add(svg, "<g class='cells'>\n");
        for (std::size_t g = 0; g < paths.size(); ++g) {
            if (!paths[g].empty()) {
                add(svg, "<path fill='", kPalette[g / kShades], "' fill-opacity='",
                    fixed(shade_opacity(static_cast<int>(g % kShades)), 2), "' d='", paths[g],
                    "'/>\n");
            }
        }
        add(svg, "</g>\n");
    } else {
        const double r = std::clamp(0.45 * frame.unit, 2.0, 5.0);
        add(svg, "<g class='dots'>\n");
        for (const Disc& dot : dots) {
            add(svg, "<circle cx='", px(frame.x(dot.position.x)), "' cy='",
                px(frame.y(dot.position.y)), "' r='", px(r), "' fill='",
                dot.cluster ? kPalette[palette_index(*dot.cluster)] : kMixedFill, "'/>\n");
        }
        add(svg, "</g>\n");
    }
    if (marks.size() > kNumberedMarks) {
        add_marked_cells(svg, frame, marks, scale);
        add(svg, "</svg>\n");
        return;
    }
    const int mark_size = text_size(scale, 11);
    const double mark_grow = mark_size / 11.0;
    add(svg, "<g class='medoids' text-anchor='middle' font-size='", decimal(mark_size),
        "' font-weight='bold'>\n");
    for (const ClusterCentre& mark : marks) {
        const std::string label = decimal(mark.cluster);
        // About 6.2 units a digit at 11, and room round them.
        const double r = mark_grow * std::max(8.0, 3.3 * static_cast<double>(label.size()) + 4.5);
        const double cx = frame.x(mark.position.x);
        const double cy = frame.y(mark.position.y);
        add(svg, "<circle cx='", px(cx), "' cy='", px(cy), "' r='", px(r),
            "' fill='#000000' stroke='#ffffff' stroke-width='1.5'/>\n");
        add(svg, "<text x='", px(cx), "' y='", px(cy + 4 * mark_grow), "' fill='#ffffff'>", label,
            "</text>\n");
    }
    add(svg, "</g>\n</svg>\n");
}

// The medoids as marks: each cluster's number at its medoid.
std::vector<ClusterCentre> medoid_marks(const Summary& summary) {
    std::vector<ClusterCentre> marks;
    for (const ClusterFigures& cluster : summary.clusters) {
        marks.push_back({cluster.number, cluster.medoid});
    }
    return marks;
}

// A pass's clusters at the positions, as parts for the density view.
std::vector<Part> pass_parts(const Summary& summary, const PassViews& views, std::size_t pass) {
    std::vector<Part> parts;
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        parts.push_back(
            {summary.positions[i].position, views.clusters[pass][i], summary.positions[i].points});
    }
    return parts;
}

// The summary's map, of the grid or of the points' own extent.
void add_summary_map(std::string& svg, const Summary& summary, const Layout& layout, double x,
                     double y, std::string_view attributes = {}) {
    if (layout.own) {
        const auto parts = layout.own->density ? parts_of(summary) : std::vector<Part>();
        const auto dots = layout.own->density ? std::vector<Disc>() : summary_discs(summary, true);
        add_own_map(svg, *layout.own, dots, parts, medoid_marks(summary), x, y, 1, attributes);
    } else {
        add_map(svg, summary_discs(summary, false), fullest(summary), x, y, 1, attributes);
    }
}

// A pass's map, of the grid or of the points' own extent.
void add_pass_picture(std::string& svg, const Summary& summary, const PassesRecord& record,
                      const PassViews& views, const Layout& layout, std::size_t pass, double x,
                      double y, double scale, std::string_view attributes = {}) {
    if (layout.own) {
        const auto parts =
            layout.own->density ? pass_parts(summary, views, pass) : std::vector<Part>();
        const auto dots =
            layout.own->density ? std::vector<Disc>() : pass_discs(summary, views, pass, true);
        add_own_map(svg, *layout.own, dots, parts, pass_of(record, pass).centres, x, y, scale,
                    attributes);
    } else {
        add_map(svg, pass_discs(summary, views, pass, false), fullest(summary), x, y, scale,
                attributes);
    }
}

// A round count for the key of disc sizes: 1, 2 or 5 times a power of ten,
// the largest not above `most`.
std::uint64_t round_below(std::uint64_t most) {
    if (most == 0) {
        return 0;
    }
    std::uint64_t power = 1;
    while (power <= most / 10) {
        power *= 10;
    }
    for (const std::uint64_t step : {5U, 2U}) {
        if (power * step <= most) {
            return power * step;
        }
    }
    return power;
}

// The clusters that the legend and the page's table name: the kLegendLimit
// largest (the lowest numbers on ties), in ascending number.
std::vector<std::size_t> listed_clusters(const Summary& summary) {
    std::vector<std::size_t> listed(summary.clusters.size());
    std::iota(listed.begin(), listed.end(), std::size_t{0});
    if (listed.size() > kLegendLimit) {
        std::nth_element(listed.begin(), listed.begin() + kLegendLimit, listed.end(),
                         [&](std::size_t a, std::size_t b) {
                             return summary.clusters[a].points != summary.clusters[b].points
                                        ? summary.clusters[a].points > summary.clusters[b].points
                                        : a < b;
                         });
        listed.resize(kLegendLimit);
        std::sort(listed.begin(), listed.end());
    }
    return listed;
}

// A note in lines that fit the picture's width: about 6.6 units a
// character at 12.
std::vector<std::string> wrapped(const std::string& note) {
    constexpr std::size_t kCharacters = 118;
    std::vector<std::string> lines;
    std::string_view rest = note;
    while (rest.size() > kCharacters) {
        std::size_t cut = rest.rfind(' ', kCharacters);
        if (cut == std::string_view::npos || cut == 0) {
            cut = kCharacters;
        }
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(std::min(rest.size(), cut + 1));
    }
    lines.emplace_back(rest);
    return lines;
}

// What the marks of a summary's picture mean, and what it leaves out.
std::vector<std::string> picture_notes(const Summary& summary, const Layout& layout) {
    std::vector<std::string> notes;
    const bool dots = layout.own && !layout.own->density;
    if (!layout.own) {
        notes.emplace_back("a ring marks a medoid; a disc's area is proportional to its points");
    } else {
        notes.emplace_back(
            std::string(dots ? "a dot at each position holding points"
                             : "each cell in the colour of the cluster holding most of its "
                               "points, paler for fewer points") +
            (summary.clusters.size() > kNumberedMarks
                 ? "; a black square marks each cell holding a medoid, too many to number"
             : dots ? "; a black disc with its number marks each cluster's medoid"
                    : "; a black disc with its number marks each medoid"));
    }
    if ((!layout.own || dots) &&
        std::any_of(summary.positions.begin(), summary.positions.end(),
                    [](const PositionTally& tally) { return tally.clusters.size() > 1; })) {
        notes.emplace_back(layout.own ? "grey: points of several clusters"
                                      : "grey with +: points of several clusters");
    }
    if (summary.clusters.size() > std::size(kPalette)) {
        notes.push_back("the colours repeat every " + decimal(std::size(kPalette)) +
                        " clusters: the numbers tell them apart");
    }
    if (summary.clusters.size() > kLegendLimit) {
        std::uint64_t rest = summary.points;
        for (const std::size_t i : listed_clusters(summary)) {
            rest -= summary.clusters[i].points;
        }
        notes.push_back("and " + plural(summary.clusters.size() - kLegendLimit, "more cluster") +
                        " of " + plural(rest, "point") + ", not listed");
    }
    if (summary.silhouette_kind == SilhouetteKind::medoid) {
        notes.push_back(detail::medoid_silhouette_note(summary));
    }
    return notes;
}

// The legend, in columns, what the marks mean and the key of disc sizes,
// from `top`; returns where they end.
double add_legend(std::string& svg, const Summary& summary, const Layout& layout, double top,
                  const std::vector<ClusterSize>* dealt = nullptr) {
    std::vector<std::int32_t> numbers;
    std::vector<std::string> items;
    for (const std::size_t i : listed_clusters(summary)) {
        numbers.push_back(summary.clusters[i].number);
        items.push_back(decimal(summary.clusters[i].number) + ": " +
                        plural(summary.clusters[i].points, "point"));
    }
    // The clusters the deal gave points that hold none at the end, while
    // the legend has room for them.
    if (dealt != nullptr) {
        std::size_t c = 0;
        for (const auto& [cluster, points] : *dealt) {
            while (c < summary.clusters.size() && summary.clusters[c].number < cluster) {
                ++c;
            }
            const bool holds = c < summary.clusters.size() && summary.clusters[c].number == cluster;
            if (!holds && items.size() < kLegendLimit) {
                numbers.push_back(cluster);
                items.push_back(decimal(cluster) + ": none at the end, dealt " + decimal(points));
            }
        }
    }
    std::size_t longest = 0;
    for (const std::string& item : items) {
        longest = std::max(longest, item.size());
    }
    // About 6.6 units a character at 12, a swatch and a gap in front.
    const double column = 6.6 * static_cast<double>(longest) + 30;
    const double room = kMapWidth - kLeft - 20;
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(room / column)));
    const std::size_t rows = (items.size() + columns - 1) / columns;
    double at = top;
    add(svg, "<g font-size='12'>\n");
    if (!items.empty()) {
        add_text(svg, kLeft, at, "cluster: its points", " fill='#333333'");
        at += kLine;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Down each column, then on to the next.
        const std::size_t column_index = i / rows;
        const double x = kLeft + column * static_cast<double>(column_index);
        const double y = at + kLine * static_cast<double>(i % rows);
        add(svg, "<circle cx='", px(x + 6), "' cy='", px(y - 4), "' r='6' fill='",
            kPalette[palette_index(numbers[i])], "'/>\n");
        add_text(svg, x + 18, y, items[i]);
    }
    at += kLine * static_cast<double>(rows);
    add(svg, "</g>\n");

    add(svg, "<g fill='#333333' font-size='12'>\n");
    for (const std::string& note : picture_notes(summary, layout)) {
        for (const std::string& line : wrapped(note)) {
            at += 4;
            add_text(svg, kLeft, at, line);
            at += kLine - 4;
        }
    }
    add(svg, "</g>\n");

    // The key: discs for a few round counts, from the fullest position's
    // down to a tenth of it.
    if (summary.points == 0 || layout.own) {
        return at;
    }
    const std::uint64_t most = fullest(summary);
    add(svg, "<g font-size='12' fill='#333333'>\n");
    const double middle = at + 4 + kLargest;
    add_text(svg, kLeft, middle + 4, "disc sizes:");
    double x = kLeft + 80;
    std::uint64_t drawn = 0;
    for (const std::uint64_t part : {1U, 3U, 10U}) {
        const std::uint64_t count = round_below(most / part);
        if (count == 0 || count == drawn) {
            continue;
        }
        drawn = count;
        const double r = radius(count, most);
        add(svg, "<circle cx='", px(x + r), "' cy='", px(middle), "' r='", px(r),
            "' fill='#bbbbbb'/>\n");
        add_text(svg, x + 2 * r + 6, middle + 4, plural(count, "point"));
        x += 2 * r + 100;
    }
    add(svg, "</g>\n");
    return middle + kLargest + 8;
}

std::string svg_head(double height, const std::string& words) {
    std::string svg = "<?xml version='1.0' encoding='UTF-8'?>\n";
    add(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='", px(kMapWidth), "' height='",
        px(height), "' viewBox='0 0 ", px(kMapWidth), " ", px(height),
        "' font-family='sans-serif' font-size='13'>\n");
    add(svg, "<title>", words, "</title>\n");
    add(svg, "<rect width='100%' height='100%' fill='#ffffff'/>\n");
    return svg;
}

// The whole summary picture from `top`: title, map, legend; returns where
// it ends.
double add_summary(std::string& svg, const Summary& summary, const Layout& layout, double top,
                   const std::string& words, const std::vector<ClusterSize>* dealt = nullptr) {
    add_text(svg, kLeft, top + 28, words, " font-size='18'");
    add_summary_map(svg, summary, layout, 0, top + 40);
    return add_legend(svg, summary, layout, top + 40 + layout.map_height() + 12, dealt);
}

// The deal as sizes: one bar, a part for each cluster in its colour with
// its number and points where they fit; parts of less than a unit go
// together in grey.
void add_deal(std::string& svg, const std::vector<ClusterSize>& sizes, std::uint64_t points,
              double x, double y, double width, double height, int font = 11) {
    double at = x;
    double small = 0;
    for (const auto& [cluster, size] : sizes) {
        const double part = width * static_cast<double>(size) / static_cast<double>(points);
        if (part < 1) {
            small += part;
            continue;
        }
        const std::size_t colour = palette_index(cluster);
        add(svg, "<rect x='", px(at), "' y='", px(y), "' width='", px(part), "' height='",
            px(height), "' fill='", kPalette[colour], "' stroke='#ffffff' stroke-width='0.5'/>\n");
        // About 0.56 of the size a character, and room each side.
        std::string label = decimal(cluster) + ": " + decimal(size);
        const auto fits = [&](const std::string& text) {
            return 0.56 * font * static_cast<double>(text.size()) + 6 <= part;
        };
        if (!fits(label)) {
            label = decimal(cluster);
        }
        if (fits(label)) {
            add_text(svg, at + part / 2, y + height / 2 + 0.36 * font, label,
                     " text-anchor='middle' font-size='" + decimal(font) + "' fill='" +
                         (dark(colour) ? "#ffffff" : "#000000") + "'");
        }
        at += part;
    }
    if (small > 0) {
        add(svg, "<rect x='", px(at), "' y='", px(y), "' width='", px(small), "' height='",
            px(height), "' fill='", kMixedFill, "'/>\n");
    }
}

std::string deal_words(const std::vector<ClusterSize>& sizes) {
    if (sizes.empty()) {
        return "no cluster dealt points";
    }
    const auto [fewest, most] =
        std::minmax_element(sizes.begin(), sizes.end(),
                            [](const auto& a, const auto& b) { return a.points < b.points; });
    return plural(sizes.size(), "cluster") + " dealt " +
           (fewest->points == most->points
                ? plural(most->points, "point") + " each"
                : decimal(fewest->points) + " to " + plural(most->points, "point") + " each");
}

std::string pass_words(const PassRecord& pass, std::size_t number) {
    return "pass " + decimal(number) + ": " + plural(pass.moved, "point") + " moved";
}

}  // namespace

std::string summary_svg(const Summary& summary) {
    std::string body;
    const double height = add_summary(body, summary, layout_of(summary), 0, title(summary));
    return svg_head(height, title(summary)) + body + "</svg>\n";
}

std::string passes_svg(const PassesRecord& record, const PassViews& views, const Summary& summary) {
    // Small multiples, three a row: the deal, then every pass before the
    // last, whose map is the summary's, full size below them.
    constexpr double kScale = 0.3;
    constexpr std::size_t kAcross = 3;
    const double panel_width = kMapWidth / kAcross;
    const Layout layout = layout_of(summary);
    const double panel_height = 22 + layout.map_height() * kScale + 10;
    const std::size_t small = record.record.passes.size();
    const std::size_t passes = record.record.passes.size();
    const std::string words =
        title(summary) + ", in " + decimal(passes) + (passes == 1 ? " pass" : " passes");
    std::string body;
    add_text(body, kLeft, 28, words, " font-size='18'");
    for (std::size_t p = 0; p < small; ++p) {
        const std::size_t row = p / kAcross;
        const double x = panel_width * static_cast<double>(p % kAcross);
        const double y = 44 + panel_height * static_cast<double>(row);
        add_text(body, x + 14, y + 14,
                 p == 0 ? std::string("pass 0: ") + start_name(record)
                        : pass_words(pass_of(record, p), p),
                 " font-size='13'");
        if (p == 0) {
            add_deal(body, record.record.dealt, record.run.points, x + 14, y + 30, panel_width - 40,
                     24);
            add_text(body, x + 14, y + 72, deal_words(record.record.dealt), " font-size='11'");
        } else {
            add_pass_picture(body, summary, record, views, layout, p, x, y + 20, kScale);
        }
    }
    const std::size_t rows_of_panels = (small + kAcross - 1) / kAcross;
    const double top = 44 + panel_height * static_cast<double>(rows_of_panels);
    const std::size_t last = record.record.passes.size();
    const double height =
        add_summary(body, summary, layout, top - 20,
                    pass_words(pass_of(record, last), last) + ": the result, " + title(summary),
                    &record.record.dealt);
    return svg_head(height, words) + body + "</svg>\n";
}

namespace {

constexpr std::string_view kStyle = R"(body { font-family: sans-serif; margin: 16px; color: #222; }
h1 { font-size: 20px; font-weight: normal; margin: 0 0 8px; }
#controls { margin: 8px 0; display: flex; flex-wrap: wrap; gap: 8px; align-items: center; }
#controls button { width: 5em; }
#controls input { flex: none; width: 320px; max-width: 100%; }
#figures, #pass-notes { flex-basis: 100%; }
caption { text-align: left; color: #555; }
svg { max-width: 100%; height: auto; }
table { display: block; max-width: 100%; overflow-x: auto; }
#figures { font-variant-numeric: tabular-nums; }
.pass { display: block; }
table { border-collapse: collapse; margin: 12px 0; font-variant-numeric: tabular-nums; }
th, td { padding: 2px 10px; text-align: right; }
th { border-bottom: 1px solid #999; }
tr.current { background: #fff3c4; }
.swatch { display: inline-block; width: 10px; height: 10px; border-radius: 5px; margin-right: 4px; }
)";

// Shows pass P of the pictures, its figures and its row; keeps the address
// at "#pass=P" and follows it. Writes the pass shown and where its map lies
// on the page to the body's data attributes, and any error to the root's,
// for whoever checks the page.
constexpr std::string_view kScript = R"(window.addEventListener('error', function (event) {
  document.documentElement.setAttribute('data-error', String(event.message));
});
(function () {
  var maps = Array.prototype.slice.call(document.querySelectorAll('svg.pass'));
  var last = maps.length - 1;
  var slider = document.getElementById('slider');
  var figures = document.getElementById('figures');
  var notes = document.getElementById('pass-notes');
  var caption = document.getElementById('clusters-caption');
  var playing = null;
  var current = last;
  function show(p) {
    current = Math.max(0, Math.min(last, p));
    maps.forEach(function (map, i) { map.style.display = i === current ? '' : 'none'; });
    slider.value = String(current);
    figures.textContent = words[current];
    notes.textContent = emptied[current];
    caption.textContent = current === last ? 'the result, after pass ' + last
      : 'the result, after pass ' + last + ': the map shows pass ' + current;
    Array.prototype.forEach.call(document.querySelectorAll('tr[data-pass]'), function (row) {
      row.className = Number(row.getAttribute('data-pass')) === current ? 'current' : '';
    });
    if (location.hash !== '#pass=' + current) {
      history.replaceState(null, '', '#pass=' + current);
    }
    var box = maps[current].getBoundingClientRect();
    document.body.setAttribute('data-shown', String(current));
    document.body.setAttribute('data-map-box', [box.left, box.top, box.width, box.height]
      .map(function (v) { return Math.round(v); }).join(','));
  }
  function stop() {
    if (playing !== null) { clearInterval(playing); playing = null; }
    document.getElementById('play').textContent = 'Play';
  }
  function play() {
    if (playing !== null) { stop(); return; }
    if (current >= last) { show(0); }
    document.getElementById('play').textContent = 'Pause';
    playing = setInterval(function () { if (current >= last) { stop(); } else { show(current + 1); } }, 800);
  }
  function fromAddress() {
    var found = /^#pass=(\d+)$/.exec(location.hash);
    return found ? Number(found[1]) : last;
  }
  document.getElementById('back').addEventListener('click', function () { stop(); show(current - 1); });
  document.getElementById('step').addEventListener('click', function () { stop(); show(current + 1); });
  document.getElementById('play').addEventListener('click', play);
  slider.addEventListener('input', function () { stop(); show(Number(slider.value)); });
  document.addEventListener('keydown', function (event) {
    if (event.key === 'ArrowRight') { stop(); show(current + 1); event.preventDefault(); }
    else if (event.key === 'ArrowLeft') { stop(); show(current - 1); event.preventDefault(); }
    else if (event.key === 'Home') { stop(); show(0); }
    else if (event.key === 'End') { stop(); show(last); }
  });
  window.addEventListener('hashchange', function () { show(fromAddress()); });
  show(fromAddress());
})();
)";

// Our own words in a script's quotes: an apostrophe escaped.
std::string script_text(std::string_view words) {
    std::string text;
    for (const char c : words) {
        if (c == '\'') {
            text += "\\x27";
        } else {
            text += c;
        }
    }
    return text;
}

void add_cells(std::string& html, std::string_view tag, std::initializer_list<std::string> cells) {
    for (const std::string& cell : cells) {
        add(html, "<", tag, ">", cell, "</", tag, ">");
    }
}

void add_figures_table(std::string& html, const Summary& summary, const std::string& caption = {}) {
    const bool medoid = summary.silhouette_kind == SilhouetteKind::medoid;
    add(html, "<table id='clusters'>\n");
    if (!caption.empty()) {
        add(html, "<caption id='clusters-caption'>", caption, "</caption>\n");
    }
    add(html, "<tr>");
    add_cells(html, "th",
              {"cluster", "points", "medoid", "distance sum", "mean distance",
               medoid ? "medoid silhouette" : "silhouette"});
    add(html, "</tr>\n");
    const std::vector<std::size_t> listed = listed_clusters(summary);
    for (const std::size_t i : listed) {
        const ClusterFigures& c = summary.clusters[i];
        add(html,
            "<tr><td><span class='swatch' style='background:", kPalette[palette_index(c.number)],
            "'></span>", decimal(c.number), "</td>");
        add_cells(
            html, "td",
            {decimal(c.points), position_text(c.medoid, summary.decimals), fixed(c.distance_sum, 3),
             fixed(c.mean_distance, 3), c.silhouette ? fixed(*c.silhouette, 3) : "-"});
        add(html, "</tr>\n");
    }
    if (listed.size() < summary.clusters.size()) {
        std::uint64_t rest = summary.points;
        for (const std::size_t i : listed) {
            rest -= summary.clusters[i].points;
        }
        add(html, "<tr><td colspan='6'>and ",
            plural(summary.clusters.size() - listed.size(), "more cluster"), " of ",
            plural(rest, "point"), ", the smallest</td></tr>\n");
    }
    add(html, "</table>\n<p>total distance to the medoids: ", fixed(summary.total_distance, 3),
        medoid ? "; mean medoid silhouette width: " : "; mean silhouette width: ",
        summary.silhouette ? fixed(*summary.silhouette, 3) : "undefined (fewer than two clusters)",
        "</p>\n");
}

// The picture's notes, as the SVG has them under its legend.
void add_notes(std::string& html, const Summary& summary, const Layout& layout) {
    add(html, "<ul id='notes'>\n");
    for (const std::string& note : picture_notes(summary, layout)) {
        add(html, "<li>", note, "</li>\n");
    }
    add(html, "</ul>\n");
}

// A pass's map alone as the page shows it.
void add_pass_map(std::string& html, const Summary& summary, const PassesRecord& record,
                  const PassViews& views, const Layout& layout, std::size_t p) {
    const std::string id = " class='pass' id='pass-" + decimal(p) + "'";
    if (p > 0) {
        add_pass_picture(html, summary, record, views, layout, p, 0, 0, 1,
                         " xmlns='http://www.w3.org/2000/svg' font-family='sans-serif'" + id);
        return;
    }
    add(html, "<svg xmlns='http://www.w3.org/2000/svg' font-family='sans-serif' width='",
        px(kMapWidth), "' height='", px(kMapHeight), "' viewBox='0 0 ", px(kMapWidth), " ",
        px(kMapHeight), "'", id, ">\n");
    add_deal(html, record.record.dealt, record.run.points, kLeft, kTop + 60, kCell * grid::kWidth,
             60, 13);
    add_text(html, kLeft, kTop + 40,
             record.run.start == formats::RecordedStart::spread
                 ? "the spread start: each point to the nearest of medoids drawn spread apart"
                 : "the deal: each point to a cluster drawn at random",
             " font-size='15'");
    add_text(html, kLeft, kTop + 150, deal_words(record.record.dealt), " font-size='13'");
    add(html, "</svg>\n");
}

}  // namespace

std::string summary_html(const Summary& summary, const PassesRecord* record,
                         const PassViews* views) {
    std::string html = "<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n";
    add(html, "<meta name='viewport' content='width=device-width'>\n<title>", title(summary),
        "</title>\n<style>\n", kStyle, "</style>\n</head>\n<body>\n<h1>", title(summary),
        "</h1>\n");
    const Layout layout = layout_of(summary);
    if (record == nullptr) {
        add_summary_map(html, summary, layout, 0, 0,
                        " xmlns='http://www.w3.org/2000/svg' font-family='sans-serif' id='map'");
        add_notes(html, summary, layout);
        add_figures_table(html, summary);
        add(html, "</body>\n</html>\n");
        return html;
    }
    const std::size_t last = record->record.passes.size();
    add(html, "<div id='controls'><button id='back' type='button'>Back</button>",
        "<button id='step' type='button'>Step</button>",
        "<button id='play' type='button'>Play</button>",
        "<input id='slider' type='range' min='0' max='", decimal(last), "' value='", decimal(last),
        "' aria-label='pass'><span id='figures'></span><span id='pass-notes'></span></div>\n",
        "<p>Each pass finds every cluster's centre (",
        !layout.own ? "ringed"
        : std::any_of(record->record.passes.begin(), record->record.passes.end(),
                      [](const PassRecord& pass) { return pass.centres.size() > kNumberedMarks; })
            ? "a black disc with its number, or a black square for a cell of many"
            : "a black disc with its number",
        ") and moves every point to its ",
        "nearest centre, the lowest cluster number on ties, until a pass moves nothing. ",
        "Step, Back, Play, the slider and the arrow keys go through the passes.</p>\n",
        "<div id='maps'>\n");
    for (std::size_t p = 0; p <= last; ++p) {
        add_pass_map(html, summary, *record, *views, layout, p);
    }
    add(html, "</div>\n");
    add_notes(html, summary, layout);
    add(html, "<table id='passes'>\n<tr>");
    add_cells(html, "th", {"pass", "clusters holding points", "points moved", "total distance"});
    add(html, "</tr>\n");
    std::string words = "var words = [";
    std::string emptied = "var emptied = [";
    for (std::size_t p = 0; p <= last; ++p) {
        const std::vector<ClusterSize>& sizes = sizes_after(*record, p);
        add(html, "<tr data-pass='", decimal(p), "'>");
        add_cells(
            html, "td",
            {decimal(p), decimal(sizes.size()), p == 0 ? "-" : decimal(pass_of(*record, p).moved),
             p == 0 ? "-" : fixed(pass_of(*record, p).total_distance, 3)});
        add(html, "</tr>\n");
        // Our own words and numbers: nothing to escape in the script.
        std::string why;
        for (const std::string& line :
             p == 0 ? std::vector<std::string>()
                    : detail::emptied_words(pass_of(*record, p), summary.decimals)) {
            why += (why.empty() ? "" : "; ") + line;
        }
        add(emptied, p == 0 ? "" : ", ", "'", script_text(why), "'");
        add(words, p == 0 ? "" : ", ", "'",
            p == 0 ? std::string("pass 0, ") + start_name(*record) + ": " + deal_words(sizes)
                   : pass_words(pass_of(*record, p), p) + ", " + plural(sizes.size(), "cluster") +
                         " holding points, total distance " +
                         fixed(pass_of(*record, p).total_distance, 3) + "; " +
                         detail::centres_words(pass_of(*record, p), summary.decimals),
            "'");
    }
    add(words, "];\n");
    add(emptied, "];\n");
    add(html, "</table>\n");
    add_figures_table(html, summary, "the result, after pass " + decimal(last));
    add(html, "<script>\n", words, emptied, kScript, "</script>\n</body>\n</html>\n");
    return html;
}

}  // namespace gridmedoids::map
