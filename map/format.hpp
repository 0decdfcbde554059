// SPDX-License-Identifier: MIT
// The small pieces of text that the views of a summary share: numbers as a
// person reads them, counted nouns, the title.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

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

// A figure for reading: fixed decimals.
inline std::string fixed(double value, int decimals) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed, decimals)
                         .ptr;
    return {text.data(), end};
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

// A pass's centres one by one while there are few, else how many.
inline std::string centres_words(const PassRecord& pass) {
    constexpr std::size_t kListed = 8;
    if (pass.centres.size() > kListed) {
        return plural(pass.centres.size(), "centre");
    }
    std::string words = "centres:";
    for (std::size_t c = 0; c < pass.centres.size(); ++c) {
        const ClusterCentre& centre = pass.centres[c];
        words += (c == 0 ? " " : ", ") + decimal(centre.cluster) + " at (" +
                 decimal(centre.position.x) + ", " + decimal(centre.position.y) + ")";
    }
    return words;
}

}  // namespace gridmedoids::map::detail
