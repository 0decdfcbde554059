// SPDX-License-Identifier: MIT
// The method's passes as JSON Lines, one object a line, for scripts: the
// deal first, then every pass. The names are fixed; only numbers are
// written.
#pragma once

#include <cstdint>
#include <string>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::run {

// What the deal's line says beside the record's sizes.
struct RunRequest {
    unsigned seed = 0;
    std::uint64_t points = 0;
    std::int32_t clusters = 0;
};

// {"pass": 0, "seed": S, "points": N, "clusters": K, "sizes": [[c, n], ...]}
// and then for each pass P
// {"pass": P, "centres": [[c, x, y], ...], "moved": M, "sizes": [[c, n], ...],
//  "total_distance": D}, each line ended by a line end. D is written in the
// fewest digits that read back as the same double.
std::string passes_json_lines(const RunRequest& request, const ClusteringRecord& record);

}  // namespace gridmedoids::run
