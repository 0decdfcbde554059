// SPDX-License-Identifier: MIT
// The clustering rules followed literally: every member's sum over all
// members, every point's distance to every medoid, a fresh copy of the
// clusters every pass. Quadratic and slow, and so plainly right; the engine
// must agree with it point for point. The least sum and the least distance
// win whatever their size, by strict less-than from +infinity (no search
// starts from a bound: engine/README.md).
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::direct {

std::optional<Point> find_medoid(Cluster::const_iterator first, Cluster::const_iterator last);

void refine_clusters(ClusterSet& working);

// The same, with every pass written into `record`, cluster i numbered i.
void refine_clusters(ClusterSet& working, ClusteringRecord& record);

ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k);

// The same for any k, holding only the clusters that drew a point: an empty
// cluster has no medoid and never gains a point, so leaving it out changes
// nothing else.
std::map<std::int32_t, Cluster> cluster_points_held(Cluster::const_iterator first,
                                                    Cluster::const_iterator last, std::int32_t k);

// The same, with the deal and every pass written into `record` as each is
// defined: every cluster's medoid taken afresh, every point's move
// counted, every point's distance to its new medoid added in turn.
std::map<std::int32_t, Cluster> cluster_points_held(Cluster::const_iterator first,
                                                    Cluster::const_iterator last, std::int32_t k,
                                                    ClusteringRecord& record);

}  // namespace gridmedoids::direct
