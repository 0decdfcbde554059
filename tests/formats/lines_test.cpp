// SPDX-License-Identifier: MIT
// Every reader takes its input in whole lines, whatever the reads: a line
// with no end that can no longer be one of the format is refused once that
// is known, long before memory runs out, and one that may still be valid
// is read on to its end.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "gridmedoids/formats/passes.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/table_reader.hpp"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own heap, which mallinfo2 does not see; g++ ships no
// header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace gridmedoids::formats {
namespace {

// An input that repeats `pattern` without end, after `start`, in reads of
// 8 bytes, counting the bytes it gives.
ReadSome endless(const std::string& start, const std::string& pattern, std::size_t& given) {
    return [start, pattern, &given](std::span<char> room) {
        room = room.first(std::min<std::size_t>(room.size(), 8));
        for (char& c : room) {
            c = given < start.size() ? start[given]
                                     : pattern[(given - start.size()) % pattern.size()];
            ++given;
        }
        return room.size();
    };
}

using Reader = std::function<void(const ReadSome&)>;

const Reader kReport = [](const ReadSome& in) { static_cast<void>(read_report(in)); };
const Reader kPoints = [](const ReadSome& in) { static_cast<void>(read_table(in, {})); };
const Reader kPasses = [](const ReadSome& in) { static_cast<void>(read_passes(in)); };

TEST(Lines, AnEndlessLineThatCannotBeValidIsRefusedWithinAMegabyte) {
    struct Case {
        const char* reader;
        Reader read;
        std::string start;
        std::string pattern;
        std::string fault;
    };
    const std::string nul(1, '\0');
    const std::string nuls =
        R"("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"...)";
    const std::string too_long =
        "expected a line of text of at most " + std::to_string(kLongestRow) + " bytes, found ";
    std::string tabs;
    for (int i = 0; i < 30; ++i) {
        tabs += "\\x09";
    }
    const std::vector<Case> cases = {
        {"report", kReport, "", nul, "1: expected \"<cluster> : <x> <y>\", found " + nuls},
        {"report", kReport, "0 : 1 1\n1 : 99999999999", "9",
         "2: a number does not fit in 32 bits: \"1 : 999999999999999999999999999999999999\"..."},
        {"report", kReport, "0 : 1 1\n", "0 : 1 1 ",
         "2: expected \"<cluster> : <x> <y>\", found \"0 : 1 1 0 : 1 1 0 : 1 1 0 : 1 1 0 : 1 1 "
         "\"..."},
        // A person's points are read as a table's rows, which may be long:
        // refused once longer than a row may be.
        {"points", kPoints, "", nul, "1: " + too_long + nuls},
        {"points", kPoints, "1 2\n3 4 5", " ",
         "2: " + too_long + "\"3 4 5                                   \"..."},
        {"points", kPoints, "7 : 1 2 3 ", "\t", "1: " + too_long + "\"7 : 1 2 3 " + tabs + "\"..."},
        {"points", kPoints, "99999999999 : ", "1",
         "1: " + too_long + "\"99999999999 : 11111111111111111111111111\"..."},
        {"passes", kPasses, "", nul, "1: expected a JSON object, found " + nuls},
        // Refused once it is longer than its excerpt: the "..." tells so.
        {"passes", kPasses, "", ",",
         "1: expected a JSON object, found \"" + std::string(40, ',') + "\"..."},
        {"passes", kPasses, "{\"pass\": 0} ", "x",
         R"(1: expected a JSON object, found "{\"pass\": 0} xxxxxxxxxxxxxxxxxxxxxxxxxxxx"...)"},
        {"passes", kPasses, "[", "1, ",
         "1: expected a JSON object, found \"[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, \"..."},
    };
    for (const Case& c : cases) {
        std::size_t given = 0;
        std::string fault = "accepted";
        try {
            c.read(endless(c.start, c.pattern, given));
        } catch (const FormatFault& refused) {
            fault = std::to_string(refused.line()) + ": " + refused.what();
        }
        EXPECT_EQ(fault, c.fault) << c.reader << " after " << c.start;
        EXPECT_LT(given, std::size_t{1} << 20U) << c.reader << " after " << c.start;
    }
}

// Feeds `text` in pieces of `size` bytes.
ReadSome pieces(const std::string& text, std::size_t size) {
    return [&text, size, at = std::size_t{0}](std::span<char> room) mutable {
        const std::size_t n = std::min({size, room.size(), text.size() - at});
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), n, room.begin());
        at += n;
        return n;
    };
}

TEST(Lines, ALongLineThatMayStillBeValidIsReadToItsEnd) {
    const std::string blanks(3U << 20U, ' ');
    const std::string zeros(3U << 20U, '0');
    // A person's line may be as long as a table's row.
    const std::string row_blanks(kLongestRow - 16, ' ');
    const std::string row_zeros(kLongestRow - 16, '0');
    const TablePoints points =
        read_table(pieces("0 : 1 " + row_blanks + "2\n" + row_zeros + "3 4", 4096), {});
    const auto& narrow = std::get<CodedPoints<std::uint8_t>>(points.points);
    EXPECT_EQ(narrow.positions, (std::vector<Point>{{1, 2}, {3, 4}}));
    EXPECT_EQ(narrow.codes, (std::vector<std::uint8_t>{0, 1}));
    const Report report = read_report(pieces(zeros + "5 : 1 " + zeros + "2\n", 4096));
    ASSERT_EQ(report.clusters.size(), 1U);
    EXPECT_EQ(report.clusters[0].number, 5);
    EXPECT_EQ(report.positions, (std::vector<Point>{{1, 2}}));
    std::string deal = R"({"pass": 0, "seed": 1, "points": 100000, "clusters": 100000, "sizes": [)";
    for (int c = 0; c < 100000; ++c) {
        deal += (c == 0 ? "[" : ", [") + std::to_string(c) + ", 1]";
    }
    deal += "]}" + blanks + "\n";
    // Read to its end, and found whole: only no pass follows it.
    std::string fault = "accepted";
    try {
        read_passes(pieces(deal, 7));
    } catch (const FormatFault& refused) {
        fault = std::to_string(refused.line()) + ": " + refused.what();
    }
    EXPECT_EQ(fault, "1: the record ends after the deal, before its first pass");
}

// The bytes the heap holds now.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// `start`, then `count` bytes of `pattern` repeated, then `finish`, in
// reads as large as the reader asks for; `peak` is the most the heap has
// held beyond `base` at any read.
ReadSome bounded(const std::string& start, const std::string& pattern, std::size_t count,
                 const std::string& finish, std::size_t base, std::size_t& peak) {
    return [=, &peak, given = std::size_t{0}](std::span<char> room) mutable {
        peak = std::max(peak, heap_in_use() - std::min(base, heap_in_use()));
        const std::size_t total = start.size() + count + finish.size();
        const std::size_t n = std::min(room.size(), total - given);
        for (char& c : room.first(n)) {
            c = given < start.size()           ? start[given]
                : given < start.size() + count ? pattern[(given - start.size()) % pattern.size()]
                                               : finish[given - start.size() - count];
            ++given;
        }
        return n;
    };
}

// What a points reader gives, or its fault, as one comparable text.
std::string outcome_of(const std::function<TableCodes()>& read) {
    try {
        return std::visit(
            [](const auto& points) {
                std::string text = std::to_string(sizeof(points.codes[0])) + ":";
                for (const auto code : points.codes) {
                    const Point p = points.positions[code];
                    // Appended piece by piece: g++ 12 at -O3 warns falsely of an
                    // overlapping copy in a chain of string additions.
                    text += ' ';
                    text += std::to_string(p.x);
                    text += ',';
                    text += std::to_string(p.y);
                }
                return text;
            },
            read());
    } catch (const FormatFault& fault) {
        return "fault at line " + std::to_string(fault.line()) + ": " + fault.what();
    }
}

// What a reader makes of its input, or its fault, as one comparable text.
using Outcome = std::function<std::string(const ReadSome&)>;

std::string fault_or(const std::function<std::string()>& read) {
    try {
        return read();
    } catch (const FormatFault& fault) {
        return "fault at line " + std::to_string(fault.line()) + ": " + fault.what();
    }
}

const Outcome kReportRead = [](const ReadSome& in) {
    return fault_or([&] {
        const Report report = read_report(in);
        std::string text = std::to_string(report.points) + " points at";
        // Appended piece by piece: g++ 12 at -O3 warns falsely of an
        // overlapping copy in a literal plus a string.
        for (const Point& p : report.positions) {
            text.append(" (").append(std::to_string(p.x)).append(",");
            text.append(std::to_string(p.y)).append(")");
        }
        for (const ReportCluster& cluster : report.clusters) {
            text.append("; cluster ").append(std::to_string(cluster.number)).append(":");
            for (const std::uint8_t code : cluster.narrow.codes()) {
                text.append(" ").append(std::to_string(code));
            }
        }
        return text;
    });
};
const Outcome kPassesRead = [](const ReadSome& in) {
    return fault_or([&] {
        const PassesRecord record = read_passes(in);
        return std::to_string(record.record.passes.size()) + " passes";
    });
};

TEST(Lines, ALongLineThatMayStillBeValidIsHeldInLittleMemory) {
    // Megabytes of blanks or leading zeros change nothing a line says: they
    // are read through rather than held, and the line reads as it does
    // with only a few of them.
    struct Case {
        const char* reader;
        Outcome read;
        std::string start;
        std::string pattern;
        std::string finish;
    };
    const std::string deal = R"({"pass": 0, "seed": 1, "points": 2, "clusters": 1, "sizes": )";
    const std::vector<Case> cases = {
        {"report", kReportRead, "0 : 1 1\n7 : -", "0", "12 3\n"},
        {"report", kReportRead, "0 : 1 1\n", "0", "7 : 5 2\n"},
        {"report", kReportRead, "0 : 1 1\n7 : 5", "0", "2 3\n"},
        {"passes", kPassesRead, deal, " \t", "[[0, 2]]}\n"},
    };
    constexpr std::size_t kLong = std::size_t{4} << 20U;
    for (const Case& c : cases) {
        std::size_t peak = 0;
        const std::string outcome =
            c.read(bounded(c.start, c.pattern, kLong, c.finish, heap_in_use(), peak));
        // Long enough that a fault quotes the same bytes.
        std::string plain = c.start;
        for (std::size_t i = 0; i < 64; ++i) {
            plain += c.pattern[i % c.pattern.size()];
        }
        plain += c.finish;
        EXPECT_EQ(outcome, c.read(pieces(plain, 4096))) << c.reader << " after " << c.start;
        EXPECT_LT(peak, std::size_t{1} << 20U) << c.reader << " after " << c.start;
    }
}

// A person's points: pairs and report lines, blanks here and there, some
// lines long, now and then a fault.
std::string random_points(std::mt19937& random) {
    const auto blanks = [&] {
        const std::size_t count = random() % 6 == 0 ? random() % 300 : random() % 2;
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += random() % 2 == 0 ? ' ' : '\t';
        }
        return text;
    };
    const auto number = [&] {
        const auto value = static_cast<int>(random() % 40) - (random() % 4 == 0 ? 20 : 0);
        return (random() % 10 == 0 ? std::string(random() % 200, '0') : "") + std::to_string(value);
    };
    std::string text;
    const std::size_t lines = random() % 3 == 0 ? random() % 5000 : random() % 100;
    for (std::size_t i = 0; i < lines; ++i) {
        if (random() % 2 == 0) {
            text += blanks() + number() + blanks() + ":" + blanks() + " ";
        }
        text += blanks() + number() + " " + blanks() + number() + blanks() + "\n";
    }
    if (random() % 3 == 0 && !text.empty()) {
        text[random() % text.size()] = "x:9 \n-\t"[random() % 7];
    }
    return text;
}

// The points of a valid input read the plain way, one line at a time, in
// the form outcome_of gives.
std::string plainly_read(const std::string& text) {
    std::istringstream lines(text);
    std::vector<Point> points;
    std::set<std::pair<std::int32_t, std::int32_t>> distinct;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        const std::size_t x = words.size() == 4 ? 2 : 0;
        const Point p{static_cast<std::int32_t>(std::stoll(words.at(x))),
                      static_cast<std::int32_t>(std::stoll(words.at(x + 1)))};
        points.push_back(p);
        distinct.emplace(p.x, p.y);
    }
    std::string shown = distinct.size() <= kMostByteCoded ? "1:" : "4:";
    for (const Point& p : points) {
        shown += ' ';
        shown += std::to_string(p.x);
        shown += ',';
        shown += std::to_string(p.y);
    }
    return shown;
}

TEST(Lines, PointsInAnyPiecesGiveWhatTheWholeTextGives) {
    std::mt19937 random(28);
    for (int round = 0; round < 300; ++round) {
        const std::string text = random_points(random);
        const std::string whole =
            outcome_of([&] { return read_table(std::string_view(text), {}).points; });
        if (whole.rfind("fault", 0) != 0) {
            ASSERT_EQ(whole, plainly_read(text)) << "round " << round;
        }
        for (const std::size_t size : {std::size_t{1} << 20U, std::size_t{997}, std::size_t{5}}) {
            const std::string cut =
                outcome_of([&] { return read_table(pieces(text, size), {}).points; });
            ASSERT_TRUE(cut == whole) << "round " << round << ", pieces of " << size << ":\n"
                                      << cut.substr(0, 300) << "\nagainst\n"
                                      << whole.substr(0, 300);
        }
    }
}

}  // namespace
}  // namespace gridmedoids::formats
