// SPDX-License-Identifier: MIT
// The small pieces of text that the views of a summary share: numbers as a
// person reads them, counted nouns, the title.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gridmedoids/formats/decimal.hpp"
#include "gridmedoids/grid.hpp"
#include "pass_views.hpp"
#include "summary.hpp"

namespace gridmedoids::map::detail {

template <class Number>
std::string decimal(Number value) {
    std::array<char, 32> text{};
    return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}

// A figure for reading: fixed decimals, every digit of any double (the
// largest has 309 before the point).
inline std::string fixed(double value, int decimals) {
    std::string text(
        static_cast<std::size_t>(std::numeric_limits<double>::max_exponent10 + 4 + decimals), '\0');
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::fixed, decimals);
    text.resize(error == std::errc() ? static_cast<std::size_t>(end - text.data()) : 0);
    return text;
}

// A report's value as it wrote it, from its position scaled by
// 10^decimals.
inline std::string value_text(std::int32_t scaled, int decimals) {
    return formats::scaled_text(scaled, decimals);
}

// "(x, y)". Appended piece by piece: GCC 12 at -O3 warns of an overlapping
// copy in "(" + a made string that cannot happen (-Wrestrict).
inline std::string position_text(const Point& position, int decimals = 0) {
    std::string text = "(";
    text += value_text(position.x, decimals);
    text += ", ";
    text += value_text(position.y, decimals);
    text += ')';
    return text;
}

inline std::string plural(std::uint64_t count, std::string_view noun) {
    std::string text = decimal(count) + ' ';
    text += noun;
    if (count != 1) {
        text += 's';
    }
    return text;
}

inline std::string title(const Summary& summary) {
    return plural(summary.points, "point") + " in " + plural(summary.clusters.size(), "cluster");
}

inline std::uint64_t off_grid_points(const Summary& summary) {
    std::uint64_t off = 0;
    for (const PositionTally& tally : summary.positions) {
        off += on_map(summary, tally.position) ? 0 : tally.points;
    }
    return off;
}

// What the medoid silhouette is, and why it stands in for the exact one.
inline std::string medoid_silhouette_note(const Summary& summary) {
    return "the medoid silhouette: each point's distance to its own medoid against the nearest "
           "other medoid (the exact one, which --silhouette exact takes, costs the " +
           plural(summary.positions.size(), "distinct position") + " squared)";
}

// A pass's centres one by one while there are few, else how many; each
// as the report writes its values, with `decimals`.
inline std::string centres_words(const PassRecord& pass, int decimals) {
    constexpr std::size_t kListed = 8;
    if (pass.centres.size() > kListed) {
        return plural(pass.centres.size(), "centre");
    }
    std::string words = "centres:";
    for (std::size_t c = 0; c < pass.centres.size(); ++c) {
        const ClusterCentre& centre = pass.centres[c];
        words += (c == 0 ? " " : ", ") + decimal(centre.cluster) + " at " +
                 position_text(centre.position, decimals);
    }
    return words;
}

// Why each cluster that held points at a pass's start got none in it:
// its centre stands where a lower-numbered cluster's does, which takes
// the ties, or every point lies nearer another centre. The first few
// named, the rest counted.
inline std::vector<std::string> emptied_words(const PassRecord& pass, int decimals) {
    constexpr std::size_t kNamed = 8;
    std::vector<std::string> words;
    std::size_t emptied = 0;
    std::size_t s = 0;
    for (std::size_t c = 0; c < pass.centres.size(); ++c) {
        const ClusterCentre& centre = pass.centres[c];
        while (s < pass.sizes.size() && pass.sizes[s].cluster < centre.cluster) {
            ++s;
        }
        if (s < pass.sizes.size() && pass.sizes[s].cluster == centre.cluster) {
            continue;
        }
        if (++emptied > kNamed) {
            continue;
        }
        const auto shared = std::find_if(pass.centres.begin(),
                                         pass.centres.begin() + static_cast<std::ptrdiff_t>(c),
                                         [&](const ClusterCentre& other) {
                                             return other.position.x == centre.position.x &&
                                                    other.position.y == centre.position.y;
                                         });
        words.push_back("cluster " + decimal(centre.cluster) + " got no point: " +
                        (shared != pass.centres.begin() + static_cast<std::ptrdiff_t>(c)
                             ? "its centre " + position_text(centre.position, decimals) +
                                   " is also cluster " + decimal(shared->cluster) +
                                   "'s, which takes the ties"
                             : std::string("every point is nearer another centre")));
    }
    if (emptied > kNamed) {
        words.push_back("and " + plural(emptied - kNamed, "more cluster") + " got no point");
    }
    return words;
}

}  // namespace gridmedoids::map::detail
