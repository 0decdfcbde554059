// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/grid.hpp"
#include "report_text.hpp"

namespace gridmedoids::formats {
namespace {

// Clusters numbered with 1 to 10 digits, each of `size` members at
// positions in an order of its own.
CodedClusters<std::uint8_t> clusters_of(std::vector<Point> positions, std::size_t size) {
    CodedClusters<std::uint8_t> clusters;
    clusters.positions = std::move(positions);
    clusters.bounds.push_back(0);
    const std::int32_t numbers[] = {7,      73,      733,      7333,      73333,
                                    733333, 7333333, 73333333, 733333333, 2147483647};
    for (const std::int32_t number : numbers) {
        clusters.numbers.push_back(number);
        for (std::size_t m = 0; m < size; ++m) {
            clusters.members.push_back(static_cast<std::uint8_t>(
                (m * 37U + static_cast<unsigned>(number)) % clusters.positions.size()));
        }
        clusters.bounds.push_back(clusters.members.size());
    }
    return clusters;
}

TEST(WriteReport, EqualsPlainFormattingForEveryNumberWidthAndPosition) {
    // Lines are formatted one by one in reports of fewer than four lines
    // per position; else put together from a table of the positions' texts
    // in clusters of fewer than four members per position, copied from a
    // table of whole lines in larger ones, whose width follows the longest
    // line: the grid's alone, and with a position whose text is the longest
    // there is.
    RandValues none = rand_itself();
    const std::vector<Point> grid = grid::draw_grid_points(0, none).positions;
    std::vector<Point> far = grid;
    far.push_back({-2147483647 - 1, -2147483647 - 1});
    for (const auto& positions : {grid, far}) {
        for (const std::size_t size :
             {std::size_t{1}, positions.size() / 4 - 1, positions.size() - 1, positions.size(),
              3 * positions.size() + 1, 4 * positions.size() - 1, 4 * positions.size()}) {
            const auto clusters = clusters_of(positions, size);
            std::ostringstream out;
            write_report(out, clusters);
            EXPECT_EQ(out.str(), testing::coded_report_of(clusters))
                << positions.size() << " positions, clusters of " << size;
        }
    }
}

TEST(WriteReport, DistinctPositionsOfOnesOwnAreFormattedLineByLine) {
    // Each position once, many more than bytes code, the longest texts and
    // the least among them, in clusters of every width of number.
    CodedClusters<std::uint32_t> clusters;
    clusters.bounds.push_back(0);
    const std::int32_t numbers[] = {0, 9, 10, 2147483647};
    for (std::int32_t i = 0; i < 1000; ++i) {
        clusters.positions.push_back(
            {i % 2 == 0 ? -2147483647 - 1 + i : 2147483647 - i, -i * 4099});
    }
    std::uint32_t code = 0;
    for (const std::int32_t number : numbers) {
        clusters.numbers.push_back(number);
        for (std::size_t m = 0; m < 250; ++m) {
            clusters.members.push_back((code++ * 7U) % 1000U);
        }
        clusters.bounds.push_back(clusters.members.size());
    }
    std::ostringstream out;
    write_report(out, clusters);
    EXPECT_EQ(out.str(), testing::coded_report_of(clusters));
}

TEST(WriteReport, GoesOutInBlocksThatTellTheLinesWritten) {
    RandValues none = rand_itself();
    const auto clusters = clusters_of(grid::draw_grid_points(0, none).positions, 30011);
    std::vector<std::uint64_t> told;
    std::ostringstream out;
    write_report(out, clusters, [&](std::uint64_t lines) { told.push_back(lines); });
    EXPECT_EQ(out.str(), testing::coded_report_of(clusters));
    ASSERT_GT(told.size(), 2U) << "a report of several blocks";
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), clusters.members.size());
}

}  // namespace
}  // namespace gridmedoids::formats
