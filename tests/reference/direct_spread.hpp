// SPDX-License-Identifier: MIT
// The spread start done the obvious way: every weight recomputed from every
// medoid drawn so far, numbers held in 32-bit limbs and the draw reduced by
// trial quotients, nothing shared with the engine's arithmetic.
#pragma once

#include <cstdint>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::direct {

// The medoids of the spread start, in the order drawn: the distinct
// positions in order of first appearance, each weighing its count of points
// times its squared distance to the nearest medoid drawn so far (the count
// alone for the first); r the next four values as one number, first value
// highest, modulo the weights' sum; the first position whose running sum
// exceeds r. At most k; stops when every weight is 0.
std::vector<Point> spread_medoids(const Cluster& points, std::int32_t k, RandValues& values);

// The spread start's clusters: all k, each point appended in input order to
// the cluster of the medoid nearest by squared distance (the lowest number
// on ties), medoid i numbering cluster i; then the passes, recorded.
ClusterSet cluster_points_spread(const Cluster& points, std::int32_t k, RandValues& values,
                                 ClusteringRecord& record);

}  // namespace gridmedoids::direct
