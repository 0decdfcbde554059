// SPDX-License-Identifier: MIT
#include "direct_passes.hpp"

#include <cstdlib>

#include "direct_clustering.hpp"
#include "grid_points.hpp"
#include "gridmedoids/formats/passes.hpp"
#include "report_text.hpp"

namespace gridmedoids::testing {

// Seeds rand, draws the points, then clusters them directly while the record fills, and turns both
// results into text. Seeding comes before the first draw, or the same seed would not repeat the
// run.
RecordedRun recorded_run(std::size_t points, std::int32_t clusters, unsigned seed) {
    std::srand(seed);
    const Cluster drawn = grid_points(points);
    ClusteringRecord record;
    const auto held = direct::cluster_points_held(drawn.begin(), drawn.end(), clusters, record);
    RecordedRun run;
    run.record = formats::passes_json_lines({seed, points, clusters}, record);
    run.report = testing::report_of(held);
    return run;
}

}  // namespace gridmedoids::testing
