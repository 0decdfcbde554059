// SPDX-License-Identifier: MIT
// Where the method starts from, and how often: the random deal or the
// spread start, once or from several successive draws of the generator,
// the run of least total distance kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::run {

enum class StartKind { random, spread };

struct StartChoice {
    StartKind kind = StartKind::random;
    std::int32_t restarts = 1;  // at least 1
};

// The run kept, with its record when one was asked for or there were
// several starts (else the record is empty).
template <class Code>
struct KeptRun {
    CodedClusters<Code> clusters;
    ClusteringRecord record;
    std::size_t start = 0;       // which start won, from 0
    std::vector<double> totals;  // each start's total distance, when there were several
};

// Told as each start begins (`start` from 0), and of the engine's progress
// within it with the start's record as far as it is made; either may be
// empty.
struct StartsObserver {
    std::function<void(std::size_t start)> starting;
    std::function<void(std::size_t start, const Progress&, const ClusteringRecord&)> progress;
};

// `choice.restarts` runs of `choice.kind`, each taking its values from
// `values` where the one before left off; the first of least total
// distance is kept. `recorded` asks for the kept run's record even for one
// start; several starts are always recorded, as their totals come from the
// record.
template <class Code>
KeptRun<Code> best_of_starts(CodedPoints<Code> points, std::int32_t k, const StartChoice& choice,
                             RandValues& values, bool recorded,
                             const StartsObserver& observer = {});

// The total distance of a finished run: every member's distance to its
// cluster's medoid, the centres of the record's last pass (the clusters
// that pass left are the clusters it measured from), added cluster after
// cluster in member order.
template <class Code>
double total_distance(const CodedClusters<Code>& clusters, const ClusteringRecord& record);

// How many distinct positions the points stand at.
template <class Code>
std::size_t distinct_positions(const CodedPoints<Code>& points);

// The passes record's first line with the starts told after its fields:
// "restart" the kept start, from 1, and "restart_totals" every start's
// total distance, in order.
std::string with_starts_told(std::string record_lines, std::size_t start,
                             const std::vector<double>& totals);

}  // namespace gridmedoids::run
