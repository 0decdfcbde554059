// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "direct_clustering.hpp"
#include "gridmedoids/engine.hpp"
#include "point_printer.hpp"

namespace gridmedoids {
namespace {

// Checks how a medoid is chosen, once over plain ranges of points and once over codes that index a
// table of positions. The range tests build clusters from small helpers and compare the choice
// with hand-worked points or with the direct sums. The code tests expect a code back rather than a
// point, and go on to the census: the distinct codes in order of first appearance, with a count
// for each. Throughout, member order matters, because the earliest of equally good members wins.
Cluster repeated(Point p, int times) { return Cluster(static_cast<std::size_t>(times), p); }

// Parts are appended in the order given, so the first part's members come first and win a tie
// against later parts.
Cluster joined(std::initializer_list<Cluster> parts) {
    Cluster all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The medoid of all of `members`, by the program's name for the choice.
std::optional<Point> medoid_of(const Cluster& members) {
    return find_centroid(members.begin(), members.end());
}

struct MedoidCase {
    std::string name;
    Cluster members;
    // Compared by value, so where several members share a position it doesn't matter which copy
    // was chosen.
    Point expected;
};

TEST(MedoidOfARange, ChoosesTheEarliestMemberWithTheLeastSum) {
    // With 500 and 499 members, one at (0,0) sums to 499 * 10 = 4990 and one at (10,0) to 5000, so
    // the larger group wins. The last case swaps the sizes, so a later member with the smaller sum
    // has to beat the first one.
    const MedoidCase cases[] = {
        {"one member", {{4, 2}}, {4, 2}},
        {"two members tie, first wins", {{7, 3}, {1, 1}}, {7, 3}},
        {"middle of three", {{0, 0}, {1, 0}, {2, 0}}, {1, 0}},
        {"bit-identical sums at different positions", {{0, 0}, {2, 0}, {1, 3}}, {0, 0}},
        {"the same, other order", {{2, 0}, {0, 0}, {1, 3}}, {2, 0}},
        {"symmetric tie goes to first appearance", {{2, 0}, {0, 0}, {0, 0}, {2, 0}}, {2, 0}},
        {"all at one position", repeated({5, 1}, 40), {5, 1}},
        // Every sum is exactly 5000.0: still a member, never a made-up point.
        {"500 and 500 at distance 10",
         joined({repeated({0, 0}, 500), repeated({10, 0}, 500)}),
         {0, 0}},
        {"500 and 499 at distance 10",
         joined({repeated({0, 0}, 500), repeated({10, 0}, 499)}),
         {0, 0}},
        {"499 and 500 at distance 10",
         joined({repeated({0, 0}, 499), repeated({10, 0}, 500)}),
         {10, 0}},
    };
    for (const auto& c : cases) {
        // The expected point is wrapped in an optional, so a missing result shows as a failed
        // comparison and nothing empty is dereferenced.
        EXPECT_EQ(medoid_of(c.members), std::optional<Point>(c.expected)) << c.name;
    }
}

TEST(MedoidOfARange, EmptyRangeHasNone) {
    const Cluster none;
    EXPECT_EQ(medoid_of(none), std::nullopt);
}

TEST(MedoidOfARange, LargeSymmetricClustersAgreeWithTheDirectSums) {
    // Sums that tie in exact arithmetic and are split only by rounding.
    Cluster corners;
    // Gives 472 members. In exact arithmetic each corner's sum is 118 * (19 + 4 + sqrt(377)), but
    // the terms arrive in a different order for each corner.
    for (int i = 0; i < 118; ++i) {
        corners.insert(corners.end(), {{0, 0}, {19, 0}, {0, 4}, {19, 4}});
    }
    Cluster grid;
    // The copies go round the whole grid ten times, 1000 members in all, so equal points are
    // spread out and not adjacent.
    for (int times = 0; times < 10; ++times) {
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::int32_t x = 0; x < 20; ++x) {
                grid.push_back({x, y});
            }
        }
    }
    for (const Cluster* members : {&corners, &grid}) {
        const auto expected = direct::find_medoid(members->begin(), members->end());
        // Without this, two empty results would compare equal below and the test would pass with
        // no medoid found.
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(medoid_of(*members), expected);
    }
    // Columns 0 to 19 centre on 9.5, so x = 9 and x = 10 tie in exact arithmetic, while rows 0 to
    // 4 have the single middle 2. Either point is accepted here; the loop above holds the choice
    // to the direct one.
    const Point middle = *medoid_of(grid);
    EXPECT_TRUE(middle == (Point{9, 2}) || middle == (Point{10, 2}));
}

TEST(FindMedoid, ChoosesOnCodesAsOnARange) {
    // (0,0), (2,0), (1,0) in that order: (1,0) has the least sum.
    const std::vector<Point> positions{{0, 0}, {2, 0}, {1, 0}};
    // Code 2 sums to 1 + 1 + 0 + 1 + 1 = 4, codes 0 and 1 to 5 each. The winner appears once, so
    // being frequent is not what decides.
    const std::vector<std::uint8_t> bytes{0, 1, 2, 0, 1};
    const std::vector<std::uint32_t> words{0, 1, 2, 0, 1};
    EXPECT_EQ(find_medoid(std::span<const Point>(positions), std::span<const std::uint8_t>(bytes)),
              std::optional<std::uint8_t>{2});
    EXPECT_EQ(find_medoid(std::span<const Point>(positions), std::span<const std::uint32_t>(words)),
              std::optional<std::uint32_t>{2});
    // A tie of (0,0) and (2,0) goes to the earlier member.
    const std::vector<std::uint8_t> tied{1, 0};
    // Code 1 stands first among the members, so it wins although code 0 is the lower number.
    EXPECT_EQ(find_medoid(std::span<const Point>(positions), std::span<const std::uint8_t>(tied)),
              std::optional<std::uint8_t>{1});
    EXPECT_EQ(find_medoid(std::span<const Point>(positions), std::span<const std::uint8_t>()),
              std::nullopt);
}

TEST(FindMedoid, TakesTheCensusOfTheSameMembers) {
    const std::vector<Point> positions{{0, 0}, {2, 0}, {1, 0}, {9, 9}};
    const std::vector<std::uint8_t> members{1, 0, 2, 0, 1, 2, 2};
    const auto census =
        census_of(std::span<const Point>(positions), std::span<const std::uint8_t>(members));
    // Order of first appearance, not ascending. Code 3 has a position but no member, so it gets no
    // entry.
    EXPECT_EQ(census.codes, (std::vector<std::uint8_t>{1, 0, 2}));
    EXPECT_EQ(census.counts, (std::vector<std::size_t>{2, 2, 3}));
    EXPECT_EQ(
        find_medoid(std::span<const Point>(positions), std::span<const std::uint8_t>(members),
                    census),
        find_medoid(std::span<const Point>(positions), std::span<const std::uint8_t>(members)));
    // A census that cannot be these members' is refused, not trusted.
    Census<std::uint8_t> short_by_one = census;
    // The counts now add up to 6 for 7 members.
    --short_by_one.counts[2];
    Census<std::uint8_t> far_code = census;
    // Only four positions exist, so code 200 points past the table.
    far_code.codes[0] = 200;
    for (const auto& wrong : {short_by_one, far_code}) {
        EXPECT_THROW(find_medoid(std::span<const Point>(positions),
                                 std::span<const std::uint8_t>(members), wrong),
                     std::invalid_argument);
    }
    // Members at a position the census lacks: refused where exact sums walk
    // them (two tied candidates), else one of the census's codes.
    const std::vector<std::uint8_t> tied{1, 0, 1, 0};
    const auto tied_census =
        census_of(std::span<const Point>(positions), std::span<const std::uint8_t>(tied));
    // Four members again and a code that has a position, so neither the total nor the range gives
    // the mismatch away. Codes 0 and 1 tie at 4 in the census, which is what brings on the exact
    // sums.
    const std::vector<std::uint8_t> elsewhere{3, 3, 3, 3};
    EXPECT_THROW(find_medoid(std::span<const Point>(positions),
                             std::span<const std::uint8_t>(elsewhere), tied_census),
                 std::invalid_argument);
}

TEST(FindMedoid, TakesTheCensusOfManyByteMembersEachOnce) {
    // Byte codes are counted eight at a time: lengths about multiples of
    // eight, every member counted once and at its own code.
    const std::vector<Point> positions{{0, 0}, {2, 0}, {1, 0}, {9, 4}, {5, 3}};
    std::mt19937 gen(12);
    // One generator with a fixed seed runs on through all lengths, so the members differ between
    // lengths but repeat from run to run.
    for (const std::size_t n : {8U, 9U, 15U, 16U, 17U, 100U, 1001U}) {
        std::vector<std::uint8_t> members;
        Census<std::uint8_t> expected;
        for (std::size_t i = 0; i < n; ++i) {
            members.push_back(static_cast<std::uint8_t>(gen() % positions.size()));
            // The expected census is built one member at a time by linear search, which also fixes
            // the order of first appearance.
            const auto at = std::find(expected.codes.begin(), expected.codes.end(), members.back());
            if (at == expected.codes.end()) {
                expected.codes.push_back(members.back());
                expected.counts.push_back(1);
            } else {
                ++expected.counts[static_cast<std::size_t>(at - expected.codes.begin())];
            }
        }
        const auto census =
            census_of(std::span<const Point>(positions), std::span<const std::uint8_t>(members));
        EXPECT_EQ(census.codes, expected.codes) << n << " members";
        EXPECT_EQ(census.counts, expected.counts) << n << " members";
    }
}

TEST(FindMedoid, RejectsACodeWithoutAPosition) {
    const std::vector<Point> positions{{0, 0}, {2, 0}};
    // Code 2 is the first one past a table of two, and it comes last, after valid members.
    const std::vector<std::uint8_t> bytes{0, 1, 2};
    // Here the bad code sits between valid ones, and the wider code type is covered as well.
    const std::vector<std::uint32_t> words{0, 7, 1};
    EXPECT_THROW(
        find_medoid(std::span<const Point>(positions), std::span<const std::uint8_t>(bytes)),
        std::invalid_argument);
    EXPECT_THROW(
        find_medoid(std::span<const Point>(positions), std::span<const std::uint32_t>(words)),
        std::invalid_argument);
}

}  // namespace
}  // namespace gridmedoids
