// SPDX-License-Identifier: MIT
// One run per number of clusters, each from the seed as a single run with
// that k would be, and a line of figures for each: what a person draws to
// choose k (the total distance falling, the silhouette's peak).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "starts.hpp"

namespace gridmedoids::run {

// A range of numbers of clusters, "A..B" where a count was: first <= last.
struct ClusterRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The range in `value`, or nothing when it holds no "..". Throws
// common::UsageError when it does but is no range of counts from 1.
std::optional<ClusterRange> cluster_range_from(const std::string& value);

// The exact silhouette compares every position with every other; the
// medoid silhouette each point's distances to the nearest and the second
// nearest medoid.
enum class SilhouetteKind { exact, medoid };

// The kind for a sweep of `rows` numbers of clusters over points at
// `distinct_positions`, by common/silhouette_rule.hpp: one silhouette a row.
SilhouetteKind silhouette_kind_for(std::size_t distinct_positions, std::uint64_t rows);

struct SweepLine {
    std::int32_t k = 0;
    std::size_t clusters = 0;  // holding points
    std::size_t passes = 0;
    double total_distance = 0;
    std::optional<double> silhouette;  // none with fewer than two clusters holding points
    unsigned seed = 0;
};

// Told of the starts as a single run is, and as the silhouette is being
// measured; either may be empty.
struct SweepObserver {
    StartsObserver starts;
    std::function<void()> measuring;
};

// The line of the run kept from `choice`'s starts at k: `values` are the
// seed's, after whatever the points took.
template <class Code>
SweepLine sweep_line(CodedPoints<Code> points, std::int32_t k, const StartChoice& choice,
                     RandValues& values, SilhouetteKind kind, unsigned seed,
                     const SweepObserver& observer = {});

// The silhouette of finished clusters: the mean over all points of
// (b - a) / max(a, b), 0 for a point alone in its cluster or where both are
// 0. Exact: a is the point's mean distance to the rest of its cluster, b
// the least mean distance to another cluster's points. Medoid: a is the
// distance to its own medoid, b to the nearest other medoid. Nothing with
// fewer than two clusters holding points.
template <class Code>
std::optional<double> silhouette_of(const CodedClusters<Code>& clusters,
                                    const std::vector<ClusterCentre>& medoids, SilhouetteKind kind);

// The table for a person: a heading and a line per k.
std::string sweep_table(const std::vector<SweepLine>& lines, SilhouetteKind kind);

// The same as JSON Lines, one object per k:
// {"k": K, "clusters": C, "passes": P, "total_distance": D, "silhouette": S,
//  "seed": N}, "medoid_silhouette" in place of "silhouette" for the medoid
// kind, null where there is none; D and S in the fewest digits that read
// back as the same double.
std::string sweep_json_lines(const std::vector<SweepLine>& lines, SilhouetteKind kind);

}  // namespace gridmedoids::run
