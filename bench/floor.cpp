// SPDX-License-Identifier: MIT
// The least any run of n points in k clusters must do, with the program's own
// parts: the same 3n draws (x and y of each point as a one-byte position,
// then a cluster number per point), one stable scatter of the points into
// the clusters they drew, and the report written by the program's line
// writer, each with the fastest parts the program has: the vector
// generator, the blocked scatter (or, for many clusters, the engine's own
// two-level sort with the draws replayed), arrays on huge pages. No
// refinement. The whole program is timed against this.
//
// usage: floor POINTS CLUSTERS
#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <span>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/grid.hpp"
// The floor's histogram, scatter and remainder are the engine's own, which
// only its private headers offer: the floor must be made of the program's
// parts.
#include "gridmedoids/huge_pages.hpp"
#include "partition.hpp"

namespace {

using gridmedoids::CodedClusters;
using gridmedoids::RandValues;

// Up to this many clusters the numbers fit in bytes and one counting
// scatter keeps its write streams in the caches; beyond it the engine's
// two-level sort, with the draws replayed, is the faster scatter.
constexpr std::int32_t kCountingSortClusters = 1 << 8;

CodedClusters<std::uint8_t> counting_sort(std::vector<std::uint8_t>&& codes, std::int32_t k,
                                          RandValues& values) {
    auto numbers = gridmedoids::huge_vector<std::uint8_t>(codes.size());
    const gridmedoids::detail::Remainder below_k(static_cast<std::uint32_t>(k));
    std::array<std::int32_t, gridmedoids::kValueBlock> block{};
    std::vector<std::size_t> next(static_cast<std::size_t>(k), 0);
    for (std::size_t first = 0; first < numbers.size(); first += block.size()) {
        const std::size_t size = std::min(block.size(), numbers.size() - first);
        values.fill(std::span(block).first(size));
        for (std::size_t i = 0; i < size; ++i) {
            numbers[first + i] =
                static_cast<std::uint8_t>(below_k(static_cast<std::uint32_t>(block[i])));
        }
    }
    gridmedoids::detail::Histogram<std::size_t> sizes(next.size());
    sizes.count(0, numbers.size(), [drawn = numbers.data()](std::size_t i) { return drawn[i]; });
    sizes.add_to(std::span(next));
    CodedClusters<std::uint8_t> clusters;
    clusters.bounds.push_back(0);
    for (std::size_t number = 0; number < next.size(); ++number) {
        const std::size_t size = next[number];
        next[number] = clusters.bounds.back();
        if (size > 0) {
            clusters.numbers.push_back(static_cast<std::int32_t>(number));
            clusters.bounds.push_back(clusters.bounds.back() + size);
        }
    }
    clusters.members = gridmedoids::huge_vector<std::uint8_t>(codes.size());
    gridmedoids::detail::scatter(
        codes.size(), next, nullptr, [drawn = numbers.data()](std::size_t i) { return drawn[i]; },
        [out = clusters.members.data(), from = codes.data()](std::size_t i, std::size_t to) {
            out[to] = from[i];
        });
    return clusters;
}

CodedClusters<std::uint8_t> two_level_sort(std::vector<std::uint8_t>&& codes, std::int32_t k,
                                           RandValues& values) {
    using gridmedoids::detail::ManyClusters;
    gridmedoids::detail::ProgressThrottle unobserved;
    const auto dealt = gridmedoids::detail::deal_many(std::move(codes), k, values, unobserved);
    CodedClusters<std::uint8_t> clusters;
    clusters.bounds.push_back(0);
    clusters.members.reserve(dealt.members.size());
    for (std::size_t bucket = 0; bucket + 1 < dealt.bucket_bounds.size(); ++bucket) {
        for (std::size_t m = dealt.bucket_bounds[bucket]; m < dealt.bucket_bounds[bucket + 1];
             ++m) {
            const auto number =
                static_cast<std::int32_t>(dealt.number_of(bucket, dealt.members[m]));
            if (clusters.numbers.empty() || clusters.numbers.back() != number) {
                if (!clusters.numbers.empty()) {
                    clusters.bounds.push_back(m);
                }
                clusters.numbers.push_back(number);
            }
            clusters.members.push_back(ManyClusters<std::uint8_t>::code_of(dealt.members[m]));
        }
    }
    if (!clusters.numbers.empty()) {
        clusters.bounds.push_back(clusters.members.size());
    }
    return clusters;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int32_t n = argc == 3 ? std::atoi(argv[1]) : 0;
    const std::int32_t k = argc == 3 ? std::atoi(argv[2]) : 0;
    if (n < 1 || k < 1) {
        std::cerr << "usage: floor POINTS CLUSTERS (both at least 1)\n";
        return 2;
    }
    gridmedoids::RandValues values =
        gridmedoids::rand_after_srand(static_cast<unsigned>(std::time(nullptr)));
    auto points = gridmedoids::grid::draw_grid_points(n, values);
    auto clusters = k <= kCountingSortClusters ? counting_sort(std::move(points.codes), k, values)
                                               : two_level_sort(std::move(points.codes), k, values);
    clusters.positions = std::move(points.positions);
    gridmedoids::formats::write_report(std::cout, clusters);
    return std::cout ? 0 : 1;
}
