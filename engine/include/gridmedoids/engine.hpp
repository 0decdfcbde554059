// SPDX-License-Identifier: MIT
// gridmedoids engine: random points grouped around medoids.
//
// A cluster's centre is its medoid, always one of its own members: the one
// whose distances to all members add up to the least. `find_centroid`, the
// program's name for that choice, makes it for a range of points;
// `find_medoid` makes the same choice for points given as codes, and is the
// one the engine uses. `cluster_points` deals the points into k clusters at
// random, then refines them pass after pass (medoid refresh, then every
// point to its nearest medoid) until a pass moves no point;
// `cluster_codes_spread` starts the passes from medoids spread over the
// points (`spread_medoids`) instead of the random deal. The engine does
// no I/O; the only state it touches is the C library's generator behind
// `rand`, which the caller seeds. It is not thread-safe wherever it calls
// `std::rand` or `std::srand` (`random_below`, `rand_after_srand`,
// `cluster_points`, and `cluster_codes`, `spread_medoids` and
// `cluster_codes_spread` with values that are not reproduced); elsewhere
// calls on distinct data may run at once.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "gridmedoids/rand_values.hpp"

namespace gridmedoids {

// A plain value; points at the same position stay separate members.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// Members in the order in which they were appended.
using Cluster = std::vector<Point>;

// Exactly k clusters; the index is the cluster number.
using ClusterSet = std::vector<Cluster>;

// One value of `std::rand`, reduced modulo n. Takes exactly one value from the
// generator per call. Throws std::invalid_argument for n < 1.
std::int32_t random_below(std::int32_t n);

// Euclidean distance from p to (x, y). On the 20 by 5 grid (and wherever the
// sum of squares stays below 2^53) this is exactly the correctly rounded
// square root of the integer sum of squares; it never overflows.
double distance_to(const Point& p, std::int32_t x, std::int32_t y);

// Seeds `std::srand` with `seed`; the values `std::rand` gives from then on.
// They are reproduced when the first few hundred of them agree with glibc's
// sequence for this seed; either way they are exactly `std::rand`'s. The
// library's generator is left as `std::srand(seed)` leaves it: reproduced
// values do not advance it, and otherwise each value is a call of
// `std::rand`. Not thread-safe: it calls `std::srand` and `std::rand`.
RandValues rand_after_srand(unsigned seed);

// The same for another generator: `seed_rand` seeds it, `next_rand` gives its
// values.
RandValues rand_after_srand(unsigned seed, void (*seed_rand)(unsigned), int (*next_rand)());

// `std::rand`'s values from its current state, each taken by a call.
RandValues rand_itself();

// The codes the engine is built for: a byte (at most kMostByteCoded
// positions) or 32 bits.
template <class Code>
concept PositionCodeType = std::same_as<Code, std::uint8_t> || std::same_as<Code, std::uint32_t>;

// The most distinct positions that byte codes can tell apart: every reader
// and caller that chooses between the two code types asks this.
inline constexpr std::size_t kMostByteCoded = std::size_t{1} << 8U;

// Points given by the codes of their positions: the compact form in which the
// engine works. Why each of the engine's shortcuts gives the direct method's
// result, and which test guards it: engine/README.md.
template <PositionCodeType Code>
struct CodedPoints {
    std::vector<Point> positions;  // code -> position
    std::vector<Code> codes;       // one per point, in order
};

// The clusters that hold points, and only those, in ascending number; each
// cluster's members are codes into the same table of positions.
template <PositionCodeType Code>
struct CodedClusters {
    std::vector<Point> positions;       // code -> position
    std::vector<Code> members;          // cluster after cluster, each in member order
    std::vector<std::int32_t> numbers;  // cluster i's number, ascending
    std::vector<std::size_t> bounds;    // cluster i: members [bounds[i], bounds[i + 1])
};

// The member of [first, last) whose distances to all members, added in list
// order, sum to the least (its medoid, as `find_medoid` finds it); the
// earliest such member on ties, however large the least sum (no search
// starts from a bound: engine/README.md). An empty range has none.
// Throws std::length_error for 2^32 - 1 members or more; std::bad_alloc
// when memory runs out.
std::optional<Point> find_centroid(Cluster::const_iterator first, Cluster::const_iterator last);

// The same choice for a cluster given as codes: `members` holds its members'
// codes in member order, `positions` maps each code to its position. Returns
// the medoid's code: that of the member whose distances to all members,
// added in member order, sum to the least, the earliest on ties; nothing for
// an empty cluster. As in every search of the engine, no starting bound
// caps the least sum. `Code` is std::uint8_t or std::uint32_t. Costs a walk
// over the members and the square of `positions.size()`, plus a walk over
// the members where counts alone cannot tell the least sum; a caller with
// many small clusters passes each one's own positions. Throws
// std::invalid_argument when a code has no position; std::bad_alloc when
// memory runs out.
template <PositionCodeType Code>
std::optional<Code> find_medoid(std::span<const Point> positions, std::span<const Code> members);

extern template std::optional<std::uint8_t> find_medoid(std::span<const Point>,
                                                        std::span<const std::uint8_t>);
extern template std::optional<std::uint32_t> find_medoid(std::span<const Point>,
                                                         std::span<const std::uint32_t>);

// A cluster's census: its members' distinct codes in order of first
// appearance, and how many members stand at each.
template <PositionCodeType Code>
struct Census {
    std::vector<Code> codes;
    std::vector<std::size_t> counts;  // members at codes[i]
};

// The census of `members`, as `find_medoid` takes it. Throws
// std::invalid_argument when a code has no position; std::bad_alloc when
// memory runs out.
template <PositionCodeType Code>
Census<Code> census_of(std::span<const Point> positions, std::span<const Code> members);

// `find_medoid` with the census of the same members, for a caller that
// needs the census too: the members are not counted twice. Throws
// std::invalid_argument when the census cannot be theirs (a code without a
// position, counts that do not add up to the members, or, where exact sums
// walk the members, a member whose code it lacks); another census that is
// not theirs gives one of its own codes. std::bad_alloc when memory runs
// out.
template <PositionCodeType Code>
std::optional<Code> find_medoid(std::span<const Point> positions, std::span<const Code> members,
                                const Census<Code>& census);

extern template Census<std::uint8_t> census_of(std::span<const Point>,
                                               std::span<const std::uint8_t>);
extern template Census<std::uint32_t> census_of(std::span<const Point>,
                                                std::span<const std::uint32_t>);
extern template std::optional<std::uint8_t> find_medoid(std::span<const Point>,
                                                        std::span<const std::uint8_t>,
                                                        const Census<std::uint8_t>&);
extern template std::optional<std::uint32_t> find_medoid(std::span<const Point>,
                                                         std::span<const std::uint32_t>,
                                                         const Census<std::uint32_t>&);

// The refinement loop on a given working set: passes of medoid refresh and
// reassignment to the nearest medoid (lowest cluster number on ties) until
// a pass moves no point. An empty cluster has no medoid and stays empty.
// Makes no random draw. Throws std::length_error for more than 2147483647
// clusters or 2^32 - 1 points or more; std::bad_alloc when memory runs out.
void refine_clusters(ClusterSet& working);

// How far a clustering has come, told now and then to an observer that shows
// it to a person: the step, and `done` units of the step's `total` work.
struct Progress {
    // dealing, then the passes, then putting the members in their final order.
    enum class Step { dealing, pass, ordering };
    Step step = Step::dealing;
    std::uint32_t pass = 0;  // with Step::pass: which, from 1
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Called on the caller's thread, at the start of each step and after every
// few tens of thousands of units of work; may be empty.
using ProgressObserver = std::function<void(const Progress&)>;

// A cluster's number and how many points it holds.
struct ClusterSize {
    std::int32_t cluster = 0;
    std::uint64_t points = 0;

    friend bool operator==(const ClusterSize&, const ClusterSize&) = default;
};

// A cluster's number and its centre: the medoid that the reassignment
// measures from.
struct ClusterCentre {
    std::int32_t cluster = 0;
    Point position;

    friend bool operator==(const ClusterCentre&, const ClusterCentre&) = default;
};

// One pass of the refinement: its medoid refresh and reassignment.
struct PassRecord {
    std::vector<ClusterCentre> centres;  // every cluster holding points at the start, ascending
    std::uint64_t moved = 0;             // points whose cluster the reassignment changed
    std::vector<ClusterSize> sizes;      // the clusters holding points after it, ascending
    // Every point's distance to its new cluster's centre, summed; the order
    // of the additions is not promised, and with it the last bits.
    double total_distance = 0;
};

// A whole clustering, pass by pass.
struct ClusteringRecord {
    std::vector<ClusterSize> dealt;  // the dealt clusters holding points, ascending
    std::vector<PassRecord> passes;  // from pass 1; the last moves no point
};

// Deals the points into k clusters, each point in order to the cluster named
// by the next of `values` modulo k (one value per point), then refines them
// as `refine_clusters` does. Takes the points by value and releases them once
// dealt, so that a caller can hand them over. Nothing is sized by k alone.
// Throws std::invalid_argument when k < 0, k == 0 with points, or a code has
// no position; std::length_error for 2^32 - 1 points or more; std::bad_alloc
// when memory runs out. `observer`, when given, is told the progress.
// `record`, when given, is replaced by the record of the deal and of every
// pass; it is made only then, and the result is the same either way. Where
// the engine has no need of a centre, the record still gives it.
template <PositionCodeType Code>
CodedClusters<Code> cluster_codes(CodedPoints<Code> points, std::int32_t k, RandValues& values,
                                  const ProgressObserver& observer = {},
                                  ClusteringRecord* record = nullptr);

// Whether `cluster_codes` on `points` points of Code can fit in this
// process's address space at all. It holds at once the points' codes, the
// result's members and at least a byte per point for its cluster: when
// those bytes are more than a size_t can count, the run is sure to end in
// std::bad_alloc, and a caller can say so before any work.
template <PositionCodeType Code>
constexpr bool cluster_codes_can_fit(std::uint64_t points) {
    // Divided rather than multiplied, so that no count overflows.
    constexpr std::uint64_t kBytesPerPoint = 2 * sizeof(Code) + 1;
    return points <= std::uint64_t{std::numeric_limits<std::size_t>::max()} / kBytesPerPoint;
}

extern template CodedClusters<std::uint8_t> cluster_codes(CodedPoints<std::uint8_t>, std::int32_t,
                                                          RandValues&, const ProgressObserver&,
                                                          ClusteringRecord*);
extern template CodedClusters<std::uint32_t> cluster_codes(CodedPoints<std::uint32_t>, std::int32_t,
                                                           RandValues&, const ProgressObserver&,
                                                           ClusteringRecord*);

// The spread start's medoids for k clusters, as codes in the order drawn:
// the first a point drawn from `values`, each next one drawn with
// probability proportional to its squared distance to the nearest medoid
// drawn so far (the k-means++ rule), until k are drawn or every distinct
// position of the points is a medoid (fewer than k then). The distinct
// positions stand in order of first appearance among `points.codes`, each
// weighing the number of points at it times its exact squared distance to
// the nearest medoid drawn so far (for the first draw, the number alone).
// A draw takes the next four values v1, v2, v3, v4 of `values`, makes
// r = (v1 2^93 + v2 2^62 + v3 2^31 + v4) mod W, W the weights' sum, and
// draws the first position whose running sum of weights exceeds r. The
// arithmetic is exact integer arithmetic, so every target draws alike.
// Throws std::invalid_argument when k < 0, k == 0 with points, or a code has
// no position; std::length_error for 2^32 - 1 points or more;
// std::bad_alloc when memory runs out.
template <PositionCodeType Code>
std::vector<Code> spread_medoids(const CodedPoints<Code>& points, std::int32_t k,
                                 RandValues& values);

// `cluster_codes` from the spread start instead of the random deal: the
// medoids of `spread_medoids`, medoid i numbering cluster i, each point
// given to the cluster of its nearest medoid by exact squared distance (the
// lowest number on ties), then the passes of `refine_clusters`. Clusters
// numbered from the count of medoids up to k stay empty. Takes the same
// values from `values` as `spread_medoids`, and throws as it does;
// `observer` and `record` as for `cluster_codes`, the record's deal being
// the start's clusters.
template <PositionCodeType Code>
CodedClusters<Code> cluster_codes_spread(CodedPoints<Code> points, std::int32_t k,
                                         RandValues& values, const ProgressObserver& observer = {},
                                         ClusteringRecord* record = nullptr);

extern template std::vector<std::uint8_t> spread_medoids(const CodedPoints<std::uint8_t>&,
                                                         std::int32_t, RandValues&);
extern template std::vector<std::uint32_t> spread_medoids(const CodedPoints<std::uint32_t>&,
                                                          std::int32_t, RandValues&);
extern template CodedClusters<std::uint8_t> cluster_codes_spread(CodedPoints<std::uint8_t>,
                                                                 std::int32_t, RandValues&,
                                                                 const ProgressObserver&,
                                                                 ClusteringRecord*);
extern template CodedClusters<std::uint32_t> cluster_codes_spread(CodedPoints<std::uint32_t>,
                                                                  std::int32_t, RandValues&,
                                                                  const ProgressObserver&,
                                                                  ClusteringRecord*);

// Deals [first, last) into k clusters with one `random_below(k)` per point,
// in range order, then refines them: `cluster_codes` on the range's distinct
// positions, written out as all k clusters. The range is left unchanged.
// Throws std::invalid_argument when k < 0, or k == 0 with a non-empty range;
// std::length_error for 2^32 - 1 points or more; std::bad_alloc when memory
// runs out.
ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k);

}  // namespace gridmedoids
