// SPDX-License-Identifier: MIT
// A cluster's medoid from its census: the distinct positions of its members
// in order of first appearance, with how many members stand at each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "positions.hpp"
#include "progress.hpp"

namespace gridmedoids::detail {

// The members of one cell of a census's box: how many, and the sums of
// their offsets, exact in 64 bits (fewer than 2^32 members, offsets below
// 2^32).
struct CellSums {
    std::uint64_t count = 0;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
};

// Scratch space of the medoid search, sized for one set of positions and
// reused from cluster to cluster.
struct MedoidScratch {
    explicit MedoidScratch(std::size_t position_count);

    std::vector<std::uint32_t> slot;  // code -> index among the census entries, or kNone
    std::vector<double> weight;       // each census entry's count
    std::vector<double> estimate;     // each position's sum, from the counts
    std::vector<std::uint32_t> candidates;
    std::vector<double> rows;  // candidate c's distance to census entry l
    std::vector<double> sums;  // candidate c's exact sum

    // Many census entries: their coordinates, and the bounds that spare
    // most of them their estimate.
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<std::uint32_t> offset_x;  // from the census's least x
    std::vector<std::uint32_t> offset_y;
    std::vector<CellSums> cells;
    std::vector<double> lower;  // each entry's lower bound
    std::vector<std::uint32_t> by_lower;
    // The entries an anchored bound leaves to estimate, by radius.
    std::array<std::vector<std::uint32_t>, 4> left;
};

// Indexes (into the census entries) of the positions whose sum may be the
// least; a single one is the medoid. `hint`, a code that is likely near
// the medoid (the cluster's medoid before) or kNone, changes only how much
// is estimated.
std::span<const std::uint32_t> medoid_candidates(std::span<const PositionCode> codes,
                                                 std::span<const std::size_t> counts,
                                                 const DistanceTable& distances,
                                                 MedoidScratch& scratch, PositionCode hint = kNone);

// Of several candidates, the one whose sum, added member by member in order,
// is the least; the earliest on ties. `throttle`, when given, is told of every
// member walked.
template <class Code>
std::uint32_t least_exact_sum(std::span<const Code> members, std::span<const PositionCode> codes,
                              std::span<const std::uint32_t> candidates,
                              const DistanceTable& distances, MedoidScratch& scratch,
                              ProgressThrottle* throttle = nullptr);

// The cluster's medoid. `members_in_order` gives the cluster's members as a
// span of codes; it is called only when exact sums must decide, and `throttle`
// is then told of the members walked. `hint` as for `medoid_candidates`.
template <class MembersInOrder>
PositionCode medoid_of(std::span<const PositionCode> codes, std::span<const std::size_t> counts,
                       const DistanceTable& distances, MedoidScratch& scratch,
                       MembersInOrder&& members_in_order, ProgressThrottle* throttle = nullptr,
                       PositionCode hint = kNone) {
    // One position, or two members: every sum is the same, so the first wins.
    if (codes.size() == 1 || (codes.size() == 2 && counts[0] + counts[1] == 2)) {
        return codes.front();
    }
    const auto candidates = medoid_candidates(codes, counts, distances, scratch, hint);
    if (candidates.size() == 1) {
        return codes[candidates.front()];
    }
    return codes[least_exact_sum(std::span(members_in_order()), codes, candidates, distances,
                                 scratch, throttle)];
}

}  // namespace gridmedoids::detail
