// The clustering rules followed literally: every member's sum over all
// members, every point's distance to every centroid, a fresh copy of the
// clusters every pass. Quadratic and slow, and so plainly right; the engine
// must agree with it point for point.
#pragma once

#include <cstdint>
#include <optional>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::direct {

std::optional<Point> find_centroid(Cluster::const_iterator first, Cluster::const_iterator last);

void refine_clusters(ClusterSet& working);

ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k);

}  // namespace gridmedoids::direct
