// SPDX-License-Identifier: MIT
// The refinement loop: passes of medoid refresh and reassignment, from the
// dealt clusters until a pass moves no point.
#pragma once

#include <vector>

#include "gridmedoids/engine.hpp"
#include "partition.hpp"
#include "progress.hpp"

namespace gridmedoids::detail {

// The refined clusters of the dealt ones, in either dealt form;
// `positions` is the code table and `arranged`, room for as many members as
// were dealt (it may hold none yet), takes the result's members. `record`,
// when given, takes the deal's sizes and every pass.
template <DealtForm Dealt>
CodedClusters<typename Dealt::code_type> refine(Dealt&& dealt, std::vector<Point> positions,
                                                std::vector<typename Dealt::code_type> arranged,
                                                ProgressThrottle& throttle,
                                                ClusteringRecord* record = nullptr);

}  // namespace gridmedoids::detail
