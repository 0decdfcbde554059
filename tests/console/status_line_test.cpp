// SPDX-License-Identifier: MIT
// The dialogue's status line: where it shows, what it tells, and that it
// never changes a byte of the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.hpp"

namespace gridmedoids::console {
namespace {

using common::Clock;
using std::chrono::steady_clock;

// A clock on which every reading is a second after the one before, so that
// every step of a run is long enough to show.
Clock slow_clock() {
    return [now = steady_clock::time_point{}]() mutable { return now += std::chrono::seconds(1); };
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const std::string& input, bool err_is_terminal, bool out_is_terminal,
            std::size_t columns = 0) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const RunOptions options{out_is_terminal, err_is_terminal, slow_clock(),
                             [columns] { return columns; }};
    const int status = run_dialogue(in, out, err, 1234U, options);
    return {status, out.str(), err.str()};
}

TEST(StatusLine, NoTerminalNoStatusAndTheReportUnchanged) {
    const std::string input = "70000 4 x";
    const Outcome piped = run(input, false, false);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");

    for (const bool out_is_terminal : {false, true}) {
        const Outcome shown = run(input, true, out_is_terminal);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.out, piped.out) << "not a byte of the report changes";
        EXPECT_NE(shown.err.find("gridmedoids: drawing the points: "), std::string::npos);
        EXPECT_NE(shown.err.find("gridmedoids: dealing the points into the clusters: "),
                  std::string::npos);
        EXPECT_NE(shown.err.find("gridmedoids: pass 1"), std::string::npos);
        EXPECT_EQ(shown.err.find("writing the report") != std::string::npos, !out_is_terminal)
            << "a report on the terminal is not told";
        EXPECT_EQ(shown.err.find('\n'), std::string::npos);
        // Erased at the end: blanks up to the last carriage return.
        const std::size_t last_line = shown.err.rfind('\r', shown.err.size() - 2);
        EXPECT_EQ(shown.err.back(), '\r');
        EXPECT_EQ(shown.err.find_first_not_of(' ', last_line + 1), shown.err.size() - 1);
    }
}

// An output with room for `room` bytes, whose writes fail from then on.
class FillingOutput : public std::streambuf {
public:
    explicit FillingOutput(std::size_t room) : room_(room) {}

protected:
    int_type overflow(int_type c) override {
        if (room_ == 0) {
            return traits_type::eof();
        }
        --room_;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        const auto size = static_cast<std::size_t>(count);
        if (size > room_) {
            room_ = 0;
            return 0;
        }
        room_ -= size;
        return count;
    }

private:
    std::size_t room_;
};

TEST(StatusLine, ErasedBeforeAMessage) {
    // The report cannot be written once the status line is up: the message
    // starts its own line, where the status line was.
    std::istringstream in("70000 4 x");
    FillingOutput filling(100);  // the prompts, not the report
    std::ostream out(&filling);
    std::ostringstream err;
    const RunOptions options{false, true, slow_clock(), [] { return std::size_t{80}; }};
    EXPECT_EQ(run_dialogue(in, out, err, 1234U, options), 1);
    const std::string& shown = err.str();
    const std::string message = "gridmedoids: could not write to standard output\n";
    ASSERT_GT(shown.size(), message.size());
    EXPECT_NE(shown.find("gridmedoids: pass 1"), std::string::npos) << "the status line was up";
    EXPECT_EQ(shown.substr(shown.size() - message.size()), message);
    const std::string before = shown.substr(0, shown.size() - message.size());
    ASSERT_EQ(before.back(), '\r') << "the message starts the line";
    const std::size_t blanks = before.rfind('\r', before.size() - 2);
    ASSERT_NE(blanks, std::string::npos);
    EXPECT_EQ(before.find_first_not_of(' ', blanks + 1), before.size() - 1)
        << "the status line blanked first";
}

// The lines that a status line wrote, without the blanks that covered a
// longer one before them.
std::vector<std::string> lines_of(const std::string& written) {
    std::vector<std::string> lines;
    std::istringstream parts(written);
    for (std::string part; std::getline(parts, part, '\r');) {
        part.erase(part.find_last_not_of(' ') + 1);
        if (!part.empty()) {
            lines.push_back(part);
        }
    }
    return lines;
}

// The figures of a line "[gridmedoids: ]<words>: <digits>%": the pass
// number, if the words hold one, and the percentage; empty for any other
// line.
std::string figures_of(std::string_view line) {
    constexpr std::string_view kProgram = "gridmedoids: ";
    if (line.substr(0, kProgram.size()) == kProgram) {
        line.remove_prefix(kProgram.size());
    }
    const std::size_t colon = line.rfind(": ");
    if (colon == std::string_view::npos) {
        return {};
    }
    const std::string_view words = line.substr(0, colon);
    const std::string_view percent = line.substr(colon + 2);
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool words_only = std::all_of(words.begin(), words.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || c == ' ' || is_digit(c);
    });
    if (!words_only || percent.size() < 2 || percent.back() != '%' ||
        !std::all_of(percent.begin(), percent.end() - 1, is_digit)) {
        return {};
    }
    const std::size_t pass = words.find("pass ");
    return std::string(pass == std::string_view::npos ? "" : words.substr(pass)) + " " +
           std::string(percent);
}

TEST(StatusLine, NarrowTerminalsShortenTheWordsNeverTheFigures) {
    const auto figures = [&](const std::vector<std::string>& lines, std::size_t columns) {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            found.push_back(figures_of(line));
            EXPECT_NE(found.back(), "") << columns << ": " << line;
            EXPECT_LT(line.size(), columns) << line;
        }
        return found;
    };
    const std::string input = "70000 4 x";
    const auto wide = lines_of(run(input, true, false).err);
    ASSERT_GE(wide.size(), 4U);
    EXPECT_EQ(wide.front().rfind("gridmedoids: drawing the points: ", 0), 0U);
    EXPECT_EQ(wide[1].rfind("gridmedoids: dealing the points into the clusters: ", 0), 0U);
    const auto all = figures(wide, std::string::npos);
    for (const std::size_t columns : {20U, 21U, 25U, 30U, 40U, 55U}) {
        const auto narrow = lines_of(run(input, true, false, columns).err);
        EXPECT_EQ(figures(narrow, columns), all) << columns << " columns";
    }
}

}  // namespace
}  // namespace gridmedoids::console
