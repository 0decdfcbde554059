// Clusters held as codes of distinct positions: the working form of the
// refinement loop. Points at one position are interchangeable in every rule
// of the method (the same distances, so the same sums and the same nearest
// centroid), so a member is fully described by its position's code and its
// place in the cluster, and most of a pass can work per position instead of
// per point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::detail {

using Code = std::uint32_t;

// No code, cluster or index yet.
inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Numbers the distinct positions of a range by first appearance.
struct PositionIndex {
    std::vector<Point> positions;  // code -> position
    // Positions within a small box are found through a table of its cells,
    // others (far off the grid) through a hash map.
    Point low;
    std::int64_t width = 0;
    std::vector<Code> cell;
    std::unordered_map<std::uint64_t, Code> far;
};

// An index with no position yet, fitted to the range's bounding box.
PositionIndex position_index_for(std::span<const Point> points);

// The code of a position of the indexed range, numbering it if it is new.
Code code_for(PositionIndex& index, const Point& p);

std::vector<Code> codes_for(PositionIndex& index, std::span<const Point> points);

// Distances between coded positions, each exactly `distance_to`'s result.
// Few positions (the grid has 100) are tabled once for all passes.
struct DistanceTable {
    explicit DistanceTable(std::span<const Point> positions);

    double operator()(Code from, Code to) const {
        return table.empty() ? distance_to(positions[from], positions[to].x, positions[to].y)
                             : table[from * positions.size() + to];
    }

    std::span<const Point> positions;
    std::vector<double> table;
};

// Each cluster's distinct positions in order of first appearance, with how
// many members stand at each.
struct Census {
    std::vector<Code> codes;          // cluster after cluster
    std::vector<std::size_t> counts;  // members at codes[i]
    std::vector<std::size_t> bounds;  // cluster i: entries [bounds[i], bounds[i + 1])
    std::vector<bool> changed;        // whether cluster i's members differ from the pass before
};

// Scratch space for the centroid search, sized for one set of positions and
// reused from cluster to cluster.
struct CentroidScratch {
    explicit CentroidScratch(std::size_t position_count);

    std::vector<std::uint32_t> slot;  // code -> index among one cluster's positions
    std::vector<double> weights;
    std::vector<double> estimate;
    std::vector<std::uint32_t> candidates;
    std::vector<double> rows;
    std::vector<double> sums;
};

// Indexes (into one cluster's census entries) of the positions whose sum may
// be the least; a single one is the centroid.
std::span<const std::uint32_t> centroid_candidates(std::span<const Code> codes,
                                                   std::span<const std::size_t> counts,
                                                   const DistanceTable& distances,
                                                   CentroidScratch& scratch);

// Of several candidates, the one whose sum, added member by member in order,
// is the least; the earliest on ties.
std::uint32_t least_exact_sum(std::span<const Code> members, std::span<const Code> codes,
                              std::span<const std::uint32_t> candidates,
                              const DistanceTable& distances, CentroidScratch& scratch);

// Index (into one cluster's census entries) of the cluster's centroid.
// `members_in_order` gives the cluster's members; it is called only when exact
// sums must decide.
template <class MembersInOrder>
std::uint32_t centroid_entry(std::span<const Code> codes, std::span<const std::size_t> counts,
                             const DistanceTable& distances, CentroidScratch& scratch,
                             MembersInOrder&& members_in_order) {
    const auto candidates = centroid_candidates(codes, counts, distances, scratch);
    return candidates.size() == 1
               ? candidates.front()
               : least_exact_sum(members_in_order(), codes, candidates, distances, scratch);
}

// The clusters that can hold points, as codes. A cluster that starts empty
// has no centroid, attracts no point and stays empty, so it is left out.
struct CodedClusters {
    std::vector<Point> positions;      // code -> position
    std::vector<Code> members;         // cluster after cluster, in member order
    std::vector<std::size_t> bounds;   // cluster i: members [bounds[i], bounds[i + 1])
    std::vector<std::size_t> numbers;  // cluster i's number in the whole set, ascending
    // The last pass's moves when not yet made: the cluster of each position,
    // and the clusters' sizes after the moves. Empty when `members` is current.
    std::vector<std::uint32_t> pending_moves;
    std::vector<std::size_t> pending_sizes;
};

// The census of clusters laid out as `members` split at `bounds`.
Census census_of(std::span<const Code> members, std::span<const std::size_t> bounds,
                 CentroidScratch& scratch);

// One `random_below(k)` per point, in range order; each point goes to the end
// of the cluster it drew.
CodedClusters random_partition(std::span<const Point> points, std::int32_t k);

// Passes of centroid refresh and reassignment until a pass moves no point.
void refine(CodedClusters& set);

// Writes every kept cluster back as points into `out`, which has them all.
void decode_into(const CodedClusters& set, ClusterSet& out);

}  // namespace gridmedoids::detail
