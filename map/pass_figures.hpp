// SPDX-License-Identifier: MIT
// The figures of a passes record that follow from its centres and the
// report: from pass 2 on, the points each pass moved; in every pass, the
// total distance of the points to their centres. A record whose figures
// say otherwise was edited or belongs to another run, and is not shown.
#pragma once

#include "pass_views.hpp"
#include "summary.hpp"

namespace gridmedoids::map {

// Throws std::invalid_argument naming the record's line and field where a
// figure is not the one that the centres give the report's points. A total
// distance may differ from the one added here by the rounding of its sum
// in another order: the record holds the double its run added.
void check_pass_figures(const PassesRecord& passes, const PassViews& views, const Summary& summary);

}  // namespace gridmedoids::map
