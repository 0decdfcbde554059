// SPDX-License-Identifier: MIT
#include "direct_passes.hpp"

#include <cstdlib>

#include "direct_clustering.hpp"
#include "grid_points.hpp"
#include "passes_record.hpp"

namespace gridmedoids::testing {

RecordedRun recorded_run(std::size_t points, std::int32_t clusters, unsigned seed) {
    std::srand(seed);
    const Cluster drawn = grid_points(points);
    ClusteringRecord record;
    const auto held = direct::cluster_points_held(drawn.begin(), drawn.end(), clusters, record);
    RecordedRun run;
    run.record = run::passes_json_lines({seed, points, clusters}, record);
    for (const auto& [number, members] : held) {
        for (const Point& p : members) {
            run.report += std::to_string(number) + " : " + std::to_string(p.x) + " " +
                          std::to_string(p.y) + "\n";
        }
    }
    return run;
}

}  // namespace gridmedoids::testing
