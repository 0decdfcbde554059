// SPDX-License-Identifier: MIT
#include "gridmedoids/coded_positions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids {
namespace {

// The two ends of the signed 32-bit range serve as coordinates below, where sign handling and
// overflow in keys and distances matter most.
constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();

// A set drops duplicates, so its size equals the number of positions only if no two keys collide.
// Swapped pairs such as {0, 1} and {1, 0} catch a key that ignores coordinate order. {0, -1} and
// {-1, -1} catch one where a negative y, ORed in with its sign extended, overwrites the bits of x.
TEST(PositionKey, DistinctForDistinctPositions) {
    const std::vector<Point> positions{{0, 0},        {0, 1},      {1, 0}, {-1, 0},
                                       {0, -1},       {-1, -1},    {1, 1}, {kLow, kHigh},
                                       {kHigh, kLow}, {kLow, kLow}};
    std::set<std::uint64_t> keys;
    for (const Point& p : positions) {
        keys.insert(position_key(p));
    }
    EXPECT_EQ(keys.size(), positions.size());
}

// Each position's code through CodesByPosition, numbering the new ones
// in `positions` as the readers do.
std::vector<std::uint32_t> codes_of(const std::vector<Point>& points, CodesByPosition& codes,
                                    std::vector<Point>& positions) {
    std::vector<std::uint32_t> found;
    for (const Point& p : points) {
        // The reference is used up within this iteration, because a later call may grow the table
        // and move its slots.
        std::uint32_t& slot = codes.slot(p, positions);
        if (slot == kNone) {
            // The size is read before the push, so the code is the index the point is about to
            // take in `positions`. The table needs that match, since it is handed `positions` to
            // look codes up against.
            slot = static_cast<std::uint32_t>(positions.size());
            positions.push_back(p);
        }
        found.push_back(slot);
    }
    return found;
}

TEST(CodesByPosition, EveryPositionHasOneCodeThroughEveryGrowth) {
    // Rows, columns and lattices whose keys differ only in a few bits, the
    // corners of the 32-bit range, and enough of them for the table to
    // double many times; each point twice, the second time found.
    std::vector<std::pair<const char*, std::vector<Point>>> cases;
    std::vector<Point> row;
    std::vector<Point> column;
    std::vector<Point> lattice;
    std::vector<Point> high_bits;
    for (std::int32_t i = 0; i < 40000; ++i) {
        row.push_back({i - 20000, 7});
        column.push_back({kLow, kHigh - i});
        // Both coordinates are multiples of 65536, so their low 16 bits are zero throughout; i =
        // 201 gives {65536, 65536}.
        lattice.push_back({(i % 200) * 65536, (i / 200) * 65536});
        // Shifted as unsigned, then taken as the signed values of the same bits.
        const auto high = [](std::int32_t bits) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) << 24U);
        };
        // x runs through all 256 top bytes before y moves on: i = 128 gives {kLow, 1} and i = 256
        // gives {0, 16777217}. The low 24 bits are the same in every point.
        high_bits.push_back({high(i % 256), high(i / 256) | 1});
    }
    cases.emplace_back("a row", row);
    cases.emplace_back("a column at the least x", column);
    cases.emplace_back("a lattice of step 2^16", lattice);
    cases.emplace_back("the high bits alone", high_bits);
    cases.emplace_back("the corners and the middle", std::vector<Point>{{kLow, kLow},
                                                                        {kLow, kHigh},
                                                                        {kHigh, kLow},
                                                                        {kHigh, kHigh},
                                                                        {0, 0},
                                                                        {-1, -1},
                                                                        {0, -1},
                                                                        {-1, 0}});
    for (const auto& [name, points] : cases) {
        std::vector<Point> twice = points;
        // Appending the points in reverse puts points[i] at twice.size() - 1 - i as well. With the
        // 8 corner points, point 0 sits at 0 and 15, and point 7 at 7 and 8.
        twice.insert(twice.end(), points.rbegin(), points.rend());
        // A fresh table and list for each case make the codes start again from 0.
        CodesByPosition codes;
        std::vector<Point> positions;
        const std::vector<std::uint32_t> found = codes_of(twice, codes, positions);
        ASSERT_EQ(positions, points) << name << ": every point is a new position, in order";
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The points of a case are distinct, so codes given in order of first appearance equal
            // the indices.
            ASSERT_EQ(found[i], i) << name;
            ASSERT_EQ(found[twice.size() - 1 - i], i) << name << ": found again";
        }
    }
}

TEST(CodesByPosition, PointsAtOnePositionShareItsCodeAndAClearedTableHoldsNone) {
    const std::vector<Point> points{{3, 4}, {4, 3}, {3, 4}, {3, -4}, {4, 3}, {-3, 4}, {3, 4}};
    CodesByPosition codes;
    std::vector<Point> positions;
    // {3, 4} takes 0 and {4, 3} takes 1; {3, 4} is then found again, {3, -4} takes 2 and {-3, 4}
    // takes 3. Swapped or negated coordinates make a different position.
    EXPECT_EQ(codes_of(points, codes, positions),
              (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 3, 0}));
    EXPECT_EQ(positions, (std::vector<Point>{{3, 4}, {4, 3}, {3, -4}, {-3, 4}}));

    // Cleared, it holds nothing; given the codes again, it finds them.
    codes.clear();
    // `positions` outlives the clear, so each old code still names its point and can be written
    // back into the empty slot.
    for (std::uint32_t code = 0; code < positions.size(); ++code) {
        std::uint32_t& slot = codes.slot(positions[code], positions);
        EXPECT_EQ(slot, kNone) << code;
        slot = code;
    }
    EXPECT_EQ(codes_of(points, codes, positions),
              (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 3, 0}));
    // Still four positions: the second pass found every point and numbered none anew.
    EXPECT_EQ(positions.size(), 4U);
}

struct TableCase {
    const char* name;
    std::vector<Point> positions;
    // The largest number of positions for which the table is built; above it, distances are worked
    // out on request.
    std::size_t most_tabled;
    bool tabled;
};

TEST(DistanceTable, EveryDistanceIsDistanceTosTabledOrNot) {
    const std::vector<Point> grid_corner{{0, 0}, {19, 4}, {3, 4}, {7, 0}, {0, 4}};
    // Coordinates here differ by up to 4294967295, more than a signed 32-bit difference can hold.
    const std::vector<Point> far_apart{{kLow, kLow}, {kHigh, kHigh}, {0, 0}, {kLow, kHigh}};
    const TableCase cases[] = {
        {"grid positions, the engine's limit", grid_corner, DistanceTable::kTabledPositions, true},
        {"grid positions, no table", grid_corner, 4, false},
        {"positions far apart, tabled", far_apart, DistanceTable::kTabledPositions, true},
        {"positions far apart, no table", far_apart, 0, false},
    };
    for (const TableCase& c : cases) {
        const DistanceTable distances(c.positions, c.most_tabled);
        EXPECT_EQ(distances.table.empty(), !c.tabled) << c.name;
        // All ordered pairs are tried, including a position with itself, so both directions and
        // the zero distances must agree with distance_to.
        for (std::uint32_t from = 0; from < c.positions.size(); ++from) {
            for (std::uint32_t to = 0; to < c.positions.size(); ++to) {
                EXPECT_EQ(distances(from, to),
                          distance_to(c.positions[from], c.positions[to].x, c.positions[to].y))
                    << c.name << ": " << from << " to " << to;
            }
        }
    }
}

TEST(DistanceTable, TheEngineTablesUpToItsLimit) {
    std::vector<Point> positions;
    positions.reserve(DistanceTable::kTabledPositions + 1);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(DistanceTable::kTabledPositions); ++i) {
        positions.push_back({i, -i});
    }
    // Exactly at the default limit the table is still built, so the limit is inclusive; one more
    // position leaves it empty.
    EXPECT_FALSE(DistanceTable(positions).table.empty());
    positions.push_back({kHigh, kHigh});
    EXPECT_TRUE(DistanceTable(positions).table.empty());
    // An explicit limit replaces the default, and the same positions get their table again.
    EXPECT_FALSE(DistanceTable(positions, positions.size()).table.empty());
}

TEST(TakeCensus, FirstAppearanceOrderAndCountsAndTheSlotsLeftEmpty) {
    // One slot per possible code, here 0 to 4. All must be kNone between calls, which is what lets
    // successive censuses share the vector.
    std::vector<std::uint32_t> slot(5, kNone);
    Census<std::uint32_t> census;
    const std::vector<std::uint8_t> first{4, 0, 4, 4, 2, 0};
    take_census(
        first.begin(), first.end(), [](std::uint8_t code) { return code; }, std::span(slot),
        census);
    // Codes stand in order of first appearance, not sorted, and counts run parallel to them: 4
    // occurs three times, 0 twice and 2 once.
    EXPECT_EQ(census.codes, (std::vector<std::uint32_t>{4, 0, 2}));
    EXPECT_EQ(census.counts, (std::vector<std::size_t>{3, 2, 1}));
    EXPECT_EQ(slot, std::vector<std::uint32_t>(5, kNone));

    // The same table and census serve the next cluster, and nothing of the
    // first stays.
    const std::vector<std::uint32_t> second{1, 1, 3};
    take_census(
        second.begin(), second.end(), [](std::uint32_t code) { return code; }, std::span(slot),
        census);
    // The earlier codes 4, 0 and 2 are gone, so a call replaces the census's contents instead of
    // adding to them.
    EXPECT_EQ(census.codes, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(census.counts, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(slot, std::vector<std::uint32_t>(5, kNone));

    // Byte members counted in byte codes.
    Census<std::uint8_t> narrow;
    take_census(
        first.begin(), first.end(), [](std::uint8_t code) { return code; }, std::span(slot),
        narrow);
    EXPECT_EQ(narrow.codes, (std::vector<std::uint8_t>{4, 0, 2}));
    EXPECT_EQ(narrow.counts, (std::vector<std::size_t>{3, 2, 1}));
    EXPECT_EQ(slot, std::vector<std::uint32_t>(5, kNone));
}

}  // namespace
}  // namespace gridmedoids
