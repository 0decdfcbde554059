// SPDX-License-Identifier: MIT
// The labels of a table's rows: each row as it was with its cluster and
// medoid mark, put in blocks as they are made, whatever the rows' lengths.
#include "gridmedoids/formats/table_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <variant>
#include <vector>

namespace gridmedoids::formats {
namespace {

TEST(Labels, EveryRowAsItWasWithItsClusterAcrossBlocks) {
    // Rows of many lengths about the short ones' copy of 16 bytes, some
    // with Windows line ends, two far longer than a block, enough of them
    // for several blocks; the last row is short and ends the text.
    std::vector<std::string> rows{"label;x;y\r\n"};
    for (int i = 0; i < 40000; ++i) {
        static constexpr std::array<std::size_t, 10> kLengths{0, 1, 5, 9, 10, 11, 12, 13, 20, 100};
        std::size_t length = kLengths[static_cast<std::size_t>(i) % kLengths.size()];
        if (i == 1234) {
            length = 3 * kBlock / 2;
        } else if (i == 30001) {
            length = kLongestRow - 16;
        }
        rows.push_back(std::string(length, static_cast<char>('a' + i % 26)) + ";" +
                       std::to_string(i % 7) + ";" + std::to_string(i / 7 % 5) +
                       (i % 3 == 0 ? "\r\n" : "\n"));
    }
    rows.emplace_back("z;6;4");
    std::string text;
    for (const std::string& row : rows) {
        text += row;
    }
    TableOptions options;
    options.keep_rows = true;
    const TablePoints input = read_table(text, options);
    ASSERT_TRUE(input.table);
    const auto& points = std::get<CodedPoints<std::uint8_t>>(input.points);
    ASSERT_EQ(points.codes.size(), rows.size() - 1);

    // Clusters by (x + y) % 3, numbered 2, 5 and 8 (the numbers of the
    // clusters that hold points need not be their places), each one's
    // centre at the position of its last member in input order.
    const auto cluster_of = [&](std::uint8_t code) {
        return (points.positions[code].x + points.positions[code].y) % 3;
    };
    CodedClusters<std::uint8_t> clusters;
    clusters.positions = points.positions;
    std::vector<ClusterCentre> medoids;
    for (std::int32_t c = 0; c < 3; ++c) {
        clusters.numbers.push_back(3 * c + 2);
        clusters.bounds.push_back(clusters.members.size());
        for (const std::uint8_t code : points.codes) {
            if (cluster_of(code) == c) {
                clusters.members.push_back(code);
            }
        }
        medoids.push_back({3 * c + 2, points.positions[clusters.members.back()]});
    }
    clusters.bounds.push_back(clusters.members.size());

    std::string expected = "label;x;y;cluster;medoid\r\n";
    std::vector<bool> marked(3, false);
    for (std::size_t i = 0; i < points.codes.size(); ++i) {
        std::string row = rows[i + 1];
        const bool crlf = row.ends_with("\r\n");
        row.resize(row.size() - (crlf ? 2 : row.ends_with('\n') ? 1 : 0));
        const std::uint8_t code = points.codes[i];
        const auto c = static_cast<std::size_t>(cluster_of(code));
        const Point at = points.positions[code];
        const bool medoid =
            !marked[c] && at.x == medoids[c].position.x && at.y == medoids[c].position.y;
        marked[c] = marked[c] || medoid;
        expected += row + ";" + std::to_string(3 * c + 2) + ";" + (medoid ? "1" : "0") +
                    (crlf ? "\r\n" : "\n");
    }
    ASSERT_EQ(marked, std::vector<bool>(3, true));

    std::string written;
    std::size_t pieces = 0;
    put_labels(input, std::span<const std::uint8_t>(points.codes), clusters, medoids,
               [&](std::string_view piece) {
                   written += piece;
                   ++pieces;
                   return true;
               });
    // Compared at their first difference: GoogleTest's line diff of two
    // texts of 40,000 lines would take gigabytes.
    const auto differ =
        std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_TRUE(written == expected)
        << "first difference at byte " << (differ.first - written.begin()) << ": written \""
        << written.substr(static_cast<std::size_t>(differ.first - written.begin()), 40)
        << "\", expected \""
        << expected.substr(static_cast<std::size_t>(differ.second - expected.begin()), 40) << "\"";
    EXPECT_GE(pieces, expected.size() / (2 * kBlock)) << "put as the rows are made";

    // A put that fails is the last asked for.
    std::size_t asked = 0;
    put_labels(input, std::span<const std::uint8_t>(points.codes), clusters, medoids,
               [&](std::string_view) {
                   ++asked;
                   return false;
               });
    EXPECT_EQ(asked, 1U);
}

}  // namespace
}  // namespace gridmedoids::formats
