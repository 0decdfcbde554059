// SPDX-License-Identifier: MIT
// gridmedoids-run's starts, restarts and sweeps, against the direct method
// and against single runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "dialogue_parts.hpp"
#include "direct_clustering.hpp"
#include "direct_spread.hpp"
#include "run_outcome.hpp"
#include "scratch.hpp"
#include "sweep.hpp"

namespace gridmedoids::run {
namespace {

using testing::file_text;
using testing::Outcome;

// The tests here that set no surroundings of their own go through this wrapper. Those that need a
// terminal, a clock or a descriptor for standard output call run_command themselves.
Outcome run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    return testing::run_on(arguments, input, 99, testing::kWholeReads);
}

// Parses one JSON document a line. An empty or broken line makes parse throw, which fails the
// calling test, and empty text gives no lines at all.
std::vector<nlohmann::json> json_lines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

// Writes "x y" lines without a heading, in the order of the points. That order matters, since the
// starts consume generator values as they go through the points.
std::string points_text(const Cluster& points) {
    std::string text;
    for (const Point& p : points) {
        text += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    return text;
}

// Writes a cluster's index as its number. An empty cluster leaves no line, so the numbers may have
// gaps, and members keep their order, so comparing this text with a run's output checks the order
// within clusters too.
std::string report_of(const ClusterSet& clusters) {
    std::string report;
    for (std::size_t number = 0; number < clusters.size(); ++number) {
        for (const Point& p : clusters[number]) {
            report += std::to_string(number) + " : " + std::to_string(p.x) + " " +
                      std::to_string(p.y) + "\n";
        }
    }
    return report;
}

// The report read back into its clusters, by number.
std::map<std::int32_t, Cluster> clusters_of(const std::string& report) {
    // An entry appears when its first point is read, so no cluster in the map is empty and size()
    // counts the clusters in use, not the k asked for. Reading stops at the first line that does
    // not fit the pattern.
    std::map<std::int32_t, Cluster> clusters;
    std::istringstream in(report);
    std::int32_t number = 0;
    char colon = 0;
    Point p;
    while (in >> number >> colon >> p.x >> p.y) {
        clusters[number].push_back(p);
    }
    return clusters;
}

// The total distance and the silhouette of a report, the obvious way: each
// cluster's medoid by the direct search, every point against every point.
struct Figures {
    double total = 0;
    // Left unset for fewer than two clusters, where a silhouette has no meaning.
    std::optional<double> silhouette;
};

// Takes time quadratic in the number of points, which is why the tests that use it keep to a few
// hundred of them. Its clusters must not be empty, as clusters_of ensures.
Figures figures_of(const std::map<std::int32_t, Cluster>& clusters) {
    Figures figures;
    std::size_t points = 0;
    for (const auto& [number, members] : clusters) {
        const Point medoid = *direct::find_medoid(members.begin(), members.end());
        for (const Point& p : members) {
            // Sums by cluster number and then in report order. Later tests compare this total for
            // exact equality, and adding the same distances in another order could change its last
            // bits.
            figures.total += distance_to(p, medoid.x, medoid.y);
        }
        points += members.size();
    }
    // With a single cluster there is no other one to measure b against: it would stay infinite and
    // the width would come out as NaN.
    if (clusters.size() < 2) {
        return figures;
    }
    double widths = 0;
    for (const auto& [number, members] : clusters) {
        // A point alone in its cluster has width 0, so nothing is added, yet it still counts in
        // the mean through points. The skip also avoids dividing by size - 1 = 0 below.
        if (members.size() < 2) {
            continue;
        }
        for (const Point& p : members) {
            double a = 0;
            for (const Point& q : members) {
                // The point itself is included but adds 0, so dividing by size - 1 gives the mean
                // distance to the others. For x = 10 among 10, 11 and 13 that is (0 + 1 + 3) / 2 =
                // 2.
                a += distance_to(p, q.x, q.y);
            }
            a /= static_cast<double>(members.size() - 1);
            double b = INFINITY;
            for (const auto& [other, others] : clusters) {
                if (other == number) {
                    continue;
                }
                double sum = 0;
                for (const Point& q : others) {
                    sum += distance_to(p, q.x, q.y);
                }
                // b is the mean distance to the nearest other cluster, nearest by that mean and
                // not by its closest point.
                b = std::min(b, sum / static_cast<double>(others.size()));
            }
            // When a and b are both 0, as for duplicates of one position split between two
            // clusters, the quotient would be 0 / 0, so the width is taken as 0.
            widths += std::max(a, b) == 0 ? 0.0 : (b - a) / std::max(a, b);
        }
    }
    figures.silhouette = widths / static_cast<double>(points);
    return figures;
}

// There are 20 by 5 = 100 possible positions, so more than 100 points must contain duplicates, and
// equal distances are common. That exercises how ties are settled.
Cluster grid_points(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Cluster points;
    for (std::size_t i = 0; i < n; ++i) {
        // The braces fix the order of evaluation, x drawn before y. The standard leaves the
        // distribution's algorithm to the library, so these points may differ between platforms,
        // and the tests work out their expectations instead of storing them.
        points.push_back({std::uniform_int_distribution<std::int32_t>(0, 19)(gen),
                          std::uniform_int_distribution<std::int32_t>(0, 4)(gen)});
    }
    return points;
}

Cluster blobs(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Cluster points;
    for (std::size_t i = 0; i < n; ++i) {
        // Centres stand at x = 0, 1000, 2000, 3000 and 4000, and points stray at most 300 from
        // them, so neighbouring blobs are at least 400 apart: one ends at 300 and the next begins
        // at 700. Successive points go to different blobs.
        const auto centre = static_cast<std::int32_t>(i % 5) * 1000;
        points.push_back({centre + std::uniform_int_distribution<std::int32_t>(-300, 300)(gen),
                          std::uniform_int_distribution<std::int32_t>(-300, 300)(gen)});
    }
    return points;
}

// Leaving out --start and --restarts must mean the random start, once. Report, standard error and
// pass records are compared whole, so naming the defaults may not add or change a byte.
TEST(Starts, TheRandomStartOnceIsTodaysRunByteForByte) {
    const std::string& dir = testing::scratch();
    // The last seed is the largest 32-bit unsigned value, which would not survive a trip through a
    // signed 32-bit integer.
    for (const unsigned seed : {0U, 7U, 4294967295U}) {
        for (const std::string k : {"1", "10", "300"}) {
            // The two runs write their passes to different files, since the second would otherwise
            // overwrite what it is compared with. Neither is quiet, so the comparison of standard
            // error has the ordinary messages to work on.
            const Outcome today = run({"-n", "2000", "-k", k, "--seed", std::to_string(seed),
                                       "--passes", dir + "today.jsonl"});
            const Outcome named =
                run({"-n", "2000", "-k", k, "--seed", std::to_string(seed), "--start", "random",
                     "--restarts", "1", "--passes", dir + "named.jsonl"});
            ASSERT_EQ(today.status, 0) << today.err;
            EXPECT_EQ(named.status, 0);
            EXPECT_EQ(named.out, today.out) << "seed " << seed << ", k " << k;
            EXPECT_EQ(named.err, today.err);
            EXPECT_EQ(file_text(dir + "named.jsonl"), file_text(dir + "today.jsonl"));
        }
    }
}

TEST(Starts, TheSpreadStartsReportIsTheDirectMethods) {
    struct Case {
        std::string name;
        Cluster points;
        std::int32_t k;
    };
    // The small cases are the edges: five points at two positions for k of 2, two positions for k
    // of 4, and coordinates whose difference, up to 4294967295, does not fit in 32 signed bits, so
    // distances need wider arithmetic.
    const Case cases[] = {
        {"grid", grid_points(500, 1), 8},
        {"grid, k of 1", grid_points(200, 2), 1},
        {"blobs", blobs(400, 3), 5},
        {"blobs, many clusters", blobs(300, 4), 60},
        {"duplicates", {{3, 3}, {3, 3}, {9, 9}, {3, 3}, {9, 9}}, 2},
        {"fewer positions than clusters", {{3, 3}, {3, 3}, {9, 9}}, 4},
        {"the extremes",
         {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}, {0, 0}},
         3},
    };
    for (const Case& c : cases) {
        // 3000000000 is above INT32_MAX, so it tells whether the seed is kept unsigned all the
        // way.
        for (const unsigned seed : {5U, 3000000000U}) {
            const std::string where = c.name + ", seed " + std::to_string(seed);
            // Made anew for each case and seed, because the direct method draws from it. The
            // points come by standard input, so the run too spends no values on drawing points
            // before its start.
            RandValues values = rand_after_srand(seed);
            ClusteringRecord record;
            const ClusterSet expected =
                direct::cluster_points_spread(c.points, c.k, values, record);
            const std::string passes = testing::scratch() + "spread.jsonl";
            const Outcome got =
                run({"--input", "-", "-k", std::to_string(c.k), "--seed", std::to_string(seed),
                     "--quiet", "--start", "spread", "--passes", passes},
                    points_text(c.points));
            ASSERT_EQ(got.status, 0) << where << ": " << got.err;
            EXPECT_EQ(got.out, report_of(expected)) << where;
            const auto lines = json_lines(file_text(passes));
            // The passes file holds one line about the start and then one for each pass, which is
            // why pass p is looked up at p + 1 below.
            ASSERT_EQ(lines.size(), record.passes.size() + 1) << where;
            ASSERT_EQ(lines[0].at("sizes").size(), record.dealt.size()) << where;
            EXPECT_EQ(lines[0].at("start"), "spread") << where;
            for (std::size_t p = 0; p < record.passes.size(); ++p) {
                // The count of moved points has to agree pass by pass, so a run that reaches the
                // same clusters by another path still fails. Of the centres, just their number is
                // compared.
                EXPECT_EQ(lines[p + 1].at("moved").get<std::uint64_t>(), record.passes[p].moved)
                    << where;
                EXPECT_EQ(lines[p + 1].at("centres").size(), record.passes[p].centres.size());
            }
        }
    }
}

TEST(Starts, FewerDistinctPositionsThanClustersAreToldAndAllUsed) {
    // Four points at three positions, (1,1) twice, (4,4) and (9,0), for five clusters. The run
    // still succeeds, and --quiet does not silence the message.
    const Outcome got =
        run({"--input", "-", "-k", "5", "--seed", "1", "--quiet", "--start", "spread"},
            "1 1\n1 1\n4 4\n9 0\n");
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err,
              "gridmedoids-run: the points stand at only 3 distinct positions, fewer than the 5 "
              "clusters asked for: the spread start takes every one as a medoid\n");
    EXPECT_EQ(clusters_of(got.out).size(), 3U);
    // Nor is no point at all.
    EXPECT_EQ(run({"-n", "0", "-k", "3", "--quiet", "--start", "spread"}).err, "");
    // As many positions as clusters is no shortage.
    EXPECT_EQ(run({"--input", "-", "-k", "3", "--seed", "1", "--quiet", "--start", "spread"},
                  "1 1\n1 1\n4 4\n9 0\n")
                  .err,
              "");
}

// The expected starts are recomputed one after another from a single generator. The run must give
// the report of the start with the least total, the earliest one on a tie, and record all four
// totals in order.
TEST(Starts, RestartsKeepTheFirstOfLeastTotalAndTellEveryTotal) {
    const Cluster points = blobs(600, 9);
    for (const std::string start : {"random", "spread"}) {
        for (const unsigned seed : {2U, 11U}) {
            const std::string where = start + ", seed " + std::to_string(seed);
            const std::string passes = testing::scratch() + "restarts.jsonl";
            const Outcome got =
                run({"--input", "-", "-k", "12", "--seed", std::to_string(seed), "--quiet",
                     "--start", start, "--restarts", "4", "--passes", passes},
                    points_text(points));
            ASSERT_EQ(got.status, 0) << where << ": " << got.err;
            // Each start from where the one before left the generator.
            RandValues values = rand_after_srand(seed);
            std::vector<double> totals;
            std::vector<std::string> reports;
            for (int r = 0; r < 4; ++r) {
                std::string report;
                if (start == "spread") {
                    ClusteringRecord record;
                    // Continues with the same values from one turn to the next, so a run that
                    // seeded again for each restart would repeat its first start and fail. The
                    // record is not looked at here.
                    report = report_of(direct::cluster_points_spread(points, 12, values, record));
                } else {
                    // The random start written out: one value is taken for each point, in input
                    // order, and its remainder by 12 is the cluster. Taking more or fewer would
                    // shift every later restart.
                    ClusterSet working(12);
                    for (const Point& p : points) {
                        working[static_cast<std::size_t>(values.next() % 12)].push_back(p);
                    }
                    direct::refine_clusters(working);
                    report = report_of(working);
                }
                // The total is taken from the report read back, so its distances are added in the
                // order in which the report lists them.
                totals.push_back(figures_of(clusters_of(report)).total);
                reports.push_back(report);
            }
            // min_element gives the first of equal minima. Totals of 5, 3, 3 and 4 would give
            // index 1, which the passes file tells as restart 2, since it counts from 1.
            const auto least = static_cast<std::size_t>(
                std::min_element(totals.begin(), totals.end()) - totals.begin());
            EXPECT_EQ(got.out, reports[least]) << where;
            const auto first = json_lines(file_text(passes)).at(0);
            EXPECT_EQ(first.at("restart").get<std::size_t>(), least + 1) << where;
            const auto told = first.at("restart_totals").get<std::vector<double>>();
            ASSERT_EQ(told.size(), 4U) << where;
            for (std::size_t r = 0; r < 4; ++r) {
                // Compared exactly, so the JSON text has to carry enough digits for each double to
                // be read back unchanged.
                EXPECT_EQ(told[r], totals[r]) << where << ", start " << r + 1;
            }
        }
    }
}

// A sweep must treat each k as if it were run alone with the same seed: nothing the generator did
// for an earlier k may carry over into the next one.
TEST(Sweep, EachLineIsTheSingleRunWithItsK) {
    const Cluster points = blobs(300, 21);
    for (const std::string start : {"random", "spread"}) {
        const std::string file = testing::scratch() + "sweep.jsonl";
        const Outcome sweep = run({"--input", "-", "-k", "1..7", "--seed", "8", "--quiet",
                                   "--start", start, "--restarts", "2", "--sweep", file},
                                  points_text(points));
        ASSERT_EQ(sweep.status, 0) << sweep.err;
        const auto lines = json_lines(file_text(file));
        ASSERT_EQ(lines.size(), 7U);
        // The table is read in step with the loop below: the heading first, then one row for each
        // k in rising order. A row skipped or read twice would put all later ones out of step.
        std::istringstream table(sweep.out);
        std::string heading;
        std::getline(table, heading);
        // With 300 points the pairs are few enough for the exact silhouette, so the heading must
        // not speak of medoids.
        EXPECT_NE(heading.find("silhouette"), std::string::npos);
        EXPECT_EQ(heading.find("medoid"), std::string::npos);
        for (std::int32_t k = 1; k <= 7; ++k) {
            const std::string where = start + ", k " + std::to_string(k);
            const std::string passes = testing::scratch() + "single.jsonl";
            const Outcome single =
                run({"--input", "-", "-k", std::to_string(k), "--seed", "8", "--quiet", "--start",
                     start, "--restarts", "2", "--passes", passes},
                    points_text(points));
            ASSERT_EQ(single.status, 0) << single.err;
            const auto clusters = clusters_of(single.out);
            const Figures figures = figures_of(clusters);
            // The sweep begins at k = 1, so the line for k is at k - 1.
            const nlohmann::json& line = lines[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(line.at("k"), k) << where;
            EXPECT_EQ(line.at("clusters").get<std::size_t>(), clusters.size()) << where;
            // The first line of the passes file describes the start and is not a pass, hence the
            // subtraction.
            EXPECT_EQ(line.at("passes").get<std::size_t>(),
                      json_lines(file_text(passes)).size() - 1)
                << where;
            EXPECT_EQ(line.at("total_distance").get<double>(), figures.total) << where;
            if (figures.silhouette) {
                // Unlike the total above, the silhouette may differ by rounding, so 1e-12 is
                // allowed.
                EXPECT_NEAR(line.at("silhouette").get<double>(), *figures.silhouette, 1e-12)
                    << where;
            } else {
                // This is the case at k = 1. The key must still be there with a null value, as
                // at() throws when it is missing.
                EXPECT_TRUE(line.at("silhouette").is_null()) << where;
            }
            EXPECT_EQ(line.at("seed"), 8) << where;
            std::string row;
            std::getline(table, row);
            std::istringstream fields(row);
            std::int32_t table_k = 0;
            std::size_t table_clusters = 0;
            fields >> table_k >> table_clusters;
            EXPECT_EQ(table_k, k) << row;
            EXPECT_EQ(table_clusters, clusters.size()) << row;
        }
    }
}

// Here the points themselves come from the seed, so each k of the sweep must begin with the same
// points as a single run, not with points drawn further along the sequence.
TEST(Sweep, DrawnPointsSweepAsSingleRunsDo) {
    const Outcome sweep = run({"-n", "500", "-k", "3..5", "--seed", "4", "--quiet"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    std::istringstream table(sweep.out);
    std::string row;
    // Passes over the heading, so that the first getline in the loop reads the row for k = 3.
    std::getline(table, row);
    for (std::int32_t k = 3; k <= 5; ++k) {
        const Outcome single =
            run({"-n", "500", "-k", std::to_string(k), "--seed", "4", "--quiet"});
        std::getline(table, row);
        std::istringstream fields(row);
        std::int32_t table_k = 0;
        std::size_t clusters = 0;
        std::size_t passes = 0;
        double total = 0;
        // The row's k and passes are read to reach the columns after them and are not compared.
        fields >> table_k >> clusters >> passes >> total;
        EXPECT_EQ(clusters, clusters_of(single.out).size()) << row;
        // 0.0005 is half a unit in the third decimal, so a total rounded to three decimals passes.
        EXPECT_NEAR(total, figures_of(clusters_of(single.out)).total, 0.0005) << row;
    }
}

TEST(Sweep, TheMedoidSilhouetteMeasuresFromTheMedoids) {
    // Two clusters: (0,0),(2,0) about medoid (0,0); (10,0),(11,0),(13,0)
    // about (11,0). Each point's a and b, and its width (b - a) / max(a, b):
    // (0,0): 0, 11, 1; (2,0): 2, 9, 7/9; (10,0): 1, 10, 9/10;
    // (11,0): 0, 11, 1; (13,0): 2, 13, 11/13.
    CodedClusters<std::uint8_t> clusters;
    // bounds cuts members into clusters: entries 0 and 1 are the first cluster, entries 2 to 4 the
    // second. Their numbers are 0 and 3, with a gap, so code that took a cluster's number for its
    // index would go wrong here.
    clusters.positions = {{0, 0}, {2, 0}, {10, 0}, {11, 0}, {13, 0}};
    clusters.members = {0, 1, 2, 3, 4};
    clusters.numbers = {0, 3};
    clusters.bounds = {0, 2, 5};
    // Listed in the same order as numbers, each with its cluster's number and position.
    const std::vector<ClusterCentre> medoids = {{0, {0, 0}}, {3, {11, 0}}};
    const double expected = (1 + 7.0 / 9 + 9.0 / 10 + 1 + 11.0 / 13) / 5;
    EXPECT_NEAR(*silhouette_of(clusters, medoids, SilhouetteKind::medoid), expected, 1e-15);
    // The exact one from the same clusters, as the direct figures take it.
    const Figures figures = figures_of({{0, {{0, 0}, {2, 0}}}, {3, {{10, 0}, {11, 0}, {13, 0}}}});
    // The two kinds differ on this data. For (0,0) the exact a is 2 and b is (10 + 11 + 13) / 3 =
    // 34/3, a width of 14/17, where the medoid kind gives 1.
    EXPECT_NEAR(*silhouette_of(clusters, medoids, SilhouetteKind::exact), *figures.silhouette,
                1e-15);
    // One cluster has no silhouette.
    clusters.numbers = {0};
    // The bounds change together with numbers: there is one more bound than there are clusters,
    // and all five members now fall in the one cluster.
    clusters.bounds = {0, 5};
    EXPECT_FALSE(silhouette_of(clusters, {medoids[0]}, SilhouetteKind::medoid).has_value());
    // One rule with gridmedoids-map's: no more pairs of positions than one
    // silhouette of 10,000 positions reads, over all the rows.
    const struct {
        // The rule is positions squared times rows, at most 10,000 squared = 100,000,000. For 19
        // rows, 2294 positions give 99,986,284, still exact, and 2295 give 100,073,475, so medoid.
        // The largest cases check that the product is not spoiled by 32-bit arithmetic, and no
        // positions at all stay exact whatever the rows.
        std::size_t positions;
        std::uint64_t rows;
        SilhouetteKind kind;
    } kinds[] = {{10000, 1, SilhouetteKind::exact},       {10001, 1, SilhouetteKind::medoid},
                 {2294, 19, SilhouetteKind::exact},       {2295, 19, SilhouetteKind::medoid},
                 {7071, 2, SilhouetteKind::exact},        {7072, 2, SilhouetteKind::medoid},
                 {2, 2147483647, SilhouetteKind::medoid}, {0, 2147483647, SilhouetteKind::exact},
                 {4294967295, 1, SilhouetteKind::medoid}};
    for (const auto& k : kinds) {
        EXPECT_EQ(silhouette_kind_for(k.positions, k.rows), k.kind) << k.positions << " " << k.rows;
    }
}

TEST(Sweep, ManyPositionsNameTheMedoidSilhouette) {
    Cluster points;
    // Past the rule's bound for two rows, 7071 positions.
    for (std::int32_t i = 0; i < 7072; ++i) {
        // The remainder and quotient by 61 give each i a position of its own. That matters because
        // the rule counts distinct positions, and a single duplicate would bring the count down to
        // 7071, where the exact silhouette is still used.
        points.push_back({i % 61 * 7, i / 61 * 5});
    }
    const std::string file = testing::scratch() + "medoid.jsonl";
    // The range 2..3 makes two rows, and 7072 squared times 2 is 100,026,368, just past the bound.
    const Outcome got = run({"--input", "-", "-k", "2..3", "--seed", "1", "--quiet", "--start",
                             "spread", "--sweep", file},
                            points_text(points));
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.out.substr(0, got.out.find('\n')).find("medoid silhouette"), std::string::npos);
    const auto lines = json_lines(file_text(file));
    ASSERT_EQ(lines.size(), 2U);
    // The key changes with the kind, so a reader of the file cannot take a medoid silhouette for
    // an exact one.
    EXPECT_TRUE(lines[0].contains("medoid_silhouette"));
    EXPECT_FALSE(lines[0].contains("silhouette"));
}

TEST(Sweep, AnUnwritableSweepFileIsAnErrorAndNoTableIsWritten) {
    // The folder does not exist, so opening the file fails whatever the permissions of the user
    // who runs the tests.
    const std::string file = testing::scratch() + "no such folder/sweep.jsonl";
    const Outcome got = run({"-n", "50", "-k", "2..3", "--seed", "1", "--quiet", "--sweep", file});
    // Status 1 is for a failure while running; usage errors give 2.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // rfind from position 0 can match nowhere but at the start, so this asks whether the message
    // begins with these words.
    EXPECT_EQ(got.err.rfind("gridmedoids-run: could not write ", 0), 0U) << got.err;
    EXPECT_NE(got.err.find("No such file or directory"), std::string::npos) << got.err;
}

TEST(Sweep, TotalsOfPointsWithDecimalsAreInTheirOwnUnits) {
    // Two pairs, 1 and 0.5 apart: each pair's total distance is its gap.
    const std::string file = testing::scratch() + "decimals.jsonl";
    // A range of one value, 2..2, is still a sweep and writes its file. The input also has a
    // heading and commas, unlike the other inputs here.
    const Outcome got = run({"--input", "-", "-k", "2..2", "--seed", "1", "--quiet", "--start",
                             "spread", "--sweep", file},
                            "x,y\n0.5,0\n1.5,0\n10,0\n10.5,0\n");
    ASSERT_EQ(got.status, 0) << got.err;
    const auto lines = json_lines(file_text(file));
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].at("clusters"), 2);
    // The pairs add 1 and 0.5. All the values involved are exact in binary, so equality is right,
    // and a total left in any scaled unit would not be 1.5.
    EXPECT_EQ(lines[0].at("total_distance").get<double>(), 1.5);
}

// Opening the sweep file for writing could destroy the points or the table, so the clash must be
// found first. The contents are compared afterwards to show that the files were left as they were.
TEST(Sweep, ASweepFileThatIsAnInputOrStandardOutputIsAUsageErrorThatTouchesNothing) {
    const std::string points = testing::scratch() + "sweep-clash.txt";
    const std::string text = "0 0\n1 0\n5 5\n6 5\n";
    { std::ofstream(points, std::ios::binary) << text; }
    const std::string link = testing::scratch() + "sweep-clash-link";
    // create_symlink throws when the name is taken, as it may be by an earlier run, while remove
    // does nothing if there is no such file.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(points, link);
    // The link has another name but leads to the same file, so comparing path texts would miss it.
    // The message must still give the path as it was typed.
    for (const std::string& sweep : {points, link}) {
        const Outcome got =
            run({"--input", points, "-k", "1..2", "--seed", "1", "--quiet", "--sweep", sweep});
        EXPECT_EQ(got.status, 2) << sweep;
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')),
                  "gridmedoids-run: --sweep " + sweep + " is the same file as --input " + points);
        EXPECT_EQ(file_text(points), text);
    }
    const std::string table = testing::scratch() + "sweep-clash-out.jsonl";
    { std::ofstream(table, std::ios::binary) << "earlier\n"; }
    // Opened without O_TRUNC, so the earlier contents stay and any change seen at the end comes
    // from the command.
    const int descriptor = ::open(table.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    std::ostringstream out;
    std::ostringstream err;
    Surroundings surroundings;
    // Standard output has no path on the command line, so the clash can be found just by comparing
    // the open descriptor with the file named. The table's text would go to the out stream, not to
    // this descriptor.
    surroundings.out_descriptor = descriptor;
    const int status = run_command({"--input", points, "-k", "1..2", "--quiet", "--sweep", table},
                                   out, err, surroundings);
    ::close(descriptor);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.str(), "gridmedoids-run: --sweep " + table +
                             " is the same file as standard output\n"
                             "Try 'gridmedoids-run --help' for more information.\n");
    EXPECT_EQ(file_text(table), "earlier\n");
}

// What a terminal's standard error receives from a run, its clock a second
// further at every look so that every step is shown.
std::string shown_on_a_terminal(const std::vector<std::string>& arguments, std::string& out) {
    std::ostringstream report;
    std::ostringstream err;
    Surroundings surroundings;
    surroundings.err_is_terminal = true;
    // Wide enough for the longest words the tests look for, about 80 characters, to fit on one
    // line.
    surroundings.err_width = [] { return std::size_t{120}; };
    // The count lives inside the lambda: the first look gives 1 second, the next 2, and so on. No
    // real time passes, so what is shown does not depend on the speed of the machine.
    surroundings.clock = [now = std::chrono::steady_clock::time_point{}]() mutable {
        return now += std::chrono::seconds(1);
    };
    EXPECT_EQ(run_command(arguments, report, err, surroundings), 0) << err.str();
    out = report.str();
    return err.str();
}

// 3000 points scattered over 1000 by 613, in a file of that name.
std::string scattered_points(const std::string& name) {
    std::string points;
    for (int i = 0; i < 3000; ++i) {
        // No two points coincide: 7919 shares no factor with 1000, nor 104729 with 613, so the
        // pair of remainders repeats after 613,000 steps at the earliest. The products stay below
        // 2^31, the largest being 2999 * 104729 = 314,082,271.
        points += std::to_string(i * 7919 % 1000) + " " + std::to_string(i * 104729 % 613) + "\n";
    }
    std::string file = testing::scratch() + name;
    { std::ofstream(file) << points; }
    // The stream was a temporary, closed at the end of its own statement, so the file is complete
    // when its name is returned.
    return file;
}

// What a terminal was shown holds `shown` in this order and `not_shown`
// nowhere.
void expect_steps(const std::string& terminal, const std::vector<std::string>& shown,
                  const std::vector<std::string>& not_shown, const std::string& where) {
    std::size_t at = 0;
    for (const std::string& words : shown) {
        const std::size_t found = terminal.find(words, at);
        EXPECT_NE(found, std::string::npos) << words << " after " << at << ", " << where;
        // Moves to the start of the match, not past it, so the next words may be found within the
        // same status line. When words are missing the place is kept, and the remaining ones are
        // still checked.
        at = found == std::string::npos ? at : found;
    }
    for (const std::string& words : not_shown) {
        EXPECT_EQ(terminal.find(words), std::string::npos) << words << ", " << where;
    }
}

// After any line that ended, one status line, erased at the end: blanks
// over it and the cursor back at its start.
void expect_one_line_erased(const std::string& shown, const std::string& where) {
    // Looks for a second newline. With no newline at all the inner find gives npos, npos + 1 wraps
    // to 0, and the search from there finds none either, so zero or one ended line passes.
    EXPECT_EQ(shown.find('\n', shown.find('\n') + 1), std::string::npos) << where;
    // Leaves this helper before back() is called on an empty string, which would be undefined.
    ASSERT_FALSE(shown.empty()) << where;
    EXPECT_EQ(shown.back(), '\r') << where;
    // Starts before the final "\r" to find the one that began the erasing. In "\rabc\r   \r", of
    // size 9, that is index 4, and the first character after it that is not a blank is index 8,
    // the last one.
    const std::size_t last_line = shown.rfind('\r', shown.size() - 2);
    EXPECT_EQ(shown.find_first_not_of(' ', last_line + 1), shown.size() - 1) << where;
}

TEST(Starts, TheStatusLineTellsEachStartAndItsSteps) {
    const std::string file = scattered_points("points for the starts' status line");
    const std::vector<std::string> common = {"--input", file, "-k", "12", "--seed", "3"};
    struct Case {
        std::vector<std::string> starts;
        std::vector<std::string> shown;      // in this order
        std::vector<std::string> not_shown;  // anywhere
    };
    // A single start must not be numbered, and each kind of start must name its own first step:
    // "dealing" for the random one, "drawing the spread start's medoids" for the other.
    const Case cases[] = {
        {{"--start", "spread"},
         {"\rgridmedoids-run: drawing the spread start's medoids", "\rgridmedoids-run: pass 1: ",
          "\rgridmedoids-run: pass 2, ", " points moved in pass 1: "},
         {"start 1 of", "dealing"}},
        {{"--start", "spread", "--restarts", "3"},
         {"\rgridmedoids-run: start 1 of 3, drawing the spread start's medoids",
          "\rgridmedoids-run: start 1 of 3, pass 1: ",
          "\rgridmedoids-run: start 2 of 3, drawing the spread start's medoids",
          "\rgridmedoids-run: start 2 of 3, pass 2, ",
          "\rgridmedoids-run: start 3 of 3, drawing the spread start's medoids",
          "\rgridmedoids-run: start 3 of 3, pass 1: "},
         {"start 4 of", "dealing"}},
        {{"--restarts", "2"},
         {"\rgridmedoids-run: start 1 of 2, dealing the points into the clusters",
          "\rgridmedoids-run: start 1 of 2, pass 1: ",
          "\rgridmedoids-run: start 2 of 2, dealing the points into the clusters",
          "\rgridmedoids-run: start 2 of 2, pass 2, "},
         {"spread", "start 3 of"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), c.starts.begin(), c.starts.end());
        // The last argument differs from case to case, which is enough to name the case in a
        // failure.
        const std::string where = c.starts.back();
        std::string out;
        const std::string shown = shown_on_a_terminal(arguments, out);
        std::vector<std::string> quiet = arguments;
        quiet.emplace_back("--quiet");
        EXPECT_EQ(out, run(quiet).out) << "not a byte of the report changes, " << where;
        expect_steps(shown, c.shown, c.not_shown, where);
        expect_one_line_erased(shown, where);
    }
}

// A sweep tells each k before the steps of its run, as restarts tell each
// start, and the silhouette it measures; not a byte of the table or its
// file changes, and --quiet shows nothing.
TEST(Starts, TheStatusLineTellsEachKOfASweep) {
    const std::string file = scattered_points("points for the sweep's status line");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> shown;      // in this order
        std::vector<std::string> not_shown;  // anywhere
    };
    // The second case has no input file, so each k tells of drawing its points again. It has one
    // start, so no start is numbered.
    const Case cases[] = {
        {{"--input", file, "-k", "2..4", "--start", "spread", "--restarts", "2"},
         {"\rgridmedoids-run: reading the points",
          "\rgridmedoids-run: k = 2 of 2..4, start 1 of 2, drawing the spread start's medoids",
          "\rgridmedoids-run: k = 2 of 2..4, start 1 of 2, pass 1: ",
          "\rgridmedoids-run: k = 2 of 2..4, start 2 of 2, drawing the spread start's medoids",
          "\rgridmedoids-run: k = 2 of 2..4, start 2 of 2, pass 2, ",
          "\rgridmedoids-run: k = 2 of 2..4, measuring the silhouette",
          "\rgridmedoids-run: k = 3 of 2..4, start 1 of 2, drawing the spread start's medoids",
          "\rgridmedoids-run: k = 3 of 2..4, measuring the silhouette",
          "\rgridmedoids-run: k = 4 of 2..4, start 2 of 2, pass 1: ",
          "\rgridmedoids-run: k = 4 of 2..4, measuring the silhouette"},
         {"k = 1 ", "k = 5 ", "start 3 of", "dealing"}},
        {{"-n", "140000", "-k", "5..6"},
         {"\rgridmedoids-run: k = 5 of 5..6, drawing the points: ",
          "\rgridmedoids-run: k = 5 of 5..6, dealing the points into the clusters: ",
          "\rgridmedoids-run: k = 5 of 5..6, pass 2, ",
          "\rgridmedoids-run: k = 5 of 5..6, measuring the silhouette",
          "\rgridmedoids-run: k = 6 of 5..6, drawing the points: ",
          "\rgridmedoids-run: k = 6 of 5..6, pass 1: ",
          "\rgridmedoids-run: k = 6 of 5..6, measuring the silhouette"},
         {"k = 4 ", "k = 7 ", "start 1 of", "spread"}},
    };
    for (const Case& c : cases) {
        // Both cases hold their range of k as the fourth argument; a new case has to keep that
        // place.
        const std::string where = c.arguments[3];
        const std::string on_terminal = testing::scratch() + "sweep on a terminal.jsonl";
        const std::string quietly = testing::scratch() + "sweep run quietly.jsonl";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--seed", "3", "--sweep", on_terminal});
        std::string out;
        const std::string shown = shown_on_a_terminal(arguments, out);
        std::vector<std::string> quiet = c.arguments;
        quiet.insert(quiet.end(), {"--seed", "3", "--sweep", quietly, "--quiet"});
        const Outcome plain = run(quiet);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(out, plain.out) << "not a byte of the table changes, " << where;
        EXPECT_EQ(file_text(on_terminal), file_text(quietly)) << where;
        std::string quiet_out;
        // This run writes to the same sweep file as the quiet run before it, so it must come after
        // the two files have been compared.
        EXPECT_EQ(shown_on_a_terminal(quiet, quiet_out), "") << "--quiet, " << where;
        EXPECT_EQ(quiet_out, plain.out) << where;
        expect_steps(shown, c.shown, c.not_shown, where);
        // The seed's line, then one status line, erased at the end.
        EXPECT_EQ(shown.substr(0, shown.find('\n') + 1), "gridmedoids-run: seed 3\n") << where;
        // The seed's line is the one ended line that this check allows.
        expect_one_line_erased(shown, where);
    }
}

// The message about few positions starts a line of its own, after the
// status line that was telling the reading has been erased.
TEST(Starts, TheStatusLineIsErasedBeforeTheFewPositionsMessage) {
    std::string points;
    for (int i = 0; i < 300; ++i) {
        // x takes the values 0, 4 and 8 in turn and y is 1, giving three positions, fewer than any
        // k tried below.
        points += std::to_string(i % 3 * 4) + " 1\n";
    }
    const std::string file = testing::scratch() + "points at three positions";
    { std::ofstream(file) << points; }
    const std::string message = "gridmedoids-run: the points stand at only 3 distinct positions";
    // Once as a single run and once as a sweep, since both have to erase the status line first.
    for (const std::string k : {"5", "4..5"}) {
        std::string out;
        const std::string shown = shown_on_a_terminal(
            {"--input", file, "-k", k, "--seed", "1", "--start", "spread"}, out);
        const std::size_t at = shown.find(message);
        ASSERT_NE(at, std::string::npos) << k << ": " << shown;
        EXPECT_NE(shown.find("\rgridmedoids-run: reading the points"), std::string::npos) << k;
        // "\r", blanks over the line, "\r": erased, the cursor at the line's start.
        ASSERT_GE(at, 2U) << k;
        EXPECT_EQ(shown[at - 1], '\r') << k;
        // Begins two characters before the message, stepping over the "\r" directly in front of
        // it, to find the one before the blanks.
        const std::size_t before = shown.rfind('\r', at - 2);
        ASSERT_NE(before, std::string::npos) << k;
        // Asks for at least one blank between the two returns. Without it, two returns in a row
        // would pass as an erased line.
        EXPECT_GT(at - 1, before + 1) << k;
        EXPECT_EQ(shown.find_first_not_of(' ', before + 1), at - 1) << k << ": " << shown;
    }
}

TEST(Starts, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The three ranges fail in different ways: 5..2 runs backwards, 0..2 begins below 1 and 2..
    // has no end. The last of them is run with --quiet, which must not hide the error. The final
    // cases are valid options that cannot be combined with a range, or with each other.
    const Case cases[] = {
        {{"-n", "5", "-k", "2", "--start", "far"},
         "the start (--start) must be 'random' or 'spread', not \"far\""},
        {{"-n", "5", "-k", "2", "--restarts", "0"},
         "--restarts 0: the number of restarts must be at least 1"},
        {{"-n", "5", "-k", "2", "--restarts", "x"},
         "the number of restarts (--restarts) must be a whole number (decimal digits, optionally "
         "signed), not \"x\""},
        {{"-n", "5", "-k", "5..2"},
         "the numbers of clusters (--clusters) must be a range A..B of whole numbers, 1 <= A <= B "
         "<= 2147483647, not \"5..2\""},
        {{"-n", "5", "-k", "0..2"},
         "the numbers of clusters (--clusters) must be a range A..B of whole numbers, 1 <= A <= B "
         "<= 2147483647, not \"0..2\""},
        {{"-n", "5", "-k", "2..", "--quiet"},
         "the numbers of clusters (--clusters) must be a range A..B of whole numbers, 1 <= A <= B "
         "<= 2147483647, not \"2..\""},
        {{"-n", "5", "-k", "2..4", "--passes", "p.jsonl"},
         "--passes records one run: give one number of clusters, not a range"},
        {{"-n", "5", "-k", "2..4", "--sweep", "-"},
         "--sweep -: standard output holds the table; give a file"},
        {{"--input", "-", "-k", "2..4", "--labels", "l.csv"},
         "--labels labels one run: give one number of clusters, not a range"},
    };
    for (const Case& c : cases) {
        const Outcome got = run(c.arguments);
        EXPECT_EQ(got.status, 2) << c.message;
        EXPECT_EQ(got.out, "");
        // Just the first line is compared, because a usage error is followed by a line pointing to
        // --help.
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')), "gridmedoids-run: " + c.message);
    }
}

}  // namespace
}  // namespace gridmedoids::run
