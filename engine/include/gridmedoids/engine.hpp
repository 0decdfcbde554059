// gridmedoids engine: random points grouped around medoids.
//
// A cluster's centre (its centroid) is always one of its own members: the one
// whose distances to all members add up to the least. `cluster_points` deals
// the points into k clusters at random, then refines them pass after pass
// (centroid refresh, then every point to its nearest centroid) until a pass
// moves no point. The engine does no I/O; the only state it touches is the
// C library's generator behind `rand`, which the caller seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

// The member of [first, last) whose distances to all members, added in list
// order, sum to the least; the earliest such member on ties. An empty range
// has no centroid.
std::optional<Point> find_centroid(Cluster::const_iterator first, Cluster::const_iterator last);

// The refinement loop on a given working set: passes of centroid refresh and
// reassignment to the nearest centroid (lowest cluster number on ties) until
// a pass moves no point. An empty cluster has no centroid and stays empty.
// Makes no random draw.
void refine_clusters(ClusterSet& working);

// Deals [first, last) into k clusters with one `random_below(k)` per point,
// in range order, then refines them. The range is left unchanged.
// Throws std::invalid_argument when k < 0, or k == 0 with a non-empty range;
// std::bad_alloc when memory runs out.
ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k);

}  // namespace gridmedoids
