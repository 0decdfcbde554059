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

#include "format.hpp"

namespace gridmedoids::map {
namespace {

using detail::decimal;
using detail::fixed;
using detail::off_grid_points;
using detail::plural;
using detail::position_text;
using detail::title;
using detail::value_text;

constexpr std::string_view kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kShared = '~';
constexpr char kMixed = '+';

// A figure for a script: the shortest text that reads back as the same double.
std::string exact(double value) { return decimal(value); }

// Appends every part to `out`, with no string made on the way. Also where
// a text would come before a made string: GCC 12 at -O3 warns there of an
// overlapping copy that cannot happen (-Wrestrict).
template <class... Parts>
void add(std::string& out, const Parts&... parts) {
    (out.append(std::string_view(parts)), ...);
}

std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The cluster's index in ascending number, by number.
std::unordered_map<std::int32_t, std::size_t> index_by_number(const Summary& summary) {
    std::unordered_map<std::int32_t, std::size_t> index;
    for (std::size_t i = 0; i < summary.clusters.size(); ++i) {
        index.emplace(summary.clusters[i].number, i);
    }
    return index;
}

// The occupied grid positions, by (x, y).
std::array<const PositionTally*, grid::kPositions> grid_cells(const Summary& summary) {
    std::array<const PositionTally*, grid::kPositions> cells{};
    for (const PositionTally& tally : summary.positions) {
        if (on_map(summary, tally.position)) {
            cells[grid::code_of(tally.position.x, tally.position.y)] = &tally;
        }
    }
    return cells;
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

// The heads and the rows, each column right-aligned to its widest cell.
template <std::size_t Columns>
void add_table(std::string& text, const std::array<std::string, Columns>& heads,
               const std::vector<std::array<std::string, Columns>>& rows) {
    std::array<std::size_t, Columns> widths{};
    for (std::size_t i = 0; i < Columns; ++i) {
        widths[i] = heads[i].size();
        for (const auto& row : rows) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    const auto add_row = [&](const std::array<std::string, Columns>& row) {
        for (std::size_t i = 0; i < Columns; ++i) {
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
    const std::array<std::string, 6> heads = {"cluster",      "points",        "medoid",
                                              "distance sum", "mean distance", "silhouette"};
    std::vector<std::array<std::string, 6>> rows;
    for (const ClusterFigures& c : summary.clusters) {
        rows.push_back({decimal(c.number), decimal(c.points),
                        position_text(c.medoid, summary.decimals), fixed(c.distance_sum, 3),
                        fixed(c.mean_distance, 3), c.silhouette ? fixed(*c.silhouette, 3) : "-"});
    }
    add_table(text, heads, rows);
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
    add(text, summary.positions.empty() ? "]\n" : "\n  ]\n");
}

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

std::string passes_text(const PassesRecord& record, const PassViews& views,
                        const Summary& summary) {
    std::string text = "passes of " + plural(record.run.points, "point") + " in " +
                       plural(static_cast<std::uint64_t>(record.run.clusters), "cluster") +
                       ", seed " + decimal(record.run.seed) + "\n\n";
    const std::array<std::string, 4> heads = {"pass", "clusters holding points", "points moved",
                                              "total distance"};
    std::vector<std::array<std::string, 4>> rows;
    for (std::size_t p = 0; p < pass_count(record); ++p) {
        rows.push_back({decimal(p), decimal(sizes_after(record, p).size()),
                        p == 0 ? "-" : decimal(pass_of(record, p).moved),
                        p == 0 ? "-" : fixed(pass_of(record, p).total_distance, 3)});
    }
    add_table(text, heads, rows);

    // The deal's sizes one by one while they fit a line or two.
    constexpr std::size_t kListed = 8;
    const std::vector<ClusterSize>& dealt = record.record.dealt;
    text += "\npass 0, the deal:";
    if (dealt.size() <= kListed) {
        for (std::size_t c = 0; c < dealt.size(); ++c) {
            text += (c == 0 ? " cluster " : ", cluster ") + decimal(dealt[c].cluster) + " " +
                    plural(dealt[c].points, "point");
        }
    } else {
        const auto [fewest, most] =
            std::minmax_element(dealt.begin(), dealt.end(),
                                [](const auto& a, const auto& b) { return a.points < b.points; });
        text += " " + plural(dealt.size(), "cluster") + " of " +
                (fewest->points == most->points
                     ? plural(most->points, "point") + " each"
                     : decimal(fewest->points) + " to " + plural(most->points, "point"));
    }
    text += '\n';

    // A cell holds the widest cluster number on the grid and its brackets.
    std::size_t digits = 1;
    for (std::size_t p = 1; p < views.clusters.size(); ++p) {
        for (std::size_t i = 0; i < summary.positions.size(); ++i) {
            if (on_map(summary, summary.positions[i].position)) {
                digits = std::max(digits, decimal(views.clusters[p][i]).size());
            }
        }
    }
    const std::size_t width = digits + 2;
    std::array<std::size_t, grid::kPositions> position_at{};
    position_at.fill(SIZE_MAX);
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        if (on_map(summary, summary.positions[i].position)) {
            position_at[grid::code_of(summary.positions[i].position.x,
                                      summary.positions[i].position.y)] = i;
        }
    }
    for (std::size_t p = 1; p < views.clusters.size(); ++p) {
        const PassRecord& pass = pass_of(record, p);
        text += "\npass " + decimal(p) + ": " + plural(pass.moved, "point") + " moved, " +
                plural(pass.sizes.size(), "cluster") + " holding points, total distance " +
                fixed(pass.total_distance, 3) + "\n" + detail::centres_words(pass) + "\n";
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
                add(text, centre ? "[" : " ", padded_left(decimal(views.clusters[p][i]), digits),
                    centre ? "]" : " ");
            }
            text.erase(text.find_last_not_of(' ') + 1);
            text += '\n';
        }
        add_x_axis(text, width, digits + 1);
    }
    if (const std::uint64_t off = off_grid_points(summary); off > 0) {
        text += "\n" + plural(off, "point") + " lie off the 20 by 5 grid: they count in the " +
                "passes, not on the maps\n";
    }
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
            decimal(c.points), R"(, "medoid": {"x": )", value_text(c.medoid.x, summary.decimals),
            R"(, "y": )", value_text(c.medoid.y, summary.decimals), R"(}, "distance_sum": )",
            exact(c.distance_sum), R"(, "mean_distance": )", exact(c.mean_distance),
            R"(, "silhouette": )", figure(c.silhouette), "}");
    }
    add(text, summary.clusters.empty() ? "],\n" : "\n  ],\n");
    add(text, R"(  "total_distance": )", exact(summary.total_distance), ",\n");
    add(text, R"(  "silhouette": )", figure(summary.silhouette), ",\n");
    add(text, R"(  "off_grid_points": )", decimal(off_grid_points(summary)), ",\n");
    add_json_positions(text, summary);
    add(text, "}\n");
    return text;
}

}  // namespace gridmedoids::map
