// SPDX-License-Identifier: MIT
// The spread start against the passes after it, on 10^5 points in ten
// gaussian blobs: the start alone, and the whole run from it with its
// passes counted, so that a pass's mean cost stands beside the start's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "gridmedoids/engine.hpp"

namespace {

using namespace gridmedoids;

CodedPoints<std::uint32_t> blobs(std::size_t n) {
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> anywhere(0, 1e6);
    std::normal_distribution<double> spread(0, 3e4);
    std::vector<Point> centres;
    centres.reserve(10);
    for (int c = 0; c < 10; ++c) {
        centres.push_back(
            {static_cast<std::int32_t>(anywhere(gen)), static_cast<std::int32_t>(anywhere(gen))});
    }
    CodedPoints<std::uint32_t> points;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& c = centres[i % centres.size()];
        points.positions.push_back({c.x + static_cast<std::int32_t>(spread(gen)),
                                    c.y + static_cast<std::int32_t>(spread(gen))});
        points.codes.push_back(static_cast<std::uint32_t>(i));
    }
    return points;
}

void BM_SpreadStart(benchmark::State& state) {
    const auto points = blobs(100'000);
    const auto k = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        RandValues values = rand_after_srand(1);
        benchmark::DoNotOptimize(spread_medoids(points, k, values));
    }
}
BENCHMARK(BM_SpreadStart)->Arg(20)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The start and its passes; "passes" is how many, so that the time less
// the start's, over the passes, is a pass's mean.
void BM_SpreadRun(benchmark::State& state) {
    const auto points = blobs(100'000);
    const auto k = static_cast<std::int32_t>(state.range(0));
    std::size_t passes = 0;
    for (auto _ : state) {
        RandValues values = rand_after_srand(1);
        ClusteringRecord record;
        benchmark::DoNotOptimize(cluster_codes_spread(points, k, values, {}, &record));
        passes = record.passes.size();
    }
    state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_SpreadRun)->Arg(20)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
