// SPDX-License-Identifier: MIT
#include "render.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace gridmedoids::map {
namespace {

constexpr std::string_view kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kShared = '~';
constexpr char kMixed = '+';

template <class Number>
std::string decimal(Number value) {
    std::array<char, 32> text{};
    return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}

// A figure for reading: fixed decimals.
std::string fixed(double value, int decimals) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed, decimals)
                         .ptr;
    return {text.data(), end};
}

// A figure for a script: the shortest text that reads back as the same double.
std::string exact(double value) { return decimal(value); }

// Appends every part to `out`, with no string made on the way. Also where
// a text would come before a made string: GCC 12 at -O3 warns there of an
// overlapping copy that cannot happen (-Wrestrict).
template <class... Parts>
void add(std::string& out, const Parts&... parts) {
    (out.append(std::string_view(parts)), ...);
}

std::string position_text(const Point& position) {
    std::string text;
    add(text, "(", decimal(position.x), ", ", decimal(position.y), ")");
    return text;
}

std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string plural(std::uint64_t count, std::string_view noun) {
    std::string text = decimal(count) + ' ';
    text += noun;
    if (count != 1) {
        text += 's';
    }
    return text;
}

// The cluster's index in ascending number, by number.
std::unordered_map<std::int32_t, std::size_t> index_by_number(const Summary& summary) {
    std::unordered_map<std::int32_t, std::size_t> index;
    for (std::size_t i = 0; i < summary.clusters.size(); ++i) {
        index.emplace(summary.clusters[i].number, i);
    }
    return index;
}

using grid::on_grid;

// The occupied grid positions, by (x, y).
std::array<const PositionTally*, grid::kPositions> grid_cells(const Summary& summary) {
    std::array<const PositionTally*, grid::kPositions> cells{};
    for (const PositionTally& tally : summary.positions) {
        if (on_grid(tally.position)) {
            cells[grid::code_of(tally.position.x, tally.position.y)] = &tally;
        }
    }
    return cells;
}

std::uint64_t off_grid_points(const Summary& summary) {
    std::uint64_t off = 0;
    for (const PositionTally& tally : summary.positions) {
        off += on_grid(tally.position) ? 0 : tally.points;
    }
    return off;
}

std::string title(const Summary& summary) {
    return plural(summary.points, "point") + " in " + plural(summary.clusters.size(), "cluster");
}

// Terminal colours: one per cluster index, repeating.
constexpr std::array<int, 12> kTerminalColours = {31, 32, 33, 34, 35, 36, 91, 92, 93, 94, 95, 96};

class Painter {
public:
    explicit Painter(bool colour) : colour_(colour) {}

    [[nodiscard]] std::string cluster(const std::string& text, std::size_t index) const {
        if (!colour_) {
            return text;
        }
        return "\x1b[" + decimal(kTerminalColours[index % kTerminalColours.size()]) + "m" + text +
               "\x1b[0m";
    }
    [[nodiscard]] std::string bold(const std::string& text) const {
        return colour_ ? "\x1b[1m" + text + "\x1b[0m" : text;
    }

private:
    bool colour_;
};

void add_figures(std::string& text, const Summary& summary) {
    text += title(summary) + "\n\n";
    const std::array<std::string, 6> heads = {"cluster",      "points",        "medoid",
                                              "distance sum", "mean distance", "silhouette"};
    std::array<std::size_t, 6> widths{};
    std::vector<std::array<std::string, 6>> rows;
    for (const ClusterFigures& c : summary.clusters) {
        rows.push_back({decimal(c.number), decimal(c.points), position_text(c.medoid),
                        fixed(c.distance_sum, 3), fixed(c.mean_distance, 3),
                        c.silhouette ? fixed(*c.silhouette, 3) : "-"});
    }
    for (std::size_t i = 0; i < heads.size(); ++i) {
        widths[i] = heads[i].size();
        for (const auto& row : rows) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    const auto add_row = [&](const std::array<std::string, 6>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += (i == 0 ? "" : "  ") + padded_left(row[i], widths[i]);
        }
        text += '\n';
    };
    add_row(heads);
    for (const auto& row : rows) {
        add_row(row);
    }
    text += "\ntotal distance to the medoids: " + fixed(summary.total_distance, 3) + '\n';
    text += "mean silhouette width: " +
            (summary.silhouette ? fixed(*summary.silhouette, 3)
                                : std::string("undefined (fewer than two clusters)")) +
            '\n';
}

// Under the grid: the x axis, and its labels ending in column `end` of
// cells `width` wide, where the cells' own marks end.
void add_x_axis(std::string& text, std::size_t width, std::size_t end) {
    text += "  +" + std::string(width * grid::kWidth, '-') + '\n';
    text += "   ";
    for (int x = 0; x < grid::kWidth; ++x) {
        const std::string label = padded_left(decimal(x), end);
        text += label + std::string(width - label.size(), ' ');
    }
    text += " x\n";
}

void add_cluster_map(std::string& text, const Summary& summary, const Painter& paint) {
    const auto cells = grid_cells(summary);
    const auto index = index_by_number(summary);
    text += "\nclusters at each position ([ ] a medoid, " + std::string(1, kMixed) +
            " points of several clusters, . no point)\n";
    text += "y\n";
    for (int y = grid::kHeight - 1; y >= 0; --y) {
        text += decimal(y) + " |";
        for (int x = 0; x < grid::kWidth; ++x) {
            const PositionTally* tally = cells[grid::code_of(x, y)];
            if (tally == nullptr) {
                text += " . ";
                continue;
            }
            const bool mixed = tally->clusters.size() > 1;
            const std::size_t i = index.at(tally->clusters.front().first);
            std::string mark(1, mixed ? kMixed : symbol_of(i));
            mark = mixed ? paint.bold(mark) : paint.cluster(mark, i);
            text += tally->medoid ? paint.bold("[") + mark + paint.bold("]") : " " + mark + " ";
        }
        text.erase(text.find_last_not_of(' ') + 1);
        text += '\n';
    }
    add_x_axis(text, 3, 2);
    text += "\n";
    for (std::size_t i = 0; i < summary.clusters.size() && i < kSymbols.size(); ++i) {
        text += "  " + paint.cluster(std::string(1, symbol_of(i)), i) + "  cluster " +
                decimal(summary.clusters[i].number) + ": " +
                plural(summary.clusters[i].points, "point") + '\n';
    }
    if (summary.clusters.size() > kSymbols.size()) {
        std::uint64_t rest = 0;
        for (std::size_t i = kSymbols.size(); i < summary.clusters.size(); ++i) {
            rest += summary.clusters[i].points;
        }
        text += "  " + std::string(1, kShared) + "  the other " +
                plural(summary.clusters.size() - kSymbols.size(), "cluster") + ": " +
                plural(rest, "point") + '\n';
    }
}

void add_count_map(std::string& text, const Summary& summary) {
    const auto cells = grid_cells(summary);
    std::uint64_t most = 0;
    for (const PositionTally* tally : cells) {
        most = std::max(most, tally == nullptr ? 0 : tally->points);
    }
    const std::size_t width = std::max<std::size_t>(decimal(most).size(), 2) + 1;
    text += "\npoints at each position\ny\n";
    for (int y = grid::kHeight - 1; y >= 0; --y) {
        text += decimal(y) + " |";
        for (int x = 0; x < grid::kWidth; ++x) {
            const PositionTally* tally = cells[grid::code_of(x, y)];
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
        add(text, i == 0 ? "\n" : ",\n", R"(    {"x": )", decimal(tally.position.x), R"(, "y": )",
            decimal(tally.position.y), R"(, "points": )", decimal(tally.points),
            R"(, "clusters": [)");
        for (std::size_t c = 0; c < tally.clusters.size(); ++c) {
            add(text, c == 0 ? "" : ", ", R"({"number": )", decimal(tally.clusters[c].first),
                R"(, "points": )", decimal(tally.clusters[c].second), "}");
        }
        add(text, "]}");
    }
    add(text, summary.positions.empty() ? "]\n" : "\n  ]\n");
}

// The picture's layout, in pixels.
constexpr double kCell = 40;
constexpr double kLeft = 60;
constexpr double kTop = 56;
constexpr double kLargest = 18;    // the radius of the fullest position's disc
constexpr double kSmallest = 1.5;  // no disc vanishes
constexpr double kLegendLine = 20;

double centre_x(int x) { return kLeft + kCell * x + kCell / 2; }
double centre_y(int y) { return kTop + kCell * (grid::kHeight - 1 - y) + kCell / 2; }

std::string px(double value) { return fixed(value, 1); }

// Dark fills take white letters.
bool dark(std::size_t palette_index) { return palette_index == 4 || palette_index >= 5; }

}  // namespace

char symbol_of(std::size_t index) { return index < kSymbols.size() ? kSymbols[index] : kShared; }

std::string summary_text(const Summary& summary, bool colour) {
    std::string text;
    if (summary.points == 0) {
        return "no points: the report is empty\n";
    }
    add_figures(text, summary);
    const std::uint64_t off = off_grid_points(summary);
    if (off > 0) {
        add(text, "\n", plural(off, "point"),
            " lie off the 20 by 5 grid: they count in the figures, not on the maps\n");
    }
    const Painter paint(colour);
    add_cluster_map(text, summary, paint);
    add_count_map(text, summary);
    return text;
}

std::string summary_json(const Summary& summary) {
    const auto figure = [](const std::optional<double>& value) {
        return value ? exact(*value) : std::string("null");
    };
    std::string text;
    add(text, "{\n", R"(  "points": )", decimal(summary.points), ",\n", R"(  "clusters": [)");
    for (std::size_t i = 0; i < summary.clusters.size(); ++i) {
        const ClusterFigures& c = summary.clusters[i];
        add(text, i == 0 ? "\n" : ",\n", R"(    {"number": )", decimal(c.number), R"(, "points": )",
            decimal(c.points), R"(, "medoid": {"x": )", decimal(c.medoid.x), R"(, "y": )",
            decimal(c.medoid.y), R"(}, "distance_sum": )", exact(c.distance_sum),
            R"(, "mean_distance": )", exact(c.mean_distance), R"(, "silhouette": )",
            figure(c.silhouette), "}");
    }
    add(text, summary.clusters.empty() ? "],\n" : "\n  ],\n");
    add(text, R"(  "total_distance": )", exact(summary.total_distance), ",\n");
    add(text, R"(  "silhouette": )", figure(summary.silhouette), ",\n");
    add(text, R"(  "off_grid_points": )", decimal(off_grid_points(summary)), ",\n");
    add_json_positions(text, summary);
    add(text, "}\n");
    return text;
}

std::string summary_svg(const Summary& summary) {
    const auto index = index_by_number(summary);
    const std::size_t palette_size = std::size(kPalette);
    std::vector<std::string> legend;
    for (std::size_t i = 0; i < summary.clusters.size() && i < kSymbols.size(); ++i) {
        legend.push_back(std::string(1, symbol_of(i)) + "  cluster " +
                         decimal(summary.clusters[i].number) + ": " +
                         plural(summary.clusters[i].points, "point"));
    }
    // What the marks mean, where the picture has them.
    const bool any_mixed =
        std::any_of(summary.positions.begin(), summary.positions.end(),
                    [](const PositionTally& tally) { return tally.clusters.size() > 1; });
    std::vector<std::string> notes = {
        "a ring marks a medoid; a disc's area is proportional to its points"};
    if (any_mixed) {
        notes.push_back(std::string("grey with ") + kMixed + ": points of several clusters");
    }
    if (summary.clusters.size() > palette_size) {
        notes.push_back("the colours repeat every " + decimal(palette_size) +
                        " clusters: the letters tell them apart");
    }
    if (summary.clusters.size() > kSymbols.size()) {
        notes.push_back(std::string(1, kShared) + ": the other " +
                        plural(summary.clusters.size() - kSymbols.size(), "cluster"));
    }
    if (const std::uint64_t off = off_grid_points(summary); off > 0) {
        notes.push_back(plural(off, "point") + " off the 20 by 5 grid, not drawn");
    }
    const double grid_bottom = kTop + kCell * grid::kHeight;
    const double legend_top = grid_bottom + 56;
    const double width = kLeft + kCell * grid::kWidth + 40;
    const double height =
        legend_top + kLegendLine * static_cast<double>(legend.size() + notes.size());

    std::string svg = "<?xml version='1.0' encoding='UTF-8'?>\n";
    add(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='", px(width), "' height='", px(height),
        "' viewBox='0 0 ", px(width), " ", px(height),
        "' font-family='sans-serif' font-size='13'>\n");
    add(svg, "<title>", title(summary), "</title>\n");
    add(svg, "<rect width='100%' height='100%' fill='#ffffff'/>\n");
    add(svg, "<text x='", px(kLeft), "' y='28' font-size='18'>", title(summary), "</text>\n");

    // The axes with a tick at every position.
    const auto line = [&](double x1, double y1, double x2, double y2) {
        add(svg, "<line x1='", px(x1), "' y1='", px(y1), "' x2='", px(x2), "' y2='", px(y2),
            "'/>\n");
    };
    const auto text = [&](double x, double y, std::string_view words) {
        add(svg, "<text x='", px(x), "' y='", px(y), "'>", words, "</text>\n");
    };
    add(svg, "<g stroke='#555555' stroke-width='1'>\n");
    line(kLeft, grid_bottom, kLeft + kCell * grid::kWidth, grid_bottom);
    line(kLeft, kTop, kLeft, grid_bottom);
    for (int x = 0; x < grid::kWidth; ++x) {
        line(centre_x(x), grid_bottom, centre_x(x), grid_bottom + 5);
    }
    for (int y = 0; y < grid::kHeight; ++y) {
        line(kLeft - 5, centre_y(y), kLeft, centre_y(y));
    }
    add(svg, "</g>\n<g fill='#333333' text-anchor='middle'>\n");
    for (int x = 0; x < grid::kWidth; ++x) {
        text(centre_x(x), grid_bottom + 20, decimal(x));
    }
    for (int y = 0; y < grid::kHeight; ++y) {
        text(kLeft - 14, centre_y(y) + 4, decimal(y));
    }
    text(kLeft + kCell * grid::kWidth / 2, grid_bottom + 40, "x");
    text(kLeft - 40, kTop + kCell * grid::kHeight / 2, "y");
    add(svg, "</g>\n");

    // The discs, each with its cluster's letter where it has room.
    std::uint64_t most = 1;
    for (const PositionTally& tally : summary.positions) {
        most = std::max(most, on_grid(tally.position) ? tally.points : 0);
    }
    add(svg, "<g text-anchor='middle' font-size='11'>\n");
    for (const PositionTally& tally : summary.positions) {
        if (!on_grid(tally.position)) {
            continue;
        }
        const double r = std::max(
            kSmallest,
            kLargest * std::sqrt(static_cast<double>(tally.points) / static_cast<double>(most)));
        const bool mixed = tally.clusters.size() > 1;
        const std::size_t i = index.at(tally.clusters.front().first);
        const double x = centre_x(tally.position.x);
        const double y = centre_y(tally.position.y);
        add(svg, "<circle cx='", px(x), "' cy='", px(y), "' r='", px(r), "' fill='",
            mixed ? kMixedFill : kPalette[i % palette_size], "'/>\n");
        if (tally.medoid) {
            add(svg, "<circle cx='", px(x), "' cy='", px(y), "' r='", px(r + 3.5),
                "' fill='none' stroke='#000000' stroke-width='2'/>\n");
        }
        if (r >= 7) {
            const bool white = !mixed && dark(i % palette_size);
            add(svg, "<text x='", px(x), "' y='", px(y + 4), "' fill='",
                white ? "#ffffff" : "#000000", "'>", std::string(1, mixed ? kMixed : symbol_of(i)),
                "</text>\n");
        }
    }
    add(svg, "</g>\n");

    // The legend: cluster by cluster, then what the marks mean.
    add(svg, "<g>\n");
    double at = legend_top;
    for (std::size_t i = 0; i < legend.size(); ++i, at += kLegendLine) {
        add(svg, "<circle cx='", px(kLeft + 6), "' cy='", px(at - 4), "' r='6' fill='",
            kPalette[i % palette_size], "'/>\n");
        text(kLeft + 20, at, legend[i]);
    }
    add(svg, "</g>\n<g fill='#333333'>\n");
    for (const std::string& note : notes) {
        add(svg, "<text x='", px(kLeft), "' y='", px(at), "'>", note, "</text>\n");
        at += kLegendLine;
    }
    add(svg, "</g>\n</svg>\n");
    return svg;
}

}  // namespace gridmedoids::map
