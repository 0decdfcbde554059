// SPDX-License-Identifier: MIT
#include "status_line.hpp"

#include <gtest/gtest.h>
#include <unistd.h>  // pipe, read: a descriptor for the terminal that a signal's handler writes

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "posix_streams.hpp"

namespace gridmedoids::common {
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
    // Shorter words, not a cut figure; three columns stay free: the last,
    // where a terminal would wrap, and two for the "^C" it echoes.
    hand.now += milliseconds(800);
    EXPECT_EQ(writing(40), "\rgridmedoids: writing: 40%");

    // Narrower than the line: a terminal that wraps its lines again when
    // narrowed spread it over two rows; both go, then the line fits.
    columns = 20;
    EXPECT_EQ(writing(50), "\r\033[1A\033[J\rwriting: 50%");

    // Narrower than any line with its figure: cut.
    columns = 8;
    EXPECT_EQ(writing(55), "\r\033[1A\033[J\rwriti");

    // Wider: the whole line, over the shorter one; then erased up to where
    // it reached, in blanks.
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

    // Erased after the window narrowed under it: from its first row down.
    columns = 12;
    terminal.str("");
    status.erase();
    EXPECT_EQ(terminal.str(), "\r\033[1A\033[J");
}

TEST(StatusLine, NamesItsProgram) {
    HandClock hand;
    std::ostringstream terminal;
    StatusLine status(&terminal, hand.clock(), {}, -1, "gridmedoids-run");
    // cppcheck-suppress unreadVariable ; the status line reads it through the clock
    hand.now += milliseconds(1100);
    status.update({"reading the points"}, 0, 0);
    EXPECT_EQ(terminal.str(), "\rgridmedoids-run: reading the points");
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
}  // namespace gridmedoids::common
