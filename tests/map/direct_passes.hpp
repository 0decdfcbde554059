// SPDX-License-Identifier: MIT
// A run of the method with its passes recorded, the direct way: the points
// drawn and dealt as the program does after srand(seed), then passes of
// every cluster's centre by the direct search and every point to its
// nearest centre, until a pass moves nothing. Gives the report and the
// record gridmedoids-map reads, for tests that need a real pair: the
// direct method's record in the form gridmedoids-run writes.
#pragma once

#include <cstdint>
#include <string>

namespace gridmedoids::testing {

struct RecordedRun {
    std::string report;  // "<cluster> : <x> <y>" lines, cluster by cluster
    std::string record;  // the passes as JSON Lines
};

RecordedRun recorded_run(std::size_t points, std::int32_t clusters, unsigned seed);

}  // namespace gridmedoids::testing
