// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "grid_points.hpp"
#include "gridmedoids/engine.hpp"
#include "point_printer.hpp"

namespace gridmedoids {
namespace {

struct RefineCase {
    std::string name;
    ClusterSet working;
    ClusterSet expected;
};

TEST(RefineClusters, MovesPointsToTheNearestMedoidUntilNothingMoves) {
    const RefineCase cases[] = {
        // Three passes: (1, 0) and (0, 0) end together, (11, 0) and (10, 0) too.
        {"worked example",
         {{{1, 0}, {11, 0}}, {{0, 0}, {10, 0}}},
         {{{11, 0}, {10, 0}}, {{1, 0}, {0, 0}}}},
        // (5, 2) is as near to medoid 1 as to its own medoid 2: the lower
        // number wins, which is a move, so a second pass runs.
        {"equal distances go to the lower number",
         {{{19, 4}}, {{3, 2}}, {{7, 2}, {5, 2}}},
         {{{19, 4}}, {{3, 2}, {5, 2}}, {{7, 2}}}},
        {"shared medoid position leaves the higher cluster empty",
         {{{2, 2}}, {{2, 2}, {3, 2}}},
         {{{2, 2}, {2, 2}, {3, 2}}, {}}},
        {"one cluster keeps its order",
         {{{9, 0}, {0, 4}, {9, 0}, {19, 1}}},
         {{{9, 0}, {0, 4}, {9, 0}, {19, 1}}}},
        {"one position gathers in the lowest non-empty cluster",
         {{}, {{4, 4}}, {{4, 4}, {4, 4}}},
         {{}, {{4, 4}, {4, 4}, {4, 4}}, {}}},
        // (3, 0) stands in two dealt clusters, and each stays where it is in
        // the first pass, yet the pass moves it: its members now stand
        // together in cluster 1. The second pass breaks the tie of (7, 0)
        // and (6, 0) in member order and sends (6, 0) to the lower of two
        // equally near centres; the third moves nothing.
        {"a position dealt to two clusters has moved once gathered",
         {{{5, 0}}, {{3, 0}}, {{3, 0}, {7, 0}, {6, 0}}},
         {{{5, 0}, {6, 0}}, {{3, 0}, {3, 0}}, {{7, 0}}}},
        {"empty clusters attract nothing", {{}, {{0, 0}}, {}}, {{}, {{0, 0}}, {}}},
        {"no points", {{}, {}, {}}, {{}, {}, {}}},
        {"no clusters", {}, {}},
    };
    for (const auto& c : cases) {
        ClusterSet working = c.working;
        refine_clusters(working);
        EXPECT_EQ(working, c.expected) << c.name;
    }
}

Cluster grid_points(std::size_t n, unsigned seed) {
    std::srand(seed);
    return testing::grid_points(n);
}

TEST(ClusterPoints, OneCluster) {
    const Cluster points = grid_points(50, 8);
    const ClusterSet clusters = cluster_points(points.begin(), points.end(), 1);
    EXPECT_EQ(clusters, ClusterSet{points});
}

TEST(ClusterPoints, MakesExactlyOneDrawPerPoint) {
    for (const std::size_t n : {0U, 1U, 40U}) {
        const Cluster points = grid_points(n, 21);
        std::srand(4);
        for (std::size_t i = 0; i < n; ++i) {
            std::rand();
        }
        const int next = std::rand();
        std::srand(4);
        const ClusterSet clusters = cluster_points(points.begin(), points.end(), 3);
        EXPECT_EQ(std::rand(), next) << n << " points";
    }
}

TEST(ClusterPoints, EmptyRange) {
    const Cluster none;
    EXPECT_EQ(cluster_points(none.begin(), none.end(), 0), ClusterSet{});
    EXPECT_EQ(cluster_points(none.begin(), none.end(), 4), ClusterSet(4));
}

TEST(ClusterPoints, RejectsCountsWithoutAClusterForEveryPoint) {
    const Cluster points{{1, 1}};
    const Cluster none;
    EXPECT_THROW(cluster_points(points.begin(), points.end(), 0), std::invalid_argument);
    EXPECT_THROW(cluster_points(points.begin(), points.end(), -1), std::invalid_argument);
    EXPECT_THROW(cluster_points(none.begin(), none.end(), -1), std::invalid_argument);
}

TEST(ClusterCodes, RejectsACodeWithoutAPosition) {
    // The stray code last, after many valid ones, in either code width.
    RandValues values = rand_itself();
    CodedPoints<std::uint8_t> bytes{{{0, 0}, {1, 0}, {2, 0}}, std::vector<std::uint8_t>(1000, 2)};
    bytes.codes.back() = 3;
    EXPECT_THROW(cluster_codes(bytes, 2, values), std::invalid_argument);
    CodedPoints<std::uint32_t> wide{{{0, 0}, {1, 0}}, std::vector<std::uint32_t>(1000, 1)};
    wide.codes.back() = 2;
    EXPECT_THROW(cluster_codes(wide, 2, values), std::invalid_argument);
    wide.codes.back() = 1;
    EXPECT_NO_THROW(cluster_codes(wide, 2, values));
}

}  // namespace
}  // namespace gridmedoids
