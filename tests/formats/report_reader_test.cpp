// SPDX-License-Identifier: MIT
// The report reader's result must not depend on how its input is cut into
// reads: the same bytes, fed in random pieces, give what the whole text
// gives, whether it is a report or a faulty one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "emulation.hpp"
#include "gridmedoids/formats/report.hpp"
#include "point_printer.hpp"

namespace gridmedoids::formats {
namespace {

const std::string kPrompts = "Enter number of poins Enter number of clasters ";

// A report's content, or its fault, as one comparable text.
std::string outcome_of(const std::function<Report()>& read) {
    try {
        const Report report = read();
        std::string text = std::to_string(report.points) + (report.wide ? " wide\n" : "\n");
        for (const Point& p : report.positions) {
            // Appended piece by piece, as GCC 12 at -O3 warns falsely of
            // "," + a made string (-Wrestrict).
            text += std::to_string(p.x);
            text += ',';
            text += std::to_string(p.y);
            text += ' ';
        }
        for (const ReportCluster& cluster : report.clusters) {
            text += '\n';
            text += std::to_string(cluster.number);
            text += ':';
            for (const auto code : cluster.narrow.codes()) {
                text += ' ';
                text += std::to_string(code);
            }
            for (const auto code : cluster.wide.codes()) {
                text += ' ';
                text += std::to_string(code);
            }
        }
        return text;
    } catch (const FormatFault& fault) {
        return "fault at line " + std::to_string(fault.line()) + ": " + fault.what();
    }
}

// Reads `text` in pieces of random sizes, from 1 byte to `largest`.
ReadSome pieces_of(const std::string& text, std::size_t largest, std::mt19937& random) {
    return [&text, largest, &random, at = std::size_t{0}](std::span<char> room) mutable {
        std::uniform_int_distribution<std::size_t> size_of(1, largest);
        const std::size_t size = std::min({size_of(random), room.size(), text.size() - at});
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
}

// A line as the program writes it, with leading zeros now and then, which
// make it as long as one likes.
std::string line_of(std::mt19937& random, bool long_lines) {
    const auto zeros = [&](int value) {
        const std::size_t count =
            long_lines && random() % 8 == 0 ? static_cast<std::size_t>(random() % 400) : 0;
        return std::string(count, '0') + std::to_string(value);
    };
    const auto cluster = static_cast<int>(random() % 5);
    const auto x = static_cast<int>(random() % 20);
    const auto y = static_cast<int>(random() % 5);
    return zeros(cluster) + " : " + zeros(x) + " " + zeros(y) + "\n";
}

std::string random_input(std::mt19937& random) {
    std::string text = random() % 2 == 0 ? kPrompts : "";
    const bool long_lines = random() % 2 == 0;
    const std::size_t lines = random() % 3 == 0 ? random() % 40000 : random() % 300;
    for (std::size_t i = 0; i < lines; ++i) {
        text += line_of(random, long_lines);
    }
    switch (random() % 6) {
        case 0:
            text += "type any char";
            break;
        case 1:
            // A fault somewhere: a byte changed.
            if (!text.empty()) {
                text[random() % text.size()] = "x: 9\n-"[random() % 6];
            }
            break;
        case 2:
            // The last line cut short.
            text.resize(text.size() - std::min<std::size_t>(text.size(), random() % 5));
            break;
        default:
            break;
    }
    return text;
}

TEST(Reader, TheSameBytesInAnyPiecesGiveTheSameResult) {
    // Under an emulator the first 50 rounds alone: all 200 take it half a minute.
    const int rounds = testing::kUnderEmulator ? 50 : 200;
    std::mt19937 random(20);
    for (int round = 0; round < rounds; ++round) {
        const std::string text = random_input(random);
        const std::string whole = outcome_of([&] { return read_report(std::string_view(text)); });
        for (const std::size_t largest :
             {std::size_t{1} << 20U, std::size_t{4096}, std::size_t{7}}) {
            if (largest == 7 && text.size() > 100000) {
                continue;  // a byte at a time through a long input only costs time
            }
            const std::string pieces =
                outcome_of([&] { return read_report(pieces_of(text, largest, random)); });
            ASSERT_TRUE(pieces == whole)
                << "round " << round << ", pieces up to " << largest << ":\n"
                << pieces.substr(0, 300) << "\nagainst\n"
                << whole.substr(0, 300);
        }
    }
}

TEST(Reader, LinesOfAnyLengthAreAccepted) {
    // A valid line of 150 bytes, split by a pipe's read, at the start and
    // near the end of a read block, and one of a megabyte.
    for (const std::size_t zeros : {std::size_t{150}, std::size_t{1} << 20U}) {
        const std::string line = std::string(zeros, '0') + "1 : 1 2\n";
        for (const std::size_t before : {std::size_t{0}, (std::size_t{1} << 17U) - 100}) {
            std::string text;
            while (text.size() < before) {
                text += "0 : 3 4\n";
            }
            text += line;
            std::mt19937 random(static_cast<unsigned>(before));
            const std::string result =
                outcome_of([&] { return read_report(pieces_of(text, 64, random)); });
            EXPECT_TRUE(result == outcome_of([&] { return read_report(std::string_view(text)); }))
                << result.substr(0, 300);
            EXPECT_EQ(result.find("fault"), std::string::npos) << result.substr(0, 200);
        }
    }
}

TEST(Reader, ARunOfLinesWithALongPrefixIsReadLineByLine) {
    // "<cluster> : " of 21 bytes (leading zeros) is longer than the fast
    // way of a run compares.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "000000000000000001 : 1 2\n";
    }
    const Report report = read_report(std::string_view(text));
    ASSERT_EQ(report.clusters.size(), 1U);
    EXPECT_EQ(report.clusters[0].number, 1);
    EXPECT_EQ(report.points, 300U);
}

TEST(Reader, ClusterNumbersThatShareTheirFirstEightBytesAreToldApart) {
    // "100000000 : " and "100000001 : " differ only in their second word,
    // which the fast way of a run must compare too.
    std::string text;
    for (const char* prefix : {"100000000 : 1 1\n", "100000001 : 1 1\n"}) {
        for (int i = 0; i < 300; ++i) {
            text += prefix;
        }
    }
    const Report report = read_report(std::string_view(text));
    ASSERT_EQ(report.clusters.size(), 2U);
    EXPECT_EQ(report.clusters[0].number, 100000000);
    EXPECT_EQ(report.clusters[0].narrow.size(), 300U);
    EXPECT_EQ(report.clusters[1].number, 100000001);
    EXPECT_EQ(report.clusters[1].narrow.size(), 300U);
}

TEST(Reader, NumbersFromTheLeastTo32BitsToTheMost) {
    const Report report =
        read_report(std::string_view("-2147483648 : -2147483648 2147483647\n"
                                     "2147483647 : 2147483647 -2147483648\n"));
    ASSERT_EQ(report.clusters.size(), 2U);
    EXPECT_EQ(report.clusters[0].number, -2147483647 - 1);
    EXPECT_EQ(report.clusters[1].number, 2147483647);
    EXPECT_EQ(report.positions,
              (std::vector<Point>{{-2147483647 - 1, 2147483647}, {2147483647, -2147483647 - 1}}));
    for (const std::string line : {"2147483648 : 1 1", "0 : -2147483649 1", "0 : 1 2147483648"}) {
        try {
            read_report(std::string_view(line));
            ADD_FAILURE() << line << " accepted";
        } catch (const FormatFault& fault) {
            EXPECT_EQ(std::string(fault.what()),
                      "a number does not fit in 32 bits: \"" + line + "\"");
        }
    }
}

TEST(Reader, PositionsPastByteCodesWidenEveryCode) {
    // 300 positions, the first a second time after the 257th: the codes
    // widen there, and every code keeps its position.
    std::string text;
    for (int x = 0; x < 300; ++x) {
        text += "0 : " + std::to_string(x) + " 0\n";
        if (x == 257) {
            text += "0 : 0 0\n";
        }
    }
    const Report report = read_report(std::string_view(text));
    ASSERT_TRUE(report.wide);
    ASSERT_EQ(report.clusters.size(), 1U);
    const auto codes = report.clusters[0].wide.codes();
    ASSERT_EQ(codes.size(), 301U);
    EXPECT_EQ(report.positions.size(), 300U);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto x = static_cast<std::int32_t>(i <= 257 ? i : i == 258 ? 0 : i - 1);
        EXPECT_EQ(report.positions[codes[i]], (Point{x, 0})) << "line " << i + 1;
    }
}

TEST(Reader, ThePromptsAloneAreQuoted) {
    try {
        read_report(std::string_view(kPrompts));
        FAIL() << "accepted";
    } catch (const FormatFault& fault) {
        EXPECT_EQ(fault.line(), 1U);
        EXPECT_EQ(std::string(fault.what()),
                  "the input ends within a line: \"Enter number of poins Enter number of cl\"...");
    }
}

}  // namespace
}  // namespace gridmedoids::formats
