// SPDX-License-Identifier: MIT
// The engine against the rules followed literally, on many random inputs:
// the whole cluster set must be equal, point for point and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "decoded.hpp"
#include "direct_clustering.hpp"
#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/engine.hpp"
#include "partition.hpp"
#include "point_printer.hpp"
#include "random_points.hpp"

namespace gridmedoids {
namespace {

using testing::random_points;
using testing::Spread;

struct Scenario {
    std::string name;
    Spread spread;
    std::vector<std::size_t> sizes;
    std::vector<std::int32_t> ks;  // 0 stands for "a few more than the points"
    unsigned seeds;
};

// The points as codes of their distinct positions, as `consume` takes them.
template <class Consume>
void with_codes(const Cluster& points, Consume&& consume) {
    std::vector<Point> positions;
    std::vector<std::uint32_t> codes;
    for (const Point& p : points) {
        const auto at = std::find(positions.begin(), positions.end(), p);
        codes.push_back(static_cast<std::uint32_t>(at - positions.begin()));
        if (at == positions.end()) {
            positions.push_back(p);
        }
    }
    if (positions.size() <= 256) {
        consume(CodedPoints<std::uint8_t>{positions, {codes.begin(), codes.end()}});
    } else {
        consume(CodedPoints<std::uint32_t>{positions, codes});
    }
}

using testing::decoded;

ClusterSet all_clusters(const std::map<std::int32_t, Cluster>& held, std::int32_t k) {
    ClusterSet clusters(static_cast<std::size_t>(k));
    for (const auto& [number, members] : held) {
        clusters[static_cast<std::size_t>(number)] = members;
    }
    return clusters;
}

// Beyond this many clusters only the compact result is compared: the full
// cluster set would not fit in memory.
constexpr std::int32_t kAllClustersUpTo = 1 << 20;

// Every case of a table: each scenario's points for each seed and size, with
// each k; `visit(points, k, draws_seed, where)`, the draws seeded by
// seed * draws_step + n. Stops at the first fatal failure.
template <std::size_t Count, class Visit>
void for_each_case(const Scenario (&scenarios)[Count], unsigned draws_step, Visit&& visit) {
    for (const auto& s : scenarios) {
        for (unsigned seed = 1; seed <= s.seeds; ++seed) {
            std::mt19937 gen(seed);
            for (const std::size_t n : s.sizes) {
                const Cluster points = random_points(s.spread, n, gen);
                for (const std::int32_t given_k : s.ks) {
                    const std::int32_t k =
                        given_k == 0 ? static_cast<std::int32_t>(n) + 3 : given_k;
                    const std::string where = s.name + ", seed " + std::to_string(seed) + ", n " +
                                              std::to_string(n) + ", k " + std::to_string(k);
                    visit(points, k, seed * draws_step + static_cast<unsigned>(n), where);
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST(Agreement, ClusteringEqualsTheDirectMethod) {
    constexpr std::int32_t kMost = 2147483647;
    const Scenario scenarios[] = {
        {"grid", Spread::grid, {0, 1, 2, 3, 10, 60, 400}, {1, 2, 3, 5, 10, 0}, 12},
        {"grid, large clusters", Spread::grid, {1500, 3000}, {1, 2, 4, 10}, 2},
        // Where the stored draws widen and the sort of the partition deepens.
        {"grid, many clusters",
         Spread::grid,
         {1, 7, 40, 700},
         {256, 257, 1024, 1025, 65536, 65537, 131072, 131073, 2097152, 2097153, kMost},
         3},
        {"one position", Spread::one_position, {1, 5, 300}, {1, 3, 0}, 3},
        // Few positions: up to 256 clusters take their census while dealt.
        {"corners, a byte of clusters", Spread::corners, {300, 2000}, {255, 256, 257}, 2},
        {"corners", Spread::corners, {8, 200, 2000}, {1, 2, 3, 6}, 3},
        {"near the grid", Spread::near_grid, {5, 80, 600}, {1, 2, 7, 0}, 4},
        {"full 32-bit range", Spread::full_range, {2, 30, 300}, {1, 2, 9, 0}, 4},
        // Many distinct positions: no table of distances beyond 256, and
        // clusters of 128 positions or more found through lower bounds.
        {"wide", Spread::wide, {256, 257, 300, 900}, {1, 2, 3, 9}, 2},
        {"wide, repeated positions", Spread::wide_repeated, {1500}, {1, 2, 5}, 2},
        {"far off", Spread::far_off, {257, 700}, {1, 2, 4}, 2},
        {"far-off corner", Spread::far_off_corner, {257, 700}, {1, 3}, 2},
        {"full 32-bit range, many positions", Spread::full_range, {700}, {1, 2}, 1},
        // Enough medoids among many positions to search them through cells,
        // and, from the second pass on, only the medoids new since; with k
        // above n, clusters that lose every member.
        {"wide, many clusters", Spread::wide, {300, 900}, {16, 40, 0}, 2},
        {"lattice, many clusters", Spread::lattice, {400, 900}, {16, 50, 0}, 2},
        {"far off, many clusters", Spread::far_off, {700}, {17, 0}, 1},
        {"opposite corners, many clusters", Spread::opposite_corners, {300, 900}, {16, 60, 0}, 2},
        // More positions than are sorted in place: sorted by their medoid's
        // place among the medoids.
        {"wide, sorted by places", Spread::wide, {4400}, {3, 300}, 1},
        // Clusters of hundreds of positions, whose medoid each pass is
        // searched from the one before.
        {"blobs", Spread::blobs, {3000}, {2, 3, 6}, 2},
        {"wide, large clusters", Spread::wide, {3000}, {2, 4}, 1},
    };
    for_each_case(
        scenarios, 7919U,
        [](const Cluster& points, std::int32_t k, unsigned draws_seed, const std::string& where) {
            std::srand(draws_seed);
            const auto expected = direct::cluster_points_held(points.begin(), points.end(), k);
            const int expected_next = std::rand();

            if (k <= kAllClustersUpTo) {
                std::srand(draws_seed);
                ASSERT_EQ(cluster_points(points.begin(), points.end(), k),
                          all_clusters(expected, k))
                    << where;
                ASSERT_EQ(std::rand(), expected_next) << "same draws, " << where;
            }
            with_codes(points, [&](auto coded) {
                RandValues values = rand_after_srand(draws_seed);
                ASSERT_EQ(decoded(cluster_codes(std::move(coded), k, values)), expected)
                    << "compact, " << where;
                ASSERT_EQ(values.next(), expected_next) << "same draws, " << where;
            });
        });
}

// A generator that gives scripted values, the last one again and again.
std::vector<int> g_script;
std::size_t g_scripted = 0;
int scripted() { return g_script[std::min(g_scripted++, g_script.size() - 1)]; }
void no_seed(unsigned /*seed*/) {}

RandValues scripted_values(std::vector<int> script) {
    g_script = std::move(script);
    g_scripted = 0;
    RandValues values = rand_after_srand(0, no_seed, scripted);
    g_scripted = 0;  // the check's own draws are not the run's
    return values;
}

// The direct method's clusters after dealing `points` by `draws`.
std::map<std::int32_t, Cluster> direct_after_deal(const Cluster& points,
                                                  const std::vector<int>& draws) {
    std::map<std::int32_t, Cluster> dealt;
    for (std::size_t i = 0; i < points.size(); ++i) {
        dealt[draws[i]].push_back(points[i]);
    }
    ClusterSet working;
    std::vector<std::int32_t> numbers;
    for (const auto& [number, members] : dealt) {
        numbers.push_back(number);
        working.push_back(members);
    }
    direct::refine_clusters(working);
    std::map<std::int32_t, Cluster> held;
    for (std::size_t i = 0; i < working.size(); ++i) {
        if (!working[i].empty()) {
            held[numbers[i]] = working[i];
        }
    }
    return held;
}

TEST(Agreement, EveryDealtClusterNumberSurvivesItsStorage) {
    // Points dealt to the highest cluster that each width of stored cluster
    // numbers must hold, and to the first past it, against the direct
    // method on the same draws. (0,0) is drawn first and dealt to cluster
    // k - 1, (1,0) twice to cluster 0, and the first pass gathers them in
    // cluster 0, where the dealt numbers decide their order: a number that
    // wraps around puts (0,0) first. Both the census of few clusters (three
    // positions keep every k of a byte there) and the stored draws of many
    // are crossed.
    using detail::kMostClustersIn16Bits;
    using detail::kMostClustersInBytes;
    static_assert(detail::kMostFewClusters == kMostClustersInBytes);
    for (const std::int32_t k : {kMostClustersInBytes, kMostClustersInBytes + 1,
                                 kMostClustersIn16Bits, kMostClustersIn16Bits + 1, 2147483647}) {
        const Cluster points{{0, 0}, {1, 0}, {1, 0}, {19, 4}, {19, 4}};
        const std::vector<int> draws{k - 1, 0, 0, k - 1, k - 1};
        const auto expected = direct_after_deal(points, draws);
        RandValues values = scripted_values(draws);
        ASSERT_NE(values.library_rand(), nullptr) << "the scripted values are used as they are";
        EXPECT_EQ(
            decoded(cluster_codes(
                CodedPoints<std::uint8_t>{{{0, 0}, {1, 0}, {19, 4}}, {0, 1, 1, 2, 2}}, k, values)),
            expected)
            << "k " << k;
    }
}

TEST(Agreement, MoreMedoidsThanBytesHoldKeepTheClustersInOrder) {
    // More positions than are sorted in place go by their medoid's place
    // among the medoids, held in bytes up to 256 medoids. Groups of 17
    // points far apart, one group a cluster, each dealt to its own cluster
    // but for its first point, dealt to the next: the first pass takes
    // those back, with one medoid a group, 256 and then 257 of them.
    for (const std::int32_t k : {256, 257}) {
        Cluster points;
        std::vector<int> draws;
        for (std::int32_t group = 0; group < k; ++group) {
            for (std::int32_t i = 0; i < 17; ++i) {
                points.push_back({1000 * group + i, 0});
                draws.push_back(i == 0 ? (group + 1) % k : group);
            }
        }
        const auto expected = direct_after_deal(points, draws);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(k));
        with_codes(points, [&](auto coded) {
            RandValues values = scripted_values(draws);
            EXPECT_EQ(decoded(cluster_codes(std::move(coded), k, values)), expected) << "k " << k;
        });
    }
}

TEST(Agreement, APositionDealtToSeveralClustersHasMovedOnceGathered) {
    // (3,0) is dealt to clusters 1 and 2, and the first pass gathers all its
    // points in cluster 1, where the first of them already stood: no point
    // goes to another medoid than its own cluster's, yet the pass has
    // moved one, so a second pass runs, and sends (6,0) to cluster 0. Through
    // the census of few clusters, and the sort of many with the draws stored
    // in 16 and in 32 bits, up to the largest k.
    const Cluster points{{5, 0}, {3, 0}, {3, 0}, {7, 0}, {6, 0}};
    const std::vector<int> draws{0, 1, 2, 2, 2};
    const auto expected = direct_after_deal(points, draws);
    ASSERT_EQ(expected.at(0), (Cluster{{5, 0}, {6, 0}}));
    for (const std::int32_t k : {3, 300, 70000, 2147483647}) {
        with_codes(points, [&](auto coded) {
            RandValues values = scripted_values(draws);
            EXPECT_EQ(decoded(cluster_codes(std::move(coded), k, values)), expected) << "k " << k;
        });
    }
}

TEST(Agreement, APositionSpreadAfterEveryPositionIsAMedoidStillTakesAPass) {
    // Many clusters stop the first pass's censuses once every position is a
    // medoid and in two dealt clusters. (0,0) is dealt to cluster 0, (1,0)
    // to cluster 1, then (0,0) again to cluster 5: every position is a
    // medoid before the last point, which the first pass moves into
    // cluster 0. The direct method then runs a second pass, which moves
    // nothing: the same two passes here, and the same clusters.
    const Cluster points{{0, 0}, {1, 0}, {0, 0}};
    const std::vector<int> draws{0, 1, 5};
    std::uint32_t last_pass = 0;
    const ProgressObserver observer = [&](const Progress& progress) {
        if (progress.step == Progress::Step::pass) {
            last_pass = std::max(last_pass, progress.pass);
        }
    };
    RandValues values = scripted_values(draws);
    EXPECT_EQ(decoded(cluster_codes(CodedPoints<std::uint8_t>{{{0, 0}, {1, 0}}, {0, 1, 0}}, 1000,
                                    values, observer)),
              direct_after_deal(points, draws));
    EXPECT_EQ(last_pass, 2U);
}

TEST(Agreement, FewClustersDecideNearTiesByExactSums) {
    // Dealt clusters whose positions' sums tie in exact arithmetic, so that
    // the first pass of few clusters must add their members' sums in order.
    std::mt19937 gen(31);
    const auto uniform = [&gen](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(gen);
    };
    for (int round = 0; round < 40; ++round) {
        Cluster points;
        const std::int32_t cx = uniform(2, 17);
        const std::int32_t cy = uniform(1, 3);
        const std::int32_t dx = uniform(1, 2);
        for (int copy = uniform(1, 30); copy > 0; --copy) {
            points.insert(points.end(), {{cx - dx, cy}, {cx + dx, cy}, {cx, cy - 1}, {cx, cy + 1}});
        }
        points.push_back({uniform(0, 19), uniform(0, 4)});
        std::shuffle(points.begin(), points.end(), gen);
        const std::int32_t k = uniform(2, 4);
        std::vector<int> draws;
        for (std::size_t i = 0; i < points.size(); ++i) {
            draws.push_back(uniform(0, k - 1));
        }
        with_codes(points, [&](auto coded) {
            RandValues values = scripted_values(draws);
            ASSERT_EQ(decoded(cluster_codes(std::move(coded), k, values)),
                      direct_after_deal(points, draws))
                << "round " << round;
        });
    }
}

TEST(Agreement, LeastSumsOnEitherSideOf5000AreChosenAlike) {
    // A cluster whose least sum passes 5000.0 (about 950 grid points) has
    // its medoid all the same (engine/README.md, the project's rule). Clusters
    // of a points at (0,0) and b at (10,0): the least sum is 10 * min(a, b).
    struct Edge {
        int at_origin;
        int at_ten;
        double least_sum;
    };
    for (const Edge& edge :
         {Edge{499, 500, 4990.0}, Edge{500, 499, 4990.0}, Edge{500, 500, 5000.0},
          Edge{501, 500, 5000.0}, Edge{501, 502, 5010.0}, Edge{2000, 2001, 20000.0}}) {
        Cluster members;
        members.insert(members.end(), static_cast<std::size_t>(edge.at_ten), Point{10, 0});
        members.insert(members.end(), static_cast<std::size_t>(edge.at_origin), Point{0, 0});
        std::shuffle(members.begin(), members.end(),
                     std::mt19937(static_cast<unsigned>(edge.at_origin)));
        const auto medoid = direct::find_medoid(members.begin(), members.end());
        ASSERT_TRUE(medoid.has_value());
        double sum = 0;
        for (const Point& p : members) {
            sum += distance_to(p, medoid->x, medoid->y);
        }
        EXPECT_EQ(sum, edge.least_sum);
        EXPECT_EQ(find_centroid(members.begin(), members.end()), medoid);
        // And through a whole refinement, beside a cluster far away.
        ClusterSet working{members, {{19, 4}}};
        ClusterSet expected = working;
        direct::refine_clusters(expected);
        refine_clusters(working);
        EXPECT_EQ(working, expected) << edge.at_origin << " and " << edge.at_ten;
    }
}

TEST(Agreement, MedoidOfARangeOnShuffledNearTies) {
    // Multisets whose position sums tie in exact arithmetic, in random orders:
    // only the rounding of the member-by-member sums decides between them.
    std::mt19937 gen(2024);
    for (int round = 0; round < 60; ++round) {
        Cluster members;
        const int copies = std::uniform_int_distribution<int>(1, 400)(gen);
        const std::int32_t cx = std::uniform_int_distribution<std::int32_t>(1, 18)(gen);
        const std::int32_t cy = std::uniform_int_distribution<std::int32_t>(1, 3)(gen);
        const std::int32_t dx = std::uniform_int_distribution<std::int32_t>(1, 19 - cx)(gen);
        const std::int32_t dy = std::uniform_int_distribution<std::int32_t>(0, 4 - cy)(gen);
        for (int i = 0; i < copies; ++i) {
            members.insert(members.end(),
                           {{cx - dx, cy}, {cx + dx, cy}, {cx, cy - dy}, {cx, cy + dy}});
            if (round % 3 == 0) {
                members.push_back({std::uniform_int_distribution<std::int32_t>(0, 19)(gen), cy});
            }
        }
        std::shuffle(members.begin(), members.end(), gen);
        ASSERT_EQ(find_centroid(members.begin(), members.end()),
                  direct::find_medoid(members.begin(), members.end()))
            << "round " << round;
    }
    // Pairs of positions mirrored about one column, as many members at each
    // of a pair: the two sums tie in exact arithmetic, and their estimates
    // from the counts, added in other orders, differ by rounding too. The
    // estimates' slack must cover that, or the member-order least is never
    // a candidate.
    for (int round = 0; round < 300; ++round) {
        Cluster members;
        const std::int32_t cx = std::uniform_int_distribution<std::int32_t>(2, 17)(gen);
        for (int pair = std::uniform_int_distribution<int>(1, 5)(gen); pair > 0; --pair) {
            const std::int32_t dx =
                std::uniform_int_distribution<std::int32_t>(1, std::min(cx, 19 - cx))(gen);
            const std::int32_t y = std::uniform_int_distribution<std::int32_t>(0, 4)(gen);
            for (int copy = std::uniform_int_distribution<int>(1, 50)(gen); copy > 0; --copy) {
                members.insert(members.end(), {{cx - dx, y}, {cx + dx, y}});
            }
        }
        std::shuffle(members.begin(), members.end(), gen);
        ASSERT_EQ(find_centroid(members.begin(), members.end()),
                  direct::find_medoid(members.begin(), members.end()))
            << "mirrored, round " << round;
    }
}

// Members as codes into a table of positions, and as points.
struct CodedMembers {
    std::vector<Point> positions;
    std::vector<std::uint32_t> members;
    Cluster points;  // the same members as points
};

TEST(Agreement, FindMedoidOnEitherSideOfTheBoundedSearch) {
    // Clusters of 127 to 129 distinct positions (where the search through
    // lower bounds begins), and where the cells of the bounds change in
    // number, in tables of more than 256 positions (no table of distances):
    // scattered, crowded into a few rows, far off and across the full
    // range, with repeated members, in shuffled order.
    struct Shape {
        std::string name;
        std::int32_t x0, y0;
        std::int64_t width, height;
    };
    const Shape shapes[] = {
        {"square", 0, 0, 300, 300},
        {"three rows", -50, 7, 2000, 3},
        {"far off", 1'000'000, -1'000'000, 500, 500},
        {"across a million", -1'000'000, -1'000'000, 2'000'001, 2'000'001},
        {"full range", INT32_MIN, INT32_MIN, std::int64_t{1} << 32, std::int64_t{1} << 32},
    };
    std::mt19937 gen(5);
    for (const auto& shape : shapes) {
        for (const std::size_t used : {2U, 127U, 128U, 129U, 474U, 475U, 1295U, 1296U}) {
            const auto coordinate = [&](std::int32_t low, std::int64_t extent) {
                return static_cast<std::int32_t>(
                    low + std::uniform_int_distribution<std::int64_t>(0, extent - 1)(gen));
            };
            CodedMembers coded;
            while (coded.positions.size() < std::max<std::size_t>(used, 300)) {
                const Point p{coordinate(shape.x0, shape.width),
                              coordinate(shape.y0, shape.height)};
                if (std::find(coded.positions.begin(), coded.positions.end(), p) ==
                    coded.positions.end()) {
                    coded.positions.push_back(p);
                }
            }
            for (std::uint32_t code = 0; code < used; ++code) {
                const int copies = std::uniform_int_distribution<int>(1, 3)(gen);
                coded.members.insert(coded.members.end(), static_cast<std::size_t>(copies), code);
            }
            std::shuffle(coded.members.begin(), coded.members.end(), gen);
            for (const std::uint32_t code : coded.members) {
                coded.points.push_back(coded.positions[code]);
            }
            const auto medoid = find_medoid(std::span<const Point>(coded.positions),
                                            std::span<const std::uint32_t>(coded.members));
            ASSERT_TRUE(medoid.has_value());
            EXPECT_EQ(coded.positions[*medoid],
                      direct::find_medoid(coded.points.begin(), coded.points.end()))
                << shape.name << ", " << used << " positions";
        }
    }
}

// A square lattice of side x side positions, spacing apart, from (x0, y0):
// its positions nearest the middle tie in exact arithmetic, by symmetry.
Cluster lattice(std::int32_t side, std::int32_t spacing, std::int32_t x0, std::int32_t y0) {
    Cluster points;
    for (std::int32_t row = 0; row < side; ++row) {
        for (std::int32_t column = 0; column < side; ++column) {
            // The products may pass 2^31 before the offsets bring them back.
            points.push_back({static_cast<std::int32_t>(x0 + std::int64_t{column} * spacing),
                              static_cast<std::int32_t>(y0 + std::int64_t{row} * spacing)});
        }
    }
    return points;
}

TEST(Agreement, ManyPositionsDecideNearTiesByExactSums) {
    // Lattices of 400 positions and more, repeated and shuffled: only the
    // rounding of the member-by-member sums tells the middle positions
    // apart. Close together, far off, and spaced so widely that the
    // squares of the distances round.
    struct Case {
        std::int32_t side, spacing, x0, y0;
    };
    std::mt19937 gen(404);
    for (const Case& c : {Case{20, 1, 0, 0}, Case{21, 3, -30, 5},
                          Case{20, 7, 1'000'000, -1'000'000}, Case{24, 1, -1'000'000, 999'000},
                          Case{20, 200'000'000, -2'000'000'000, -2'000'000'000}}) {
        for (int round = 0; round < 4; ++round) {
            Cluster members;
            const Cluster one = lattice(c.side, c.spacing, c.x0, c.y0);
            for (int copy = std::uniform_int_distribution<int>(1, 3)(gen); copy > 0; --copy) {
                members.insert(members.end(), one.begin(), one.end());
            }
            std::shuffle(members.begin(), members.end(), gen);
            const std::string where = "side " + std::to_string(c.side) + ", spacing " +
                                      std::to_string(c.spacing) + ", round " +
                                      std::to_string(round);
            ASSERT_EQ(find_centroid(members.begin(), members.end()),
                      direct::find_medoid(members.begin(), members.end()))
                << where;
            // And whole clusterings of the same points.
            for (const std::int32_t k : {1, 2, 4}) {
                const auto draws_seed = static_cast<unsigned>(round * 31 + k);
                std::srand(draws_seed);
                const auto expected =
                    direct::cluster_points_held(members.begin(), members.end(), k);
                with_codes(members, [&](auto coded) {
                    RandValues values = rand_after_srand(draws_seed);
                    ASSERT_EQ(decoded(cluster_codes(std::move(coded), k, values)), expected)
                        << where << ", k " << k;
                });
            }
        }
    }
}

TEST(Agreement, AnchoredSearchKeepsTheMedoid) {
    // Clusters of 128 positions and more, whose medoid is searched from an
    // anchor near the geometric median: mean and median far apart, a ring
    // with no member at its middle, a line (no curvature), boxes just
    // below and at 2^26 wide, a blob of sparse positions, repeated
    // members, in shuffled order; below 4096 positions through discs of
    // several radii, from 4096 on of one.
    struct Shape {
        std::string name;
        std::function<Point(std::mt19937&)> draw;
    };
    const auto normal = [](double sd) {
        return [sd](std::mt19937& gen) {
            std::normal_distribution<double> around(0.0, sd);
            return Point{static_cast<std::int32_t>(std::lround(around(gen))),
                         static_cast<std::int32_t>(std::lround(around(gen)))};
        };
    };
    const auto uniform = [](std::int64_t low, std::int64_t extent) {
        return [=](std::mt19937& gen) {
            std::uniform_int_distribution<std::int64_t> at(low, low + extent - 1);
            return Point{static_cast<std::int32_t>(at(gen)), static_cast<std::int32_t>(at(gen))};
        };
    };
    const Shape shapes[] = {
        {"blob", normal(15.0)},
        {"blob and tail",
         [normal](std::mt19937& gen) {
             if (gen() % 5 != 0) {
                 return normal(10.0)(gen);
             }
             return Point{static_cast<std::int32_t>(gen() % 3000),
                          static_cast<std::int32_t>(gen() % 40)};
         }},
        {"ring",
         [](std::mt19937& gen) {
             std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
             const double a = angle(gen);
             return Point{static_cast<std::int32_t>(std::lround(900.0 * std::cos(a))),
                          static_cast<std::int32_t>(std::lround(900.0 * std::sin(a)))};
         }},
        {"line",
         [](std::mt19937& gen) {
             const auto t = static_cast<std::int32_t>(gen() % 5000);
             return Point{3 * t, 2 * t};
         }},
        {"square", uniform(-300, 600)},
        // Positions thousands apart: the discs' radii in steps of hundreds.
        {"wide blob", normal(300'000.0)},
        {"just below 2^26", uniform(-1000, (std::int64_t{1} << 26) - 1)},
        {"2^26", uniform(5, std::int64_t{1} << 26)},
    };
    std::mt19937 gen(26);
    for (const auto& shape : shapes) {
        // Each case's members few enough for the direct method's square.
        using Size = std::pair<std::size_t, int>;
        for (const auto& [wanted, most_copies] : {Size{128, 1}, Size{128, 20}, Size{300, 1},
                                                  Size{300, 8}, Size{2000, 1}, Size{4096, 1}}) {
            {
                Cluster members;
                std::set<std::uint64_t> taken;
                while (taken.size() < wanted) {
                    const Point p = shape.draw(gen);
                    if (taken.insert(position_key(p)).second) {
                        const int copies = std::uniform_int_distribution<int>(1, most_copies)(gen);
                        members.insert(members.end(), static_cast<std::size_t>(copies), p);
                    }
                }
                std::shuffle(members.begin(), members.end(), gen);
                ASSERT_EQ(find_centroid(members.begin(), members.end()),
                          direct::find_medoid(members.begin(), members.end()))
                    << shape.name << ", " << wanted << " positions, copies up to " << most_copies;
            }
        }
    }
}

TEST(Agreement, BoundsAsTightAsTheSumsStillKeepTheMedoid) {
    // Positions on a sloping line, 150 at each end and none between. With
    // as many members on either side, the two inner ends have the same sum
    // in exact arithmetic, and their lower bounds are as tight as they can
    // be: each cell of the bounds holds members on one side of them only.
    // Rounding decides, and no bound may drop the position it favours.
    std::mt19937 gen(150);
    for (int round = 0; round < 200; ++round) {
        const std::int32_t dx = std::uniform_int_distribution<std::int32_t>(1, 3)(gen);
        const std::int32_t dy = std::uniform_int_distribution<std::int32_t>(1, 3)(gen);
        const std::int32_t x0 = std::uniform_int_distribution<std::int32_t>(-1000, 1000)(gen);
        const std::int32_t y0 = std::uniform_int_distribution<std::int32_t>(-1000, 1000)(gen);
        Cluster members;
        for (std::int32_t t = 0; t <= 600; ++t) {
            if (t < 150 || t > 450) {
                members.push_back({x0 + t * dx, y0 + t * dy});
            }
        }
        std::shuffle(members.begin(), members.end(), gen);
        ASSERT_EQ(find_centroid(members.begin(), members.end()),
                  direct::find_medoid(members.begin(), members.end()))
            << "round " << round << ", slope " << dy << "/" << dx;
    }
}

TEST(Agreement, RefineClustersEqualsTheDirectMethodOnGivenWorkingSets) {
    std::mt19937 gen(77);
    for (int round = 0; round < 40; ++round) {
        const auto k = std::uniform_int_distribution<std::size_t>(1, 12)(gen);
        ClusterSet working(k);
        const auto n = std::uniform_int_distribution<std::size_t>(0, 300)(gen);
        for (const Point& p :
             random_points(round % 2 == 0 ? Spread::grid : Spread::near_grid, n, gen)) {
            working[std::uniform_int_distribution<std::size_t>(0, k - 1)(gen)].push_back(p);
        }
        ClusterSet expected = working;
        direct::refine_clusters(expected);
        refine_clusters(working);
        ASSERT_EQ(working, expected) << "round " << round;
    }
}

// The record of one pass against the direct method's: everything equal
// but the total distance, whose additions may come in another order.
void expect_same_pass(const PassRecord& got, const PassRecord& expected, const std::string& where) {
    EXPECT_EQ(got.centres, expected.centres) << where;
    EXPECT_EQ(got.moved, expected.moved) << where;
    EXPECT_EQ(got.sizes, expected.sizes) << where;
    EXPECT_NEAR(got.total_distance, expected.total_distance,
                1e-12 * std::max(1.0, expected.total_distance))
        << where;
}

TEST(Agreement, RecordedPassesEqualTheDirectMethods) {
    // The engine's switches: point codes of a byte or of 32 bits, few dealt
    // clusters or many, clusters whose every position is already taken (four
    // corners in many clusters), medoids kept from the pass before.
    const Scenario scenarios[] = {
        {"grid", Spread::grid, {0, 1, 2, 10, 400}, {1, 2, 3, 10, 0}, 5},
        {"grid, large clusters", Spread::grid, {3000}, {1, 4, 10}, 2},
        {"grid, many clusters", Spread::grid, {7, 700}, {256, 257, 65537, 2147483647}, 2},
        {"one position", Spread::one_position, {1, 300}, {1, 3, 0}, 2},
        {"corners, a byte of clusters", Spread::corners, {300, 2000}, {255, 256, 257}, 2},
        {"near the grid", Spread::near_grid, {80, 600}, {1, 2, 7, 0}, 3},
        {"full 32-bit range", Spread::full_range, {2, 30, 300}, {1, 2, 9, 0}, 3},
        {"lattice, many clusters", Spread::lattice, {900}, {40, 0}, 1},
        {"opposite corners, many clusters", Spread::opposite_corners, {700}, {16, 0}, 1},
    };
    for_each_case(
        scenarios, 104729U,
        [](const Cluster& points, std::int32_t k, unsigned draws_seed, const std::string& where) {
            std::srand(draws_seed);
            ClusteringRecord expected;
            const auto expected_clusters =
                direct::cluster_points_held(points.begin(), points.end(), k, expected);
            with_codes(points, [&](auto coded) {
                RandValues plain_values = rand_after_srand(draws_seed);
                const auto plain = cluster_codes(coded, k, plain_values);
                RandValues values = rand_after_srand(draws_seed);
                ClusteringRecord got;
                const auto recorded = cluster_codes(std::move(coded), k, values, {}, &got);
                ASSERT_EQ(decoded(recorded), expected_clusters) << where;
                ASSERT_EQ(decoded(recorded), decoded(plain)) << "unrecorded, " << where;
                ASSERT_EQ(got.dealt, expected.dealt) << where;
                ASSERT_EQ(got.passes.size(), expected.passes.size()) << where;
                for (std::size_t p = 0; p < got.passes.size(); ++p) {
                    expect_same_pass(got.passes[p], expected.passes[p],
                                     "pass " + std::to_string(p + 1) + ", " + where);
                }
                ASSERT_EQ(got.passes.back().moved, 0U) << where;
            });
        });
}

}  // namespace
}  // namespace gridmedoids
