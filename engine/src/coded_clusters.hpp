// Clusters held as codes of distinct positions: the working form of the
// refinement loop. Points at one position are interchangeable in every rule
// of the method (same distances, same sums), so a member is fully described
// by its position's code and its place in the cluster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::detail {

using Code = std::uint32_t;

// The distinct positions of a range, numbered by first appearance, with the
// means to find a position's number.
struct PositionIndex {
    std::vector<Point> positions;  // code -> position
    // Positions within a small box are found through a table of its cells,
    // others (far off the grid) through a hash map.
    Point low;
    std::int64_t width = 0;
    std::vector<Code> cell;
    std::unordered_map<std::uint64_t, Code> far;
};

PositionIndex index_positions(std::span<const Point> points);

// The code of a position of the indexed range.
Code code_of(const PositionIndex& index, const Point& p);

std::vector<Code> codes_of(const PositionIndex& index, std::span<const Point> points);

// The clusters that can hold points, as codes. A cluster that starts empty
// has no centroid, attracts no point and stays empty, so it is left out.
struct CodedClusters {
    std::vector<Point> positions;      // code -> position
    std::vector<Code> members;         // cluster after cluster, in member order
    std::vector<std::size_t> bounds;   // cluster i: members [bounds[i], bounds[i + 1])
    std::vector<std::size_t> numbers;  // cluster i's number in the whole set, ascending
    std::vector<Code> spare;           // room for the next pass's members, when at hand
};

// Scratch space for `centroid_of`, sized for one set of positions and reused
// from cluster to cluster.
struct CentroidScratch {
    explicit CentroidScratch(std::size_t position_count);

    std::vector<std::uint32_t> slot;  // code -> index among the cluster's positions
    std::vector<Code> local;          // the cluster's positions, by first appearance
    std::vector<double> count;        // members at each of them
    std::vector<double> estimate;
    std::vector<std::uint32_t> candidates;
    std::vector<double> rows;
    std::vector<double> sums;
};

// Code of the centroid of a non-empty cluster.
Code centroid_of(std::span<const Code> members, std::span<const Point> positions,
                 CentroidScratch& scratch);

// One `random_below(k)` per point, in range order; each point goes to the end
// of the cluster it drew.
CodedClusters random_partition(std::span<const Point> points, PositionIndex index,
                               std::int32_t k);

// Passes of centroid refresh and reassignment until a pass moves no point.
void refine(CodedClusters& set);

// Writes every kept cluster back as points into `out`, which has them all.
void decode_into(const CodedClusters& set, ClusterSet& out);

}  // namespace gridmedoids::detail
