// SPDX-License-Identifier: MIT
// Which silhouette the commands take unless told, by one rule: the exact
// silhouette reads the distance between every two distinct positions, so
// its cost grows with their square, and the medoid silhouette (each point
// against the medoids) stands in for it where the exact ones would read
// more pairs than one exact silhouette of kMostExactSilhouettePositions
// positions does, about a quarter of a second. gridmedoids-map takes one
// silhouette; a sweep takes one per number of clusters, so its bound is
// lower by the square root of their count.
#pragma once

#include <cstdint>

namespace gridmedoids::common {

inline constexpr std::uint64_t kMostExactSilhouettePositions = 10000;

// Whether `silhouettes` exact silhouettes of `distinct_positions` each fit
// the rule. Past the bound's positions the square is not taken, so nothing
// overflows: at most 10^8 times a count below 2^32.
constexpr bool exact_silhouettes_fit(std::uint64_t distinct_positions, std::uint64_t silhouettes) {
    return distinct_positions <= kMostExactSilhouettePositions &&
           distinct_positions * distinct_positions * silhouettes <=
               kMostExactSilhouettePositions * kMostExactSilhouettePositions;
}

}  // namespace gridmedoids::common
