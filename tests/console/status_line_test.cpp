// SPDX-License-Identifier: MIT
#include "status_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "dialogue.hpp"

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

TEST(StatusLine, AppearsAfterASecondAndIsRewrittenAFewTimesASecond) {
    HandClock hand;
    std::ostringstream terminal;
    StatusLine status(&terminal, hand.clock());
    status.update("drawing the points", 1, 4);
    hand.now += milliseconds(900);
    status.update("drawing the points", 2, 4);
    EXPECT_EQ(terminal.str(), "") << "a short run shows nothing";

    hand.now += milliseconds(200);
    status.update("drawing the points", 3, 4);
    EXPECT_EQ(terminal.str(), "\rgridmedoids: drawing the points: 75%");
    hand.now += milliseconds(100);
    status.update("drawing the points", 4, 4);
    EXPECT_EQ(terminal.str(), "\rgridmedoids: drawing the points: 75%") << "not yet due";

    // A shorter line covers the longer one.
    // cppcheck-suppress unreadVariable ; the status line reads it through the clock
    hand.now += milliseconds(300);
    status.update("pass 2", 0, 0);
    const std::string longer = "gridmedoids: drawing the points: 75%";
    const std::string shorter = "gridmedoids: pass 2";
    EXPECT_EQ(terminal.str(),
              "\r" + longer + "\r" + shorter + std::string(longer.size() - shorter.size(), ' '));

    terminal.str("");
    status.erase();
    // Appended: "\r" + std::string(...) is a false -Wrestrict at GCC 12's -O3.
    EXPECT_EQ(terminal.str(), std::string("\r").append(longer.size(), ' ') + "\r");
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
        status.update("pass 1", 50, 100);
    }
    const std::string line = "gridmedoids: pass 1: 50%";
    EXPECT_EQ(terminal.str(), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
}

TEST(StatusLine, ANewStepShowsAtOnce) {
    HandClock hand;
    std::ostringstream terminal;
    StatusLine status(&terminal, hand.clock());
    hand.now += milliseconds(1100);
    status.update("dealing them into the clusters", 83, 100);
    // cppcheck-suppress unreadVariable ; the status line reads it through the clock
    hand.now += milliseconds(10);
    status.update("dealing them into the clusters", 90, 100);
    status.update("pass 1", 0, 10);
    const std::string dealing = "gridmedoids: dealing them into the clusters: 83%";
    const std::string pass = "gridmedoids: pass 1: 0%";
    EXPECT_EQ(terminal.str(),
              "\r" + dealing + "\r" + pass + std::string(dealing.size() - pass.size(), ' '));
}

TEST(StatusLine, FitsTheTerminalAsItIsAtEachRewrite) {
    HandClock hand;
    std::size_t columns = 30;
    std::ostringstream terminal;
    StatusLine status(&terminal, hand.clock(), [&] { return columns; });
    hand.now += milliseconds(1100);
    status.update("writing the report", 40, 100);
    // One column stays free, so that no terminal wraps the line.
    EXPECT_EQ(terminal.str(), "\rgridmedoids: writing the repo");

    // Narrower: shorter, and no blank past the new edge.
    columns = 20;
    hand.now += milliseconds(300);
    terminal.str("");
    status.update("writing the report", 50, 100);
    EXPECT_EQ(terminal.str(), "\rgridmedoids: writin");

    // Wider: the whole line; then erased up to where it reached.
    // cppcheck-suppress redundantAssignment ; the width function reads it
    columns = 120;
    hand.now += milliseconds(300);
    terminal.str("");
    status.update("writing the report", 60, 100);
    EXPECT_EQ(terminal.str(), "\rgridmedoids: writing the report: 60%");
    terminal.str("");
    status.erase();
    EXPECT_EQ(terminal.str(), "\r" + std::string(36, ' ') + "\r");

    // Unknown width: as long as it is.
    // cppcheck-suppress redundantAssignment ; the width function reads it
    columns = 0;
    hand.now += milliseconds(300);
    terminal.str("");
    status.update("pass 2", 1, 2);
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

Outcome run(const std::string& input, bool err_is_terminal, bool out_is_terminal) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const RunOptions options{out_is_terminal, err_is_terminal, slow_clock()};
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
        EXPECT_NE(shown.err.find("gridmedoids: dealing them into the clusters: "),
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

TEST(StatusLine, ErasedBeforeAMessage) {
    // The message starts its own line, where the status line was.
    const Outcome failed = run("5 -1 x", true, false);
    EXPECT_EQ(failed.err.rfind("gridmedoids: -1 cluster:", 0), 0U) << failed.err;
}

}  // namespace
}  // namespace gridmedoids::console
