// SPDX-License-Identifier: MIT
// The reassignment's search: for each present position, the nearest of the
// medoids, the lowest cluster number on ties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "positions.hpp"

namespace gridmedoids::detail {

// A cluster's medoid position, by the cluster's number.
struct Medoid {
    std::uint32_t number;
    PositionCode code;
};

// From this many medoids on, positions without a table of distances look
// for their nearest medoid through cells of the medoids' box rather than
// among all of them.
inline constexpr std::size_t kIndexedFrom = 16;

// The search before, when the positions had each gone to its nearest of
// `medoids` (lowest numbers by position, ascending): `cluster_of`, by code,
// and, when known, `reach`: by medoid, at least the computed distance from
// it to each position gone to it.
struct PreviousSearch {
    std::span<const Medoid> medoids;
    std::span<const std::uint32_t> cluster_of;
    std::span<const double> reach = {};
};

// The cluster each present position goes to: the nearest medoid, the
// lowest number on ties; kNone for positions not present. Of clusters
// sharing a medoid position only the lowest can win, so `medoids` holds
// only those, in ascending number. `previous`, when given, is the search
// before over the same present positions: without a table of distances, a
// position whose nearest medoid is still there is measured only against
// the medoids new since, and not at all when they are all far from it by
// the previous reach. `reach`, when given, receives this search's reach by
// medoid of `medoids` without a table of distances, and is left empty with
// one. `kept_whole`, when given, receives the numbers, ascending, of the
// clusters of `previous` whose every position kept its cluster so, unlooked
// at.
std::vector<std::uint32_t> nearest_clusters(std::size_t position_count,
                                            std::span<const PositionCode> present,
                                            std::span<const Medoid> medoids,
                                            const DistanceTable& distances,
                                            const PreviousSearch* previous = nullptr,
                                            std::vector<double>* reach = nullptr,
                                            std::vector<std::uint32_t>* kept_whole = nullptr);

}  // namespace gridmedoids::detail
