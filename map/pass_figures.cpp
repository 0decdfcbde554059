// SPDX-License-Identifier: MIT
#include "pass_figures.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "gridmedoids/formats/decimal.hpp"

namespace gridmedoids::map {
namespace {

std::string shortest(double value) {
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return {text.data(), end};
}

// Line 1 holds the deal, pass 0; pass p is line p + 1.
[[noreturn]] void disagree(std::size_t pass, const char* field, const std::string& what) {
    throw std::invalid_argument("line " + std::to_string(pass + 1) + ", \"" + field +
                                "\": " + what);
}

// The points that left their cluster between pass p - 1 and pass p: every
// point at a position goes where the position goes, once pass 1 has
// gathered them.
std::uint64_t moved_between(const PassViews& views, const Summary& summary, std::size_t pass) {
    std::uint64_t moved = 0;
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        if (views.clusters[pass][i] != views.clusters[pass - 1][i]) {
            moved += summary.positions[i].points;
        }
    }
    return moved;
}

double total_distance(const PassRecord& pass, const std::vector<std::int32_t>& clusters,
                      const Summary& summary) {
    std::unordered_map<std::int32_t, Point> centre_of;
    for (const ClusterCentre& centre : pass.centres) {
        centre_of.emplace(centre.cluster, centre.position);
    }
    double total = 0;
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        const PositionTally& tally = summary.positions[i];
        const Point centre = centre_of.at(clusters[i]);
        total +=
            static_cast<double>(tally.points) * distance_to(tally.position, centre.x, centre.y);
    }
    return total;
}

}  // namespace

void check_pass_figures(const PassesRecord& passes, const PassViews& views,
                        const Summary& summary) {
    // Added in any order, n terms of the same sum differ by less than n
    // units of rounding of the whole (each step rounds by half a unit at
    // most, on both sides): twice that leaves room and still refuses any
    // figure edited by hand.
    const double rounding =
        2 * static_cast<double>(summary.points) * std::numeric_limits<double>::epsilon();
    const auto scale = static_cast<double>(formats::power_of_ten(summary.decimals));
    for (std::size_t p = 1; p < pass_count(passes); ++p) {
        const PassRecord& pass = pass_of(passes, p);
        if (p >= 2) {
            const std::uint64_t moved = moved_between(views, summary, p);
            if (moved != pass.moved) {
                disagree(p, "moved",
                         std::to_string(pass.moved) + " points, but the centres of passes " +
                             std::to_string(p - 1) + " and " + std::to_string(p) + " move " +
                             std::to_string(moved) + " of the report's points");
            }
        }
        // The record's sums are in the file's units, as the summary's.
        const double total = total_distance(pass, views.clusters[p], summary) / scale;
        if (std::abs(pass.total_distance - total) > rounding * total) {
            disagree(p, "total_distance",
                     shortest(pass.total_distance) +
                         ", but the centres give the report's points a total distance of " +
                         shortest(total));
        }
    }
}

}  // namespace gridmedoids::map
