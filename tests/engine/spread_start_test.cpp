// SPDX-License-Identifier: MIT
// The spread start against the direct one: the same medoids from the same
// values, the same clusters and the same passes after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoded.hpp"
#include "direct_clustering.hpp"
#include "direct_spread.hpp"
#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/engine.hpp"
#include "random_points.hpp"

namespace gridmedoids {
namespace {

using testing::decoded;
using testing::random_points;
using testing::Spread;

// Codes given in ascending order of position, not of first appearance, so
// that the start's own order of first appearance is what the test sees.
template <class Code>
CodedPoints<Code> sorted_codes(const Cluster& points) {
    // A code is the index of its point's position in the sorted list without repeats. For points
    // p, q, p where q has the lower key, positions becomes q, p and codes becomes 1, 0, 1, while
    // the order of the points is kept.
    CodedPoints<Code> coded;
    coded.positions = points;
    std::sort(coded.positions.begin(), coded.positions.end(),
              [](const Point& a, const Point& b) { return position_key(a) < position_key(b); });
    // std::unique drops only neighbouring repeats, so the sort must come first.
    coded.positions.erase(std::unique(coded.positions.begin(), coded.positions.end()),
                          coded.positions.end());
    for (const Point& p : points) {
        // Every point is in the list, so the search lands on its own entry, provided that distinct
        // positions have distinct keys. The order must be the one used by the sort.
        const auto at = std::lower_bound(
            coded.positions.begin(), coded.positions.end(), p,
            [](const Point& a, const Point& b) { return position_key(a) < position_key(b); });
        coded.codes.push_back(static_cast<Code>(at - coded.positions.begin()));
    }
    return coded;
}

template <class Consume>
void with_codes(const Cluster& points, Consume&& consume) {
    const CodedPoints<std::uint32_t> wide = sorted_codes<std::uint32_t>(points);
    // One byte holds codes 0 to 255, so a 257th position would be cut to code 0. The wide form is
    // made first because its list of positions tells whether the narrow one fits.
    if (wide.positions.size() <= 256) {
        consume(sorted_codes<std::uint8_t>(points));
    }
    consume(wide);
}

struct Case {
    std::string name;
    Spread spread;
    std::size_t n;
    std::vector<std::int32_t> ks;  // 0 stands for n, -1 for n + 3
};

const Case kCases[] = {
    {"grid", Spread::grid, 200, {1, 2, 5, 40}},
    {"grid, k = n", Spread::grid, 30, {0}},
    {"grid, more clusters than positions", Spread::grid, 400, {99, 100, 101, 300}},
    {"one position", Spread::one_position, 50, {1, 2, 7}},
    {"two positions", Spread::two_positions, 60, {1, 2, 3, -1}},
    {"one point", Spread::grid, 1, {1, 4}},
    {"full 32-bit range", Spread::range_corners, 120, {1, 2, 3, 10, 20}},
    {"far apart", Spread::far_off, 120, {1, 9, 50, 0}},
    {"many positions", Spread::wide_repeated, 400, {3, 30, 70}},
    // Positions in many blocks of the draw's sums, weights changed in some.
    {"many distinct positions", Spread::wide, 1000, {3, 5, 40}},
    // Totals between 2^64 and 2^65 over many blocks after the first few
    // medoids, where the blocks' running sums pass 2^64.
    {"sums just past 64 bits", Spread::vast, 600, {4, 8}},
};

template <class Visit>
void for_each_case(Visit&& visit) {
    // One generator runs through all the cases, so adding or reordering cases changes the points
    // of those that follow. The seed of the inner loop is passed on to visit and does not affect
    // the points.
    std::mt19937 gen(2027);
    for (const Case& c : kCases) {
        for (unsigned seed : {1U, 42U, 4294967295U}) {
            const Cluster points = random_points(c.spread, c.n, gen);
            for (const std::int32_t given : c.ks) {
                const std::int32_t k = given == 0    ? static_cast<std::int32_t>(c.n)
                                       : given == -1 ? static_cast<std::int32_t>(c.n) + 3
                                                     : given;
                visit(points, k, seed,
                      c.name + ", seed " + std::to_string(seed) + ", k " + std::to_string(k));
                // A failed ASSERT inside visit returns from the innermost function alone. This
                // check stops the remaining cases, which would otherwise go on and bury the first
                // failure.
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

std::size_t distinct_positions(const Cluster& points) {
    Cluster positions = points;
    std::sort(positions.begin(), positions.end(),
              [](const Point& a, const Point& b) { return position_key(a) < position_key(b); });
    return static_cast<std::size_t>(std::unique(positions.begin(), positions.end()) -
                                    positions.begin());
}

TEST(SpreadStart, DrawsTheDirectStartsMedoidsFromTheSameValues) {
    for_each_case(
        [](const Cluster& points, std::int32_t k, unsigned seed, const std::string& where) {
            RandValues direct_values = rand_after_srand(seed);
            const std::vector<Point> expected = direct::spread_medoids(points, k, direct_values);
            // A drawn position weighs nothing afterwards, so no position is drawn twice: seven
            // clusters over a single position give one medoid.
            ASSERT_EQ(expected.size(),
                      std::min(static_cast<std::size_t>(k), distinct_positions(points)))
                << where;
            // The value after the direct start's last draw. Equal medoids alone would not show a
            // start that took too many or too few values; its next value does.
            const std::int32_t expected_next = direct_values.next();
            with_codes(points, [&](const auto& coded) {
                RandValues values = rand_after_srand(seed);
                const auto medoids = spread_medoids(coded, k, values);
                std::vector<Point> got;
                got.reserve(medoids.size());
                for (const auto code : medoids) {
                    got.push_back(coded.positions[code]);
                }
                ASSERT_EQ(got, expected) << where;
                ASSERT_EQ(values.next(), expected_next) << "the same values taken, " << where;
            });
        });
}

TEST(SpreadStart, ClustersAndPassesEqualTheDirectMethods) {
    for_each_case(
        [](const Cluster& points, std::int32_t k, unsigned seed, const std::string& where) {
            RandValues direct_values = rand_after_srand(seed);
            ClusteringRecord expected_record;
            const ClusterSet expected_all =
                direct::cluster_points_spread(points, k, direct_values, expected_record);
            // Keyed by cluster number with empty clusters left out, the form that decoded is
            // compared in; a cluster with the right members under a wrong number still fails.
            std::map<std::int32_t, Cluster> expected;
            for (std::size_t i = 0; i < expected_all.size(); ++i) {
                if (!expected_all[i].empty()) {
                    expected[static_cast<std::int32_t>(i)] = expected_all[i];
                }
            }
            with_codes(points, [&](const auto& coded) {
                RandValues values = rand_after_srand(seed);
                ClusteringRecord record;
                ASSERT_EQ(decoded(cluster_codes_spread(coded, k, values, {}, &record)), expected)
                    << where;
                // The first run has used up its values, so the second needs its own from the same
                // seed. Its clusters must not depend on whether a record is kept.
                RandValues unrecorded_values = rand_after_srand(seed);
                ASSERT_EQ(decoded(cluster_codes_spread(coded, k, unrecorded_values)), expected)
                    << "unrecorded, " << where;
                ASSERT_EQ(record.dealt, expected_record.dealt) << where;
                ASSERT_EQ(record.passes.size(), expected_record.passes.size()) << where;
                for (std::size_t p = 0; p < record.passes.size(); ++p) {
                    const PassRecord& got = record.passes[p];
                    const PassRecord& want = expected_record.passes[p];
                    ASSERT_EQ(got.centres, want.centres) << "pass " << p + 1 << ", " << where;
                    ASSERT_EQ(got.moved, want.moved) << "pass " << p + 1 << ", " << where;
                    ASSERT_EQ(got.sizes, want.sizes) << "pass " << p + 1 << ", " << where;
                    // Totals are floating sums, whose rounding depends on the order of adding. The
                    // tolerance is relative above 1 and absolute below it: a total of 5000 may
                    // differ by 5e-9.
                    EXPECT_NEAR(got.total_distance, want.total_distance,
                                1e-12 * std::max(1.0, want.total_distance))
                        << "pass " << p + 1 << ", " << where;
                }
            });
        });
}

// Values chosen by hand, the last one given again and again: the draw's
// arithmetic and its running sum at their edges.
std::vector<int> g_script;
std::size_t g_scripted = 0;
// The counter goes on past the end of the script while the index stays at the last value, so
// g_scripted tells how many values were taken. The script must not be empty, or size() - 1 would
// wrap round.
int scripted() { return g_script[std::min(g_scripted++, g_script.size() - 1)]; }

TEST(SpreadStart, DrawsTheFirstPositionWhoseRunningSumExceedsTheRemainder) {
    // One point at each of three positions, in this order of appearance.
    const Cluster points = {{9, 0}, {0, 0}, {5, 0}};
    const CodedPoints<std::uint8_t> coded = sorted_codes<std::uint8_t>(points);
    constexpr int kMost = 0x7fffffff;
    // The four values of a draw form R with the first as the highest 31 bits. In the second draw
    // the running sums are 0, 81, 97: remainder 80 is below 81 and draws (0, 0), 81 and 96 draw
    // (5, 0), and 97 wraps to 0, which passes over the weightless (9, 0) to (0, 0). The third draw
    // has one position with weight left, so its repeated values do not matter.
    struct Script {
        std::vector<int> values;
        std::vector<Point> medoids;
    };
    // The first draw weighs 1, 1, 1: r = R mod 3, and 2^31 = 2 (mod 3).
    // With (9, 0) drawn the weights are 0, 81, 16 (sum 97).
    const Script scripts[] = {
        {{0, 0, 0, 0}, {{9, 0}}},
        {{0, 0, 0, 1}, {{0, 0}}},
        {{0, 0, 0, 2}, {{5, 0}}},
        {{0, 0, 1, 0}, {{5, 0}}},                  // 2^31
        {{1, 0, 0, 0}, {{5, 0}}},                  // 2^93
        {{kMost, kMost, kMost, kMost}, {{9, 0}}},  // 2^124 - 1
        {{0, 0, 0, 0, 0, 0, 0, 80}, {{9, 0}, {0, 0}, {5, 0}}},
        {{0, 0, 0, 0, 0, 0, 0, 81}, {{9, 0}, {5, 0}, {0, 0}}},
        {{0, 0, 0, 0, 0, 0, 0, 96}, {{9, 0}, {5, 0}, {0, 0}}},
        {{0, 0, 0, 0, 0, 0, 0, 97}, {{9, 0}, {0, 0}, {5, 0}}},
    };
    for (const Script& script : scripts) {
        g_script = script.values;
        g_scripted = 0;
        RandValues values = RandValues::calling(&scripted);
        // The number of medoids listed is the k asked for, so a script with one medoid tests the
        // first draw alone.
        const auto medoids =
            spread_medoids(coded, static_cast<std::int32_t>(script.medoids.size()), values);
        std::vector<Point> got;
        got.reserve(medoids.size());
        for (const auto code : medoids) {
            got.push_back(coded.positions[code]);
        }
        EXPECT_EQ(got, script.medoids) << "values " << ::testing::PrintToString(script.values);
        // Three medoids take 12 values though their scripts hold eight; the last four are repeats.
        EXPECT_EQ(g_scripted, 4 * script.medoids.size()) << "four values a draw";
    }
}

TEST(SpreadStart, RefusesWhatTheDealRefuses) {
    const CodedPoints<std::uint8_t> coded = sorted_codes<std::uint8_t>({{1, 1}});
    RandValues values = rand_after_srand(1);
    EXPECT_THROW((void)spread_medoids(coded, 0, values), std::invalid_argument);
    EXPECT_THROW((void)cluster_codes_spread(coded, -1, values), std::invalid_argument);
    CodedPoints<std::uint8_t> bad = coded;
    // The list has one position, so 0 is the one valid code and 5 points past its end.
    bad.codes.push_back(5);
    EXPECT_THROW((void)spread_medoids(bad, 1, values), std::invalid_argument);
    const CodedPoints<std::uint8_t> none;
    // Without points even k = 0 is accepted, and with k = 3 the clusters are empty and so absent
    // from the decoded result.
    EXPECT_TRUE(decoded(cluster_codes_spread(none, 0, values)).empty());
    EXPECT_TRUE(decoded(cluster_codes_spread(none, 3, values)).empty());
}

}  // namespace
}  // namespace gridmedoids
