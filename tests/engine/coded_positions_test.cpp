// SPDX-License-Identifier: MIT
#include "gridmedoids/coded_positions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids {
namespace {

constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();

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

struct TableCase {
    const char* name;
    std::vector<Point> positions;
    std::size_t most_tabled;
    bool tabled;
};

TEST(DistanceTable, EveryDistanceIsDistanceTosTabledOrNot) {
    const std::vector<Point> grid_corner{{0, 0}, {19, 4}, {3, 4}, {7, 0}, {0, 4}};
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
    EXPECT_FALSE(DistanceTable(positions).table.empty());
    positions.push_back({kHigh, kHigh});
    EXPECT_TRUE(DistanceTable(positions).table.empty());
    EXPECT_FALSE(DistanceTable(positions, positions.size()).table.empty());
}

TEST(Census, FirstAppearanceOrderAndCountsAndTheSlotsLeftEmpty) {
    Census census(5);
    const std::vector<std::uint8_t> first{4, 0, 4, 4, 2, 0};
    take_census(
        first.begin(), first.end(), [](std::uint8_t code) { return code; }, census);
    EXPECT_EQ(census.codes, (std::vector<std::uint32_t>{4, 0, 2}));
    EXPECT_EQ(census.counts, (std::vector<std::size_t>{3, 2, 1}));
    EXPECT_EQ(census.slot, std::vector<std::uint32_t>(5, kNone));

    // The same census serves the next cluster, and nothing of the first stays.
    const std::vector<std::uint32_t> second{1, 1, 3};
    take_census(
        second.begin(), second.end(), [](std::uint32_t code) { return code; }, census);
    EXPECT_EQ(census.codes, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(census.counts, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(census.slot, std::vector<std::uint32_t>(5, kNone));
}

}  // namespace
}  // namespace gridmedoids
