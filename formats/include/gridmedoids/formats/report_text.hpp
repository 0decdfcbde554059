// SPDX-License-Identifier: MIT
// What gridmedoids writes on its standard output, for the commands that
// write it and for those that read it back: its prompts, and its report's
// lines, "<cluster> : <x> <y>" each.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace gridmedoids::formats {

// Texts joined when compiled, so that each part is written once.
template <const std::string_view&... Parts>
struct Joined {
    static constexpr std::array<char, (Parts.size() + ...)> bytes = [] {
        std::array<char, (Parts.size() + ...)> joined{};
        auto at = joined.begin();
        ((at = std::copy(Parts.begin(), Parts.end(), at)), ...);
        return joined;
    }();
    static constexpr std::string_view text{bytes.data(), bytes.size()};
};

// The prompts, in the order the dialogue writes them, each without a line end.
inline constexpr std::string_view kPointsPrompt = "Enter number of poins ";
inline constexpr std::string_view kClustersPrompt = "Enter number of clasters ";
inline constexpr std::string_view kClosingPrompt = "type any char";

// What stands between a report line's cluster and x, and between x and y.
inline constexpr std::string_view kAfterCluster = " : ";
inline constexpr std::string_view kBetweenCoordinates = " ";

namespace names {
inline constexpr std::string_view cluster = "<cluster>";
inline constexpr std::string_view x = "<x>";
inline constexpr std::string_view y = "<y>";
}  // namespace names

// The forms of a position and of a report line as messages and help show
// them.
inline constexpr std::string_view kPositionForm =
    Joined<names::x, kBetweenCoordinates, names::y>::text;
inline constexpr std::string_view kReportLine =
    Joined<names::cluster, kAfterCluster, kPositionForm>::text;

}  // namespace gridmedoids::formats
