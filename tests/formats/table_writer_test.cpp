// SPDX-License-Identifier: MIT
// The labels of a table's rows: each row as it was with its cluster and
// medoid mark, put in blocks as they are made, whatever the rows' lengths.
#include "gridmedoids/formats/table_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "gridmedoids/formats/report_text.hpp"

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

TEST(Labels, APositionHeldOnlyByTheLastMemberOfALongClusterHasThatCluster) {
    // Cluster 3 holds one point at (3, 3); cluster 4 20,000 at (1, 1), then
    // one at (2, 2): a position's cluster may show only far down the
    // members, (2, 2) only in cluster 4's last.
    std::string text = "x,y\n";
    for (int i = 0; i < 20000; ++i) {
        text += "1,1\n";
    }
    text += "3,3\n2,2\n";
    TableOptions options;
    options.keep_rows = true;
    const TablePoints input = read_table(text, options);
    const auto& points = std::get<CodedPoints<std::uint8_t>>(input.points);
    ASSERT_EQ(points.positions, (std::vector<Point>{{1, 1}, {3, 3}, {2, 2}}));
    CodedClusters<std::uint8_t> clusters;
    clusters.positions = points.positions;
    clusters.numbers = {3, 4};
    clusters.members.push_back(1);
    clusters.members.insert(clusters.members.end(), 20000, 0);
    clusters.members.push_back(2);
    clusters.bounds = {0, 1, 20002};
    std::string written;
    put_labels(input, std::span<const std::uint8_t>(points.codes), clusters, {},
               [&](std::string_view piece) {
                   written += piece;
                   return true;
               });
    std::string expected = "x,y,cluster,medoid\n";
    for (int i = 0; i < 20000; ++i) {
        expected += "1,1,4,0\n";
    }
    expected += "3,3,3,0\n2,2,4,0\n";
    EXPECT_TRUE(written == expected) << written.substr(written.size() - 30);
}

// Hands out `text` in pieces of random sizes, as reads from a file may
// come.
ReadSome pieces_of(const std::string& text, unsigned seed) {
    return [&text, at = std::size_t{0}, gen = std::mt19937(seed)](std::span<char> room) mutable {
        const std::size_t size = std::min({room.size(), text.size() - at,
                                           std::uniform_int_distribution<std::size_t>(1, 40)(gen)});
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
}

// Hands out `text` as a file's reads come: as much as there is room for.
ReadSome all_of(const std::string& text) {
    return [&text, at = std::size_t{0}](std::span<char> room) mutable {
        const std::size_t size = std::min(room.size(), text.size() - at);
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
}

// Each of a table's points its own cluster, numbered from 0, its medoid
// there.
struct OwnClusters {
    CodedClusters<std::uint8_t> clusters;
    std::vector<ClusterCentre> medoids;
};

OwnClusters own_clusters(const CodedPoints<std::uint8_t>& points) {
    OwnClusters own;
    own.clusters.positions = points.positions;
    for (std::size_t code = 0; code < points.positions.size(); ++code) {
        own.clusters.numbers.push_back(static_cast<std::int32_t>(code));
        own.clusters.bounds.push_back(code);
        own.clusters.members.push_back(static_cast<std::uint8_t>(code));
        own.medoids.push_back({static_cast<std::int32_t>(code), points.positions[code]});
    }
    own.clusters.bounds.push_back(points.positions.size());
    return own;
}

std::string labels_of(const TablePoints& input, const ReadSome* reread) {
    const auto& points = std::get<CodedPoints<std::uint8_t>>(input.points);
    const OwnClusters own = own_clusters(points);
    std::string written;
    put_labels(
        input, std::span<const std::uint8_t>(points.codes), own.clusters, own.medoids,
        [&](std::string_view piece) {
            written += piece;
            return true;
        },
        reread);
    return written;
}

TEST(Labels, RowsReadAgainAreThoseKept) {
    // Lines that reading skips, and that must be skipped again, about
    // rows short and long: blank ones, comments, a byte-order mark, the
    // transcript's prompts, a last line without its end.
    const std::string long_row = std::string(3 * kBlock / 2, 'n') + ",7,7\r\n";
    const std::vector<std::string> texts{
        "\xef\xbb\xbfname,x,y\r\na,1,2\r\n\r\n# note\n  \n\t\nb,3,4\n" + long_row + "c,1,2",
        "1;2\n\n3;4\n#5;6\n \t# indented\n7;8\r\n",
        std::string(kPointsPrompt) + std::string(kClustersPrompt) + "1\t2\t9\n3\t4\t9\n" +
            std::string(kClosingPrompt),
        "name x y\n# blanks between fields\na 1 2\n\r\n b 3 4\n" +
            std::string(3 * kBlock / 2, 'n') + " 5 6\n",
        // Skipped lines amid many short rows, and rows that start with a
        // blank.
        [] {
            std::string many = "x,y\n";
            for (int i = 0; i < 40; ++i) {
                many += "1,2\n\r\n3,4\r\n \n#c\n\t5,6\n\n  7,8\n";
            }
            return many;
        }(),
    };
    for (const std::string& text : texts) {
        TableOptions kept;
        kept.keep_rows = true;
        const TablePoints first = read_table(text, kept);
        ASSERT_TRUE(first.table) << text.substr(0, 40);
        const std::string expected = labels_of(first, nullptr);
        const TablePoints unkept = read_table(text, TableOptions{});
        EXPECT_EQ(unkept.rows.size(), 0U);
        for (unsigned seed = 0; seed < 3; ++seed) {
            const ReadSome again = pieces_of(text, seed);
            EXPECT_TRUE(labels_of(unkept, &again) == expected)
                << text.substr(0, 40) << " in pieces of seed " << seed;
        }
        // And as a file's reads come, as much as there is room for, where
        // the rows go many at a time.
        const ReadSome whole = all_of(text);
        EXPECT_TRUE(labels_of(unkept, &whole) == expected) << text.substr(0, 40) << " at once";
    }
}

TEST(Labels, RowsReadAgainThatAreNotThoseReadAreRefused) {
    const std::string text = "x,y\n1,2\n\n3,4\n";
    const TablePoints input = read_table(text, TableOptions{});
    const std::vector<std::pair<std::string, std::string>> changed{
        {"x,y\n1,2\n3,4\n5,6\n", "it holds more rows"},
        {"x,y\n1,2\n#3,4\n", "it holds fewer rows"},
        {"x,y\n1,2\n", "it holds fewer rows"},
        {"", "its header is gone"},
        {"\n# x,y\n", "its header is gone"},
    };
    for (const auto& [again, why] : changed) {
        const ReadSome reread = pieces_of(again, 1);
        try {
            labels_of(input, &reread);
            ADD_FAILURE() << "not refused: " << again;
        } catch (const InputChanged& refused) {
            EXPECT_EQ(refused.what(), why) << again;
        }
    }
}

TEST(Labels, RowsEndAtTheirLineEndsWhateverBytesStandBefore) {
    // A row's end is found among many bytes at once: the bytes about a
    // line end, before it and after it (high bytes of UTF-8 and others, a
    // vertical tab, a line end's neighbours in value), must neither hide
    // it nor pass for one. The rows are short, so that two taken for one
    // would still be copied as a short row.
    const std::vector<std::string> bytes{"\xa9", "\xff", "\x80", "\x8a", "\x0b", "\x09", "\x0c"};
    for (const bool before : {true, false}) {
        const std::string header = before ? "x;y;more" : "more;x;y";
        std::string text = header + "\n";
        std::string expected = header + ";cluster;medoid\n";
        for (std::size_t i = 0; i < 300; ++i) {
            const std::string point = std::to_string(i % 4) + ";" + std::to_string(i % 3);
            const std::string& other = bytes[i % bytes.size()];
            const std::string row = before ? point + ";" + other : other + ";" + point;
            text += row + "\n";
            expected += row + (i == 0 ? ";0;1\n" : ";0;0\n");
        }
        TableOptions options;
        options.keep_rows = true;
        const TablePoints input = read_table(text, options);
        ASSERT_TRUE(input.table) << header;
        const auto& points = std::get<CodedPoints<std::uint8_t>>(input.points);
        ASSERT_EQ(points.codes.size(), 300U) << header;
        // All in one cluster, numbered 0, whose medoid is the first row's
        // point.
        CodedClusters<std::uint8_t> clusters;
        clusters.positions = points.positions;
        clusters.numbers = {0};
        clusters.bounds = {0, points.positions.size()};
        for (std::size_t code = 0; code < points.positions.size(); ++code) {
            clusters.members.push_back(static_cast<std::uint8_t>(code));
        }
        const std::vector<ClusterCentre> medoids{{0, points.positions[points.codes[0]]}};
        for (const bool reread : {false, true}) {
            const TablePoints unkept = read_table(text, TableOptions{});
            const ReadSome again = all_of(text);
            std::string written;
            put_labels(
                reread ? unkept : input, std::span<const std::uint8_t>(points.codes), clusters,
                medoids,
                [&](std::string_view piece) {
                    written += piece;
                    return true;
                },
                reread ? &again : nullptr);
            EXPECT_TRUE(written == expected) << header << (reread ? ", read again" : ", kept");
        }
    }
}

}  // namespace
}  // namespace gridmedoids::formats
