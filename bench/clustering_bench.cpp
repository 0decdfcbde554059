// cluster_points against the direct method, and its time per point as the
// number of points grows. Run: build/bench/bench/clustering-bench
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "direct_clustering.hpp"
#include "grid_points.hpp"
#include "gridmedoids/engine.hpp"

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
void BM_Direct(benchmark::State& state) { run<gridmedoids::direct::cluster_points>(state); }

// The ratio of these two: the direct method makes m * m distance sums per
// cluster and k distances per point, every pass.
BENCHMARK(BM_Direct)->Args({20'000, 10})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Engine)->Args({20'000, 10})->Unit(benchmark::kMillisecond);

// Time per point from a thousand to ten million points.
BENCHMARK(BM_Engine)
    ->ArgsProduct({benchmark::CreateRange(1'000, 10'000'000, 10), {10}})
    ->Unit(benchmark::kMillisecond);

// Many clusters, few points: no cost may grow with k beyond the clusters.
BENCHMARK(BM_Engine)->Args({1'000, 1'000'000})->Unit(benchmark::kMillisecond);

}  // namespace
