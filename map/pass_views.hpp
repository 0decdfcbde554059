// SPDX-License-Identifier: MIT
// What each pass of a record did to a report's positions: every position
// goes to the pass's nearest centre, the lowest cluster number on ties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gridmedoids/formats/passes.hpp"
#include "summary.hpp"

namespace gridmedoids::map {

using formats::PassesRecord;

// The passes as the map numbers them: pass 0 is the deal, pass p >= 1 is
// record.passes[p - 1].
inline std::size_t pass_count(const PassesRecord& record) {
    return record.record.passes.size() + 1;
}

inline const PassRecord& pass_of(const PassesRecord& record, std::size_t p) {
    return record.record.passes[p - 1];
}

// What pass 0 is called, by how the record says the points got their first
// clusters.
inline const char* start_name(const PassesRecord& record) {
    return record.run.start == formats::RecordedStart::spread ? "the spread start" : "the deal";
}

// The sizes after pass p, the deal's for pass 0.
inline const std::vector<ClusterSize>& sizes_after(const PassesRecord& record, std::size_t p) {
    return p == 0 ? record.record.dealt : pass_of(record, p).sizes;
}

// What each pass did to the report's positions (summary.positions, in its
// order): the cluster each went to. Entry 0, the deal, is empty; entry p is
// pass p, record.passes[p - 1].
struct PassViews {
    std::vector<std::vector<std::int32_t>> clusters;  // [pass][position]
    std::vector<std::vector<char>> centres;           // [pass][position]: a centre stands there
};

// Each pass's clusters at the report's positions, after checking that the
// record is the report's: the same points, every centre at one of its
// positions, each pass's sizes those its centres give, and the last pass's
// clusters the report's at every position. Throws std::invalid_argument
// saying where they first disagree. Costs, per pass, its centres plus, for
// each position, the centres in the cells of a grid over them around it:
// a few each where the centres spread over their extent, all of them at
// worst.
PassViews views_of(const PassesRecord& record, const Summary& summary);

}  // namespace gridmedoids::map
