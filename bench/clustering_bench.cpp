// SPDX-License-Identifier: MIT
// cluster_points against the direct method, and its time per point as the
// number of points grows. Run: build/bench/bench/clustering-bench
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "direct_clustering.hpp"
#include "grid_points.hpp"
#include "gridmedoids/engine.hpp"
#include "own_points.hpp"

namespace {

using gridmedoids::Cluster;

template <auto cluster_points>
void run(benchmark::State& state) {
    std::srand(1);
    const Cluster points =
        gridmedoids::testing::grid_points(static_cast<std::size_t>(state.range(0)));
    const auto k = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        std::srand(2);  // every iteration clusters the same way
        benchmark::DoNotOptimize(cluster_points(points.begin(), points.end(), k));
    }
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Engine(benchmark::State& state) { run<gridmedoids::cluster_points>(state); }

// `cluster_codes` on the same points every iteration, the generator
// reproduced; with the passes on record when `recorded`.
template <class Code>
void run_codes(benchmark::State& state, const gridmedoids::CodedPoints<Code>& points,
               bool recorded = false) {
    const auto k = static_cast<std::int32_t>(state.range(1));
    gridmedoids::ClusteringRecord record;
    for (auto _ : state) {
        gridmedoids::RandValues values = gridmedoids::rand_after_srand(2);
        benchmark::DoNotOptimize(
            gridmedoids::cluster_codes(points, k, values, {}, recorded ? &record : nullptr));
    }
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(points.codes.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The program's own path: n grid points as one-byte codes.
gridmedoids::CodedPoints<std::uint8_t> grid_codes(std::size_t n) {
    gridmedoids::CodedPoints<std::uint8_t> points;
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 20; ++x) {
            points.positions.push_back({x, y});
        }
    }
    std::srand(1);
    for (const gridmedoids::Point& p : gridmedoids::testing::grid_points(n)) {
        points.codes.push_back(static_cast<std::uint8_t>(p.y * 20 + p.x));
    }
    return points;
}

void BM_Codes(benchmark::State& state) {
    run_codes(state, grid_codes(static_cast<std::size_t>(state.range(0))));
}
void BM_CodesRecorded(benchmark::State& state) {
    run_codes(state, grid_codes(static_cast<std::size_t>(state.range(0))), true);
}
void BM_Direct(benchmark::State& state) { run<gridmedoids::direct::cluster_points>(state); }

// A person's own points, distinct, in a 1000 by 1000 square: as many
// positions as points, so that no table of distances and no census of few
// positions helps, through 32-bit codes.
void BM_OwnPoints(benchmark::State& state) {
    run_codes(state, gridmedoids::testing::distinct_points(static_cast<std::size_t>(state.range(0)),
                                                           1000, 1));
}

// The ratio of these two: the direct method makes m * m distance sums per
// cluster and k distances per point, every pass.
BENCHMARK(BM_Direct)->Args({20'000, 10})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Engine)->Args({20'000, 10})->Unit(benchmark::kMillisecond);

// Time per point from a thousand to ten million points.
BENCHMARK(BM_Engine)
    ->ArgsProduct({benchmark::CreateRange(1'000, 10'000'000, 10), {10}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Codes)
    ->ArgsProduct({benchmark::CreateRange(1'000, 10'000'000, 10), {10}})
    ->Unit(benchmark::kMillisecond);

// What the record of the passes costs, beside BM_Codes.
BENCHMARK(BM_CodesRecorded)
    ->Args({10'000'000, 10})
    ->Args({1'000, 1'000'000})
    ->Args({10'000'000, 1'000'000})
    ->Unit(benchmark::kMillisecond);

// Own points with many distinct positions.
BENCHMARK(BM_OwnPoints)->Args({20'000, 10})->Args({100'000, 10})->Unit(benchmark::kMillisecond);

// Many clusters, few points: no cost may grow with k beyond the clusters.
BENCHMARK(BM_Engine)->Args({1'000, 1'000'000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Codes)
    ->Args({1'000, 1'000'000})
    ->Args({1'000, 2'147'483'647})
    ->Args({10'000'000, 1'000'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
