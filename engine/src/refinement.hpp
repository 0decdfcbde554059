// SPDX-License-Identifier: MIT
// The refinement loop: passes of centroid refresh and reassignment, from the
// dealt clusters until a pass moves no point.
#pragma once

#include <vector>

#include "gridmedoids/engine.hpp"
#include "partition.hpp"
#include "progress.hpp"

namespace gridmedoids::detail {

// The refined clusters of the dealt ones; `positions` is the code table and
// `arranged`, room for as many members as were dealt (it may hold none yet),
// takes the result's members.
// `record`, when given, takes the deal's sizes and every pass.
template <class Code>
CodedClusters<Code> refine(Dealt<Code>&& dealt, std::vector<Point> positions,
                           std::vector<Code> arranged, Watch& watch,
                           ClusteringRecord* record = nullptr);

template <class Code>
CodedClusters<Code> refine(Partition<Code>&& dealt, std::vector<Point> positions);

}  // namespace gridmedoids::detail
