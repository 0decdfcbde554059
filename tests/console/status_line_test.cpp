// SPDX-License-Identifier: MIT
#include "status_line.hpp"

#include <gtest/gtest.h>
#include <unistd.h>  // pipe, read: a descriptor for the terminal that a signal's handler writes

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.hpp"
#include "posix_streams.hpp"

namespace gridmedoids::console {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A clock that a test moves by hand.
struct HandClock {
    steady_clock::time_point now{};
    Clock clock() {
        return [this] { return now; };
    }
};

// A line of `columns` blanked: to its start, blanks, to its start again.
// Appended, as "\r" + std::string(...) is a false -Wrestrict at GCC 12's -O3.
std::string blanked(std::size_t columns) {
    return std::string("\r").append(columns, ' ').append("\r");
}

TEST(StatusLine, AppearsAfterASecondAndIsRewrittenAFewTimesASecond) {
    HandClock hand;
    std::ostringstream terminal;
    StatusLine status(&terminal, hand.clock());
    status.update({"drawing the points"}, 1, 4);
    hand.now += milliseconds(900);
    status.update({"drawing the points"}, 2, 4);
    EXPECT_EQ(terminal.str(), "") << "a short run shows nothing";

    hand.now += milliseconds(200);
    status.update({"drawing the points"}, 3, 4);
    EXPECT_EQ(terminal.str(), "\rgridmedoids: drawing the points: 75%");
    hand.now += milliseconds(100);
    status.update({"drawing the points"}, 4, 4);
    EXPECT_EQ(terminal.str(), "\rgridmedoids: drawing the points: 75%") << "not yet due";

    // A shorter line covers the longer one.
    // cppcheck-suppress unreadVariable ; the status line reads it through the clock
    hand.now += milliseconds(300);
    status.update({"pass 2"}, 0, 0);
    const std::string longer = "gridmedoids: drawing the points: 75%";
    const std::string shorter = "gridmedoids: pass 2";
    EXPECT_EQ(terminal.str(),
              "\r" + longer + "\r" + shorter + std::string(longer.size() - shorter.size(), ' '));

    terminal.str("");
    status.erase();
    EXPECT_EQ(terminal.str(), blanked(longer.size()));
    terminal.str("");
    status.erase();
    EXPECT_EQ(terminal.str(), "") << "nothing left to erase";
}

TEST(StatusLine, IsErasedWhenItEnds) {
    HandClock hand;
    std::ostringstream terminal;
    {
        StatusLine status(&terminal, hand.clock());
        // cppcheck-suppress unreadVariable ; the status line reads it through the clock
        hand.now += milliseconds(1500);
        status.update({"pass 1"}, 50, 100);
    }
    const std::string line = "gridmedoids: pass 1: 50%";
    EXPECT_EQ(terminal.str(), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
}

TEST(StatusLine, ANewStepShowsAtOnce) {
    HandClock hand;
    std::ostringstream terminal;
    StatusLine status(&terminal, hand.clock());
    hand.now += milliseconds(1100);
    status.update({"dealing the points into the clusters"}, 83, 100);
    // cppcheck-suppress unreadVariable ; the status line reads it through the clock
    hand.now += milliseconds(10);
    status.update({"dealing the points into the clusters"}, 90, 100);
    status.update({"pass 1"}, 0, 10);
    const std::string dealing = "gridmedoids: dealing the points into the clusters: 83%";
    const std::string pass = "gridmedoids: pass 1: 0%";
    EXPECT_EQ(terminal.str(),
              "\r" + dealing + "\r" + pass + std::string(dealing.size() - pass.size(), ' '));
}

TEST(StatusLine, FitsTheTerminalAsItIsAtEachRewrite) {
    HandClock hand;
    std::size_t columns = 30;
    std::ostringstream terminal;
    StatusLine status(&terminal, hand.clock(), [&] { return columns; });
    const auto writing = [&](std::uint64_t done) {
        // cppcheck-suppress unreadVariable ; the status line reads it through the clock
        hand.now += milliseconds(300);
        terminal.str("");
        status.update({"writing the report", "writing"}, done, 100);
        return terminal.str();
    };
    // Shorter words, not a cut figure; one column stays free, so that no
    // terminal wraps the line.
    hand.now += milliseconds(800);
    EXPECT_EQ(writing(40), "\rgridmedoids: writing: 40%");

    // Narrower: the program's name goes too, and no blank past the new edge.
    columns = 20;
    EXPECT_EQ(writing(50), "\rwriting: 50%" + std::string(7, ' '));

    // Narrower than any line with its figure: cut.
    columns = 8;
    EXPECT_EQ(writing(55), "\rwriting");

    // Wider: the whole line; then erased up to where it reached.
    // cppcheck-suppress redundantAssignment ; the width function reads it
    columns = 120;
    EXPECT_EQ(writing(60), "\rgridmedoids: writing the report: 60%");
    terminal.str("");
    status.erase();
    EXPECT_EQ(terminal.str(), blanked(36));

    // Unknown width: as long as it is.
    // cppcheck-suppress redundantAssignment ; the width function reads it
    columns = 0;
    hand.now += milliseconds(300);
    terminal.str("");
    status.update({"pass 2"}, 1, 2);
    EXPECT_EQ(terminal.str(), "\rgridmedoids: pass 2: 50%");
}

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

TEST(StatusLineDeathTest, ASignalErasesTheLineThenEndsTheRunAsBefore) {
    using testing::ExitedWithCode;
    using testing::KilledBySignal;
    const std::string line = "gridmedoids: pass 3: 25%";
    // With the two columns where a terminal echoes "^C".
    const std::string erased = blanked(line.size() + 2);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        // What the child writes to its terminal, as the test reads it.
        const auto written = [&](auto&& child, const auto& ending) {
            std::array<int, 2> ends{};
            EXPECT_EQ(pipe(ends.data()), 0);
            EXPECT_EXIT(
                {
                    common::DescriptorWriter writer(ends[1]);
                    std::ostream terminal(&writer);
                    child(terminal, ends[1]);
                },
                ending, "");
            close(ends[1]);
            std::string text;
            std::array<char, 256> block{};
            for (ssize_t got = 0; (got = read(ends[0], block.data(), block.size())) > 0;) {
                text.append(block.data(), static_cast<std::size_t>(got));
            }
            close(ends[0]);
            return text;
        };
        const auto show = [](StatusLine& status, HandClock& hand) {
            hand.now += milliseconds(1100);
            status.update({"pass 3"}, 1, 4);
        };
        EXPECT_EQ(written(
                      [&](std::ostream& terminal, int descriptor) {
                          HandClock hand;
                          StatusLine status(&terminal, hand.clock(), {}, descriptor);
                          show(status, hand);
                          std::raise(signal);
                          std::_Exit(0);
                      },
                      KilledBySignal(signal)),
                  "\r" + line + erased)
            << signal;
        // Ignored before: still ignored. Afterwards: as it was.
        EXPECT_EQ(written(
                      [&](std::ostream& terminal, int descriptor) {
                          std::signal(signal, SIG_IGN);
                          HandClock hand;
                          StatusLine status(&terminal, hand.clock(), {}, descriptor);
                          show(status, hand);
                          std::raise(signal);
                          std::_Exit(3);
                      },
                      ExitedWithCode(3)),
                  "\r" + line)
            << signal;
        EXPECT_EQ(written(
                      [&](std::ostream& terminal, int descriptor) {
                          {
                              HandClock hand;
                              StatusLine status(&terminal, hand.clock(), {}, descriptor);
                              show(status, hand);
                          }
                          terminal << "after" << std::flush;
                          std::raise(signal);
                          std::_Exit(0);
                      },
                      KilledBySignal(signal)),
                  "\r" + line + "\r" + std::string(line.size(), ' ') + "\rafter")
            << signal;
    }
}

}  // namespace
}  // namespace gridmedoids::console
