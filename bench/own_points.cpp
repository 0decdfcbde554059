// SPDX-License-Identifier: MIT
// One clustering of a person's own points with many distinct positions:
// n distinct points drawn from a side by side square, k clusters, through
// `cluster_codes` with 32-bit codes as a caller with its own points uses it.
// Prints the clustering's time and a digest of the result, so that two
// builds can be compared on the same input.
//
// usage: own-points POINTS CLUSTERS [SIDE [SEED]]
#include "own_points.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "gridmedoids/engine.hpp"

namespace {

int run(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::cerr << "usage: own-points POINTS CLUSTERS [SIDE [SEED]]\n";
        return 2;
    }
    const auto n = static_cast<std::size_t>(std::stoull(argv[1]));
    const auto k = static_cast<std::int32_t>(std::stol(argv[2]));
    const std::int32_t side = argc > 3 ? static_cast<std::int32_t>(std::stol(argv[3])) : 1000;
    const auto seed = argc > 4 ? static_cast<unsigned>(std::stoul(argv[4])) : 1U;
    auto points = gridmedoids::testing::distinct_points(n, side, seed);
    const auto start = std::chrono::steady_clock::now();
    gridmedoids::RandValues values = gridmedoids::rand_after_srand(seed);
    const auto result = gridmedoids::cluster_codes(std::move(points), k, values);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::uint64_t digest = 1469598103934665603ULL;
    for (std::size_t i = 0; i < result.numbers.size(); ++i) {
        for (std::size_t m = result.bounds[i]; m < result.bounds[i + 1]; ++m) {
            digest =
                (digest ^ (std::uint64_t{static_cast<std::uint32_t>(result.numbers[i])} << 32U |
                           result.members[m])) *
                1099511628211ULL;
        }
    }
    std::cout << "points " << n << ", clusters " << k << ", side " << side << ": " << took.count()
              << " s, digest " << std::hex << digest << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "own-points: " << error.what() << '\n';
        return 1;
    }
}
