// SPDX-License-Identifier: MIT
// What a person wants to know of a report: each cluster's medoid (the
// method's own choice, made by the engine), how far its members lie from it
// and how well they sit in it (the silhouette), and where the points stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/grid.hpp"
#include "silhouette_rule.hpp"

namespace gridmedoids::map {

using formats::Report;
using formats::ReportCluster;

struct ClusterFigures {
    std::int32_t number = 0;
    std::uint64_t points = 0;
    Point medoid;
    double distance_sum = 0;  // the members' distances to the medoid, added in report order
    double mean_distance = 0;
    std::optional<double>
        silhouette;  // the members' mean width (of silhouette_kind); none with one cluster
};

// The points at one occupied position.
struct PositionTally {
    Point position;
    std::uint64_t points = 0;
    std::vector<std::pair<std::int32_t, std::uint64_t>> clusters;  // (number, points), ascending
    bool medoid = false;  // some cluster's medoid stands here
};

// The exact silhouette reads every point's distance to every other point;
// the medoid silhouette only each point's distances to the medoids.
enum class SilhouetteKind { exact, medoid };

// Which silhouette to take: the exact one while the report has at most
// kExactSilhouettePositions distinct positions, else the medoid one (the
// rule of common/silhouette_rule.hpp, for one silhouette); or the one
// asked for.
enum class SilhouetteChoice { automatic, exact, medoid };

inline constexpr std::size_t kExactSilhouettePositions = common::kMostExactSilhouettePositions;

struct Summary {
    std::uint64_t points = 0;
    SilhouetteKind silhouette_kind = SilhouetteKind::exact;
    std::vector<ClusterFigures> clusters;  // ascending number
    double total_distance = 0;             // the method's objective: the clusters' sums, added
    std::optional<double> silhouette;      // the mean width of all points; none with one cluster
    std::vector<PositionTally> positions;  // by y, then x
    // The report's values are the positions / 10^decimals; the distances
    // above are in the report's units.
    int decimals = 0;
};

// Told, while the exact silhouette is taken, how much of it is done: the
// (cluster, position) pairs read of all.
using SilhouetteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Takes the report apart as it goes, so that its members' codes are freed
// cluster by cluster. Costs a walk over the members, the square of each
// cluster's distinct positions for its medoid, and for the exact
// silhouette the report's distinct positions times its distinct (cluster,
// position) pairs; for the medoid silhouette (a point's distance to its own
// medoid against the nearest other medoid) those pairs times the clusters.
Summary summarize(Report report, SilhouetteChoice choice = SilhouetteChoice::automatic,
                  const SilhouetteProgress& progress = {});

// The summary of a report whose positions are its values times
// 10^decimals, its distances then put in the report's units.
Summary summarize(Report report, int decimals,
                  SilhouetteChoice choice = SilhouetteChoice::automatic,
                  const SilhouetteProgress& progress = {});

// Whether the maps of the 20 by 5 grid show the points at `position`: a
// report with decimals has none of the grid's positions.
inline bool on_map(const Summary& summary, const Point& position) {
    return summary.decimals == 0 && grid::on_grid(position);
}

}  // namespace gridmedoids::map
