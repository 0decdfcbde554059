// SPDX-License-Identifier: MIT
// The report reader's result must not depend on how its input is cut into
// reads: the same bytes, fed in random pieces, give what the whole text
// gives, whether it is a report or a faulty one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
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

// Codes past a few megabytes move to blocks of their own as they grow,
// then from block to block: every code stays, through a move and a clear.
template <class Code>
void check_large_buffer(std::size_t count) {
    const auto code_at = [](std::size_t i) { return static_cast<Code>(i * 2654435761U); };
    CodeBuffer<Code> grown;
    for (std::size_t i = 0; i < count; ++i) {
        grown.push_back(code_at(i));
    }
    CodeBuffer<Code> buffer(std::move(grown));
    ASSERT_EQ(buffer.size(), count);
    const auto codes = buffer.codes();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        wrong += codes[i] != code_at(i) ? 1U : 0U;
    }
    EXPECT_EQ(wrong, 0U);
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0U);
    const std::array<Code, 3> again{1, 2, 3};
    buffer.append(again);
    EXPECT_TRUE(
        std::equal(again.begin(), again.end(), buffer.codes().begin(), buffer.codes().end()));
}

TEST(Reader, LargeCodeBuffersKeepEveryCode) {
    // Past 16 MiB either way: small block, first block of its own, a move.
    check_large_buffer<std::uint8_t>((std::size_t{17} << 20U) + 5);
    check_large_buffer<std::uint32_t>((std::size_t{5} << 20U) + 3);
}

// A report read the direct way, line by line, for reports without a fault:
// positions coded by first appearance, clusters by first appearance, as
// outcome_of shows a read report.
std::string directly(const std::string& text) {
    std::vector<Point> positions;
    std::vector<std::pair<std::int32_t, std::vector<std::size_t>>> clusters;
    std::size_t points = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(" : ");
        const std::size_t blank = line.find(' ', colon + 3);
        const auto cluster = static_cast<std::int32_t>(std::stoll(line.substr(0, colon)));
        const Point p{static_cast<std::int32_t>(std::stoll(line.substr(colon + 3, blank))),
                      static_cast<std::int32_t>(std::stoll(line.substr(blank + 1)))};
        const auto known = std::find(positions.begin(), positions.end(), p);
        const auto code = static_cast<std::size_t>(known - positions.begin());
        if (known == positions.end()) {
            positions.push_back(p);
        }
        auto held = std::find_if(clusters.begin(), clusters.end(),
                                 [&](const auto& c) { return c.first == cluster; });
        if (held == clusters.end()) {
            held = clusters.insert(clusters.end(), {cluster, {}});
        }
        held->second.push_back(code);
        ++points;
    }
    std::string shown = std::to_string(points) + (positions.size() > 256 ? " wide\n" : "\n");
    for (const Point& p : positions) {
        shown += std::to_string(p.x);
        shown += ',';
        shown += std::to_string(p.y);
        shown += ' ';
    }
    for (const auto& [cluster, codes] : clusters) {
        shown += '\n';
        shown += std::to_string(cluster);
        shown += ':';
        for (const std::size_t code : codes) {
            shown += ' ';
            shown += std::to_string(code);
        }
    }
    return shown;
}

// A report of points anywhere: runs of one cluster, their points near the
// first (either side of 512 away from it too), on the grid, negative,
// anywhere in 32 bits, with a leading zero now and then; sometimes few
// positions (byte codes), sometimes many.
std::string far_report(std::mt19937& random) {
    const bool many = random() % 2 == 0;
    const auto centre = static_cast<std::int32_t>(random() % 2000) - 1000;
    const auto coordinate = [&]() -> std::int32_t {
        switch (random() % 8) {
            case 0:
                return static_cast<std::int32_t>(random() % 20);
            case 1:
                return centre + static_cast<std::int32_t>(random() % 7) - 515 +
                       (random() % 2 == 0 ? 0 : 1024);
            case 2:
                return static_cast<std::int32_t>(random());  // 32 bits, up to ten digits
            case 3:
                return -static_cast<std::int32_t>(random() % 1000000000);
            default:
                return centre + static_cast<std::int32_t>(random() % (many ? 200 : 10)) -
                       (many ? 100 : 5);
        }
    };
    std::string text;
    const std::size_t lines = random() % 3000;
    std::int32_t cluster = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        if (random() % 40 == 0) {
            cluster = static_cast<std::int32_t>(random() % 6) - 1;
        }
        const std::int32_t x = coordinate();
        const std::int32_t y =
            random() % 3 == 0 ? static_cast<std::int32_t>(random() % 5) : coordinate();
        const auto zeros = [&](std::int32_t value) {
            return (value >= 0 && random() % 50 == 0 ? "00" : "") + std::to_string(value);
        };
        text += zeros(cluster) + " : " + zeros(x) + " " + zeros(y) + "\n";
    }
    return text;
}

TEST(Reader, PointsAnywhereAreReadAsTheDirectWayReadsThem) {
    std::mt19937 random(29);
    for (int round = 0; round < 150; ++round) {
        const std::string text = far_report(random);
        const std::string expected = directly(text);
        const std::string whole = outcome_of([&] { return read_report(std::string_view(text)); });
        ASSERT_TRUE(whole == expected) << "round " << round << ":\n"
                                       << whole.substr(0, 300) << "\nagainst\n"
                                       << expected.substr(0, 300);
        const std::string pieces =
            outcome_of([&] { return read_report(pieces_of(text, 300, random)); });
        ASSERT_TRUE(pieces == expected) << "round " << round << ", in pieces:\n"
                                        << pieces.substr(0, 300);
    }
}

TEST(Reader, PositionsOnEitherSideOfTheEdgesNearTheFirstKeepTheirOwnCodes) {
    // Positions near the first one off the grid, (1000, -1000), are coded
    // in a square of 1024 around it, from 488 to 1511 and from -1512 to
    // -489; those past it otherwise. Every pair of coordinates either side
    // of those edges, in one run and then again, each must keep its code.
    std::string text = "7 : 1000 -1000\n";
    const std::int32_t xs[] = {486, 487, 488, 489, 1510, 1511, 1512, 1513};
    const std::int32_t ys[] = {-1514, -1513, -1512, -1511, -490, -489, -488, -487};
    for (int again = 0; again < 2; ++again) {
        for (const std::int32_t x : xs) {
            for (const std::int32_t y : ys) {
                text += "7 : " + std::to_string(x) + " " + std::to_string(y) + "\n";
            }
        }
    }
    EXPECT_EQ(outcome_of([&] { return read_report(std::string_view(text)); }), directly(text));
}

TEST(Reader, ShortNumbersInAWideRunAreReadAsTheDirectWayReadsThem) {
    // A run of 300 positions near its first, (480, 480), past byte codes;
    // then each case in the run, twice (the second time its text has been
    // seen), and a run of a cluster whose prefix shares the first eight
    // bytes, or none. The cases lie about the eight bytes read at once: one
    // to five digits, leading zeros, signs, inside the square and out.
    std::vector<std::string> cases = {"7 3",      "12 34",       "123 456", "1234 567", "9999 9999",
                                      "10000 1",  "1 10000",     "0 0",     "0000 0",   "00000 1",
                                      "007 0012", "-5 12",       "12 -5",   "-0 0",     "1 999",
                                      "999 1",    "12345 12345", "500 500"};
    // And about the 64 bytes whose line ends are found at once: a line longer.
    cases.push_back(std::string(70, '0') + "481 480");
    const std::pair<std::string, std::string> prefixes[] = {
        {"3 : ", "4 : "}, {"-123456 : ", "-123457 : "}, {"123456789 : ", "123456780 : "}};
    for (const auto& [prefix, sibling] : prefixes) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text +=
                prefix + std::to_string(480 + i % 40) + " " + std::to_string(480 + i / 40) + "\n";
        }
        for (int again = 0; again < 2; ++again) {
            for (const std::string& body : cases) {
                text += prefix + body + "\n" + prefix + "481 480\n";
            }
        }
        // Past the last 128 bytes, which are read line by line.
        for (int i = 0; i < 20; ++i) {
            text += sibling + "481 480\n";
        }
        const std::string expected = directly(text);
        EXPECT_EQ(outcome_of([&] { return read_report(std::string_view(text)); }), expected)
            << prefix;
        std::mt19937 random(7);
        EXPECT_EQ(outcome_of([&] { return read_report(pieces_of(text, 300, random)); }), expected)
            << prefix;
    }
}

TEST(Reader, ManyTextsInAWideRunKeepTheirPositions) {
    // 90000 positions near the first, more than the table of seen texts
    // holds, twice, the second time backwards: texts that share a slot in
    // it must be told apart.
    std::vector<Point> points;
    for (std::int32_t x = 0; x < 300; ++x) {
        for (std::int32_t y = 5; y < 305; ++y) {
            points.push_back({x, y});
        }
    }
    points.insert(points.end(), points.rbegin(), points.rend());
    std::string text = "0 : 150 150\n";
    for (const Point& p : points) {
        text += "0 : " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    const Report report = read_report(std::string_view(text));
    ASSERT_TRUE(report.wide);
    ASSERT_EQ(report.clusters.size(), 1U);
    const auto codes = report.clusters[0].wide.codes();
    ASSERT_EQ(codes.size(), points.size() + 1);
    EXPECT_EQ(report.positions.size(), 90000U);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        wrong += report.positions[codes[i + 1]] == points[i] ? 0U : 1U;
    }
    EXPECT_EQ(wrong, 0U);
}

// The read of `text` must end on its line `number`, which reads `line`,
// with `fault` and the line quoted.
void expect_fault_on(const std::string& text, std::size_t number, const std::string& line,
                     const std::string& fault) {
    try {
        read_report(std::string_view(text));
        ADD_FAILURE() << line << " accepted";
    } catch (const FormatFault& caught) {
        EXPECT_EQ(caught.line(), number) << line;
        std::string shown = line;
        if (shown.back() == '\r') {
            shown.replace(shown.size() - 1, 1, "\\x0d");
        }
        EXPECT_EQ(std::string(caught.what()), fault + "\"" + shown + "\"") << line;
    }
}

TEST(Reader, AFaultAmidAWideRunIsFoundOnItsLine) {
    // As below, past byte codes, each faulty line's good start seen before,
    // and far enough from the end to be read with the lines around it.
    const std::string not_a_line = "expected \"<cluster> : <x> <y>\", found ";
    for (const std::string line :
         {"3 : 40 41x", "3 : 40  41", "3 : 40 41\r", "3 : 40 41 ", "3 : 4x 41", "3 : -40 41x"}) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += "3 : " + std::to_string(30 + i % 20) + " " + std::to_string(30 + i / 20) + "\n";
        }
        text += "3 : 40 41\n3 : 40 41\n" + line + "\n";
        for (int i = 0; i < 300; ++i) {
            text += "3 : 40 41\n";
        }
        expect_fault_on(text, 303, line, not_a_line);
    }
}

TEST(Reader, AFaultAmidLinesOffTheGridIsFoundOnItsLine) {
    // Each faulty line after 300 good ones of its cluster, off the grid,
    // then more of them: the fault is the one a line alone would have.
    const std::string not_a_line = "expected \"<cluster> : <x> <y>\", found ";
    const std::string too_large = "a number does not fit in 32 bits: ";
    // Pairs, not a struct: cppcheck reads a structured binding's fields as unused.
    const std::pair<std::string, std::string> cases[] = {
        {"3 : 40 41x", not_a_line},        {"3 : 40  41", not_a_line},
        {"3 : 40 -", not_a_line},          {"3 : - 41", not_a_line},
        {"3 : 40 41\r", not_a_line},       {"3 : 40 41 ", not_a_line},
        {"3 : 2147483648 41", too_large},  {"3 : 40 -2147483649", too_large},
        {"3 : 40 99999999999", too_large},
    };
    for (const auto& [line, fault] : cases) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += "3 : " + std::to_string(30 + i % 17) + " " + std::to_string(-i % 13) + "\n";
        }
        text += line + "\n";
        for (int i = 0; i < 300; ++i) {
            text += "3 : 30 30\n";
        }
        expect_fault_on(text, 301, line, fault);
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
