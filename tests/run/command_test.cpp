// SPDX-License-Identifier: MIT
#include "command.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>  // getrusage: how much memory a run took

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "direct_clustering.hpp"
#include "report_text.hpp"
#include "run_outcome.hpp"
#include "scratch.hpp"
#include "version.hpp"

namespace gridmedoids::run {
namespace {

using testing::Outcome;

// Standard input hands out `input` in pieces of random sizes.
Outcome run(const std::vector<std::string>& arguments, const std::string& input = {},
            unsigned clock_seed = 99) {
    // The default clock seed of 99 is what a run given no --seed reports, as the test of missing
    // files expects in its message.
    return testing::run_on(arguments, input, clock_seed, 70);
}

// What the dialogue writes between its second prompt and its closing one.
std::string dialogue_report(std::int32_t n, std::int32_t k, unsigned seed) {
    // The two counts answer the two prompts and the x answers the closing one, so the dialogue
    // ends by itself.
    std::istringstream in(std::to_string(n) + " " + std::to_string(k) + " x");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(console::run_dialogue(in, out, err, seed), 0) << err.str();
    const std::string text = out.str();
    const std::string prompts = "Enter number of poins Enter number of clasters ";
    const std::string closing = "type any char";
    // These are EXPECT checks because ASSERT cannot be used in a function that returns a value.
    // The prompts are compared byte for byte, spelling included, before they are cut away.
    EXPECT_EQ(text.substr(0, prompts.size()), prompts);
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
    return text.substr(prompts.size(), text.size() - prompts.size() - closing.size());
}

TEST(Run, DrawnPointsGiveTheDialoguesReportForTheSameSeed) {
    struct Case {
        std::int32_t n;
        std::int32_t k;
    };
    constexpr std::int32_t kMost = 2147483647;
    // Few clusters (their census taken while dealt) and many, up to the
    // largest k; k of 1; k above n; nothing drawn.
    const Case cases[] = {{0, 0},      {0, 1},      {-4, 3},      {1, 1},      {1, 5},
                          {2, 1},      {40, 3},     {700, 10},    {3000, 1},   {3000, 255},
                          {3000, 256}, {3000, 257}, {500, 65537}, {20, kMost}, {20000, 10}};
    for (const Case c : cases) {
        // The seeds take in both ends of the unsigned 32-bit range, so a seed read or passed on as
        // a signed number would show up as a different report.
        for (const unsigned seed : {0U, 1U, 1766500000U, 4294967295U}) {
            const std::string where = std::to_string(c.n) + " points, " + std::to_string(c.k) +
                                      " clusters, seed " + std::to_string(seed);
            // The count, the clusters and the seed are given in three different styles, a short
            // option, a long one and a long one joined by an equals sign, so each form is tried
            // along with the values.
            const Outcome got = run({"-n", std::to_string(c.n), "--clusters", std::to_string(c.k),
                                     "--seed=" + std::to_string(seed)});
            ASSERT_EQ(got.status, 0) << where << ": " << got.err;
            EXPECT_EQ(got.out, dialogue_report(c.n, c.k, seed)) << where;
            // The seed is told on standard error even when the caller gave it, and never mixes
            // with the report on standard output.
            EXPECT_EQ(got.err, "gridmedoids-run: seed " + std::to_string(seed) + "\n") << where;
        }
    }
}

TEST(Run, WithoutASeedTheClocksIsUsedAndTold) {
    // No --seed is given, so the run has to take the one handed in as the clock's. The dialogue
    // started with the same number must then give the same report, which shows that the told seed
    // is enough to repeat a run.
    const Outcome got = run({"-n", "300", "-k", "4"}, {}, 1766512345U);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, dialogue_report(300, 4, 1766512345U));
    EXPECT_EQ(got.err, "gridmedoids-run: seed 1766512345\n");
    // --quiet drops the seed line and leaves the report as it was.
    const Outcome quiet = run({"-n", "300", "-k", "4", "--quiet"}, {}, 1766512345U);
    EXPECT_EQ(quiet.out, got.out);
    EXPECT_EQ(quiet.err, "");
}

using testing::report_of;

// Writes the plain "x y" form, one point to a line and in order; the order matters because the
// deal gives each point the next draw.
std::string points_text(const Cluster& points) {
    std::string text;
    for (const Point& p : points) {
        text += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    return text;
}

TEST(Run, OwnPointsAreClusteredAsTheDirectMethodDoes) {
    // A fixed seed makes the random points the same on every run, so a failure can be repeated.
    std::mt19937 gen(5);
    const auto uniform = [&gen](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(gen);
    };
    struct Case {
        std::string name;
        Cluster points;
        std::int32_t k;
    };
    std::vector<Case> cases;
    Cluster grid;
    Cluster far_off;
    Cluster duplicates;
    for (int i = 0; i < 400; ++i) {
        // The grid has 20 by 5 places for 400 points, so many points coincide. The far-off points
        // span the whole 32-bit range, where differences no longer fit 32 bits. The duplicates
        // share 3 by 2 places far from the origin.
        grid.push_back({uniform(0, 19), uniform(0, 4)});
        far_off.push_back({uniform(INT32_MIN, INT32_MAX), uniform(INT32_MIN, INT32_MAX)});
        duplicates.push_back({uniform(-1000000000, -999999998), uniform(7, 8)});
    }
    // Exactly 256 distinct positions, then 257: byte codes, then 32 bits.
    Cluster byte_of_positions;
    for (std::int32_t code = 0; code < 257; ++code) {
        // The 257 codes give 257 different positions: code 0 is (0, -5), code 24 is (1000, -4) and
        // code 256 is (3000, 6).
        byte_of_positions.push_back({code % 23 * 1000, code / 23 - 5});
    }
    // The copy must be taken before the last position is removed: it keeps 257 positions and the
    // original drops to 256.
    Cluster past_a_byte = byte_of_positions;
    byte_of_positions.pop_back();
    // Shuffling keeps the positions from arriving in the regular order in which they were made.
    std::shuffle(byte_of_positions.begin(), byte_of_positions.end(), gen);
    std::shuffle(past_a_byte.begin(), past_a_byte.end(), gen);
    cases = {{"grid", grid, 6},
             {"grid, k of 1", grid, 1},
             {"far-off", far_off, 5},
             {"far-off, the extremes",
              {{INT32_MIN, INT32_MIN},
               {INT32_MAX, INT32_MAX},
               {INT32_MIN, INT32_MAX},
               {0, 0},
               {INT32_MAX, INT32_MIN}},
              2},
             {"duplicates", duplicates, 3},
             {"a single point", {{-7, 123456789}}, 1},
             {"k above the points", {{1, 1}, {5, 5}, {1, 2}}, 9},
             {"256 positions", byte_of_positions, 7},
             {"257 positions", past_a_byte, 7},
             {"no point", {}, 4}};
    for (const Case& c : cases) {
        for (const unsigned seed : {3U, 4000000000U}) {
            const std::string where = c.name + ", seed " + std::to_string(seed);
            // The deal draws from the process-wide generator and moves it on, so it is seeded
            // again right before every call of the direct method. Without that the second call
            // would deal from where the first one stopped.
            std::srand(seed);
            // The direct method's report is the expected text, so cluster numbers, the order of
            // the clusters and the order of the members must all agree, not just the grouping.
            const std::string expected =
                report_of(direct::cluster_points_held(c.points.begin(), c.points.end(), c.k));
            const Outcome got = run({"--input", "-", "-k", std::to_string(c.k), "--seed",
                                     std::to_string(seed), "--quiet"},
                                    points_text(c.points));
            ASSERT_EQ(got.status, 0) << where << ": " << got.err;
            EXPECT_EQ(got.out, expected) << where;
            // The report read again with the same k and seed is dealt alike.
            const Outcome again = run({"--input=-", "-k", std::to_string(c.k),
                                       "--seed=" + std::to_string(seed), "--quiet"},
                                      expected);
            std::srand(seed);
            // Rebuilds the points in the order in which the report lists them, by rising cluster
            // number and then by place in the cluster. Reading the report back deals in that
            // order, so the expected result has to start from it.
            Cluster in_report_order;
            for (const auto& [number, members] :
                 direct::cluster_points_held(c.points.begin(), c.points.end(), c.k)) {
                in_report_order.insert(in_report_order.end(), members.begin(), members.end());
            }
            std::srand(seed);
            EXPECT_EQ(again.out, report_of(direct::cluster_points_held(in_report_order.begin(),
                                                                       in_report_order.end(), c.k)))
                << "read back, " << where;
        }
    }
}

TEST(Run, BlanksAroundTheNumbersAndAMissingLastLineEnd) {
    const std::string input = "  3 4\n\t-5\t 6 \n7 : 8 9\n12:ignored?\n";
    // The fourth line has a cluster number but no coordinates, so the whole input is refused even
    // though the three lines before it are good.
    const Outcome bad = run({"--input", "-", "-k", "1", "--quiet"}, input);
    EXPECT_EQ(bad.status, 1);
    const Outcome got = run({"--input", "-", "-k", "1", "--quiet"}, "  3 4\n\t-5\t 6 \n7 : 8 9");
    EXPECT_EQ(got.status, 0) << got.err;
    // The 7 in "7 : 8 9" is read and dropped: with k of 1 that point comes out under cluster 0
    // like the others. The last line is read although no line end follows it.
    EXPECT_EQ(got.out, "0 : 3 4\n0 : -5 6\n0 : 8 9\n");
}

TEST(Run, BadInputNamesItsLineAndWritesNoReport) {
    struct Case {
        std::string input;
        std::string message;
    };
    const std::string expected = R"(expected "<x> <y>" or "<cluster> : <x> <y>", found )";
    // Each message starts with the number of the line. The quoted line is cut after 40 bytes, so
    // 50 nines show as 40 and three dots, and a control byte is shown as the escape \x1b instead
    // of being sent to the terminal.
    const Case cases[] = {
        {"1 2\nx 3\n", "2: " + expected + "\"x 3\""},
        {"1\n", "1: " + expected + "\"1\""},
        {"0 : 1\n", "1: " + expected + "\"0 : 1\""},
        {"a : 1 2\n", "1: " + expected + "\"a : 1 2\""},
        {"1 -\n", "1: " + expected + "\"1 -\""},
        {"1 2\n2147483648 0\n", "2: a number does not fit in 32 bits: \"2147483648 0\""},
        {"-2147483649 0", "1: a number does not fit in 32 bits: \"-2147483649 0\""},
        {"5 : 1 99999999999\n", "1: a number does not fit in 32 bits: \"5 : 1 99999999999\""},
        {"1 2\n" + std::string(50, '9') + " 1\n",
         "2: a number does not fit in 32 bits: \"" + std::string(40, '9') + "\"..."},
        {"\x1b[2J 1\n", "1: " + expected + R"("\x1b[2J 1")"},
        // Blank lines, Windows line ends, a sign and more fields than two are
        // read: OwnPoints.WhatPeopleWriteAroundTheirPointsIsRead.
    };
    for (const Case& c : cases) {
        const Outcome got = run({"--input", "-", "-k", "2", "--quiet"}, c.input);
        EXPECT_EQ(got.status, 1) << c.input;
        // Good lines before the bad one must not leave a partial report behind.
        EXPECT_EQ(got.out, "") << c.input;
        EXPECT_EQ(got.err, "gridmedoids-run: (standard input):" + c.message + "\n") << c.input;
    }
}

std::string temporary_file(const std::string& name, const std::string& text) {
    std::string path = testing::scratch() + name;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out. Binary mode writes the line ends exactly as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string contents(const std::string& path) { return testing::file_text(path); }

TEST(Run, FilesByNameAndTheirFailures) {
    // The bad line comes third, so the message must carry the file's path and a 3.
    const std::string points = temporary_file("run-points.txt", "1 2\n3 4\nbad\n");
    const Outcome bad = run({"--input", points, "-k", "1", "--quiet"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "gridmedoids-run: " + points +
                           ":3: expected \"<x> <y>\" or "
                           "\"<cluster> : <x> <y>\", found \"bad\"\n");
    const std::string missing = testing::scratch() + "no such points";
    // Run without --quiet on purpose: the seed line comes first and the failure to open follows
    // it, so both appear, in that order.
    const Outcome absent = run({"--input", missing, "-k", "1"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(absent.err, "gridmedoids-run: seed 99\ngridmedoids-run: could not open \"" + missing +
                              "\": No such file or directory\n");
    // Only the end of the message is checked here, namely the system's own reason.
    const Outcome directory = run({"--input", testing::scratch(), "-k", "1", "--quiet"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find(": Is a directory\n"), std::string::npos) << directory.err;

    // The directory in this path does not exist, so the record cannot be created although the
    // points and options are fine.
    const std::string passes = testing::scratch() + "no such dir/passes.jsonl";
    const Outcome unwritable = run({"-n", "10", "-k", "2", "--passes", passes, "--quiet"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out, "") << "no report once the record failed";
    EXPECT_EQ(unwritable.err,
              "gridmedoids-run: could not write \"" + passes + "\": No such file or directory\n");
}

TEST(Run, AFailedWriteOfTheReportIsAnError) {
    std::ostringstream out;
    // With badbit set every write to the stream fails, which stands for a full disk or a closed
    // pipe. The command has to notice this and exit with 1 rather than report success.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(run_command({"-n", "5", "-k", "1", "--quiet"}, out, err, {}), 1);
    EXPECT_EQ(err.str(), "gridmedoids-run: could not write to standard output\n");
}

// A terminal's status line as the dialogue has it, on a clock that moves a
// second at every reading: each step told, the passes with what the pass
// before moved, the line erased at the end, the report not changed by a
// byte; on a terminal's standard output the report is not told.
TEST(Run, ATerminalShowsTheStatusLineAndTheReportIsUnchanged) {
    std::string points;
    for (int i = 0; i < 3000; ++i) {
        // Plain arithmetic gives 3000 scattered points without a generator; the largest product,
        // 2999 * 104729, still fits an int.
        points += std::to_string(i * 7919 % 1000) + " " + std::to_string(i * 104729 % 613) + "\n";
    }
    const std::string file = testing::scratch() + "points for the status line";
    std::ofstream(file) << points;
    for (const bool out_is_terminal : {false, true}) {
        // Both sources of points are tried, since the first step shown differs: reading for a
        // file, drawing for -n. The first argument decides below which of the two is expected.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--input", file, "-k", "12", "--seed", "3"},
              std::vector<std::string>{"-n", "70000", "-k", "4", "--seed", "3"}}) {
            // The same arguments without a terminal give the report to compare with.
            const Outcome plain = run(arguments);
            std::ostringstream out;
            std::ostringstream err;
            Surroundings surroundings;
            surroundings.err_is_terminal = true;
            surroundings.out_is_terminal = out_is_terminal;
            // The closure keeps its own time and adds a second per reading, so a run of a few
            // milliseconds looks long to the status line and the test never has to wait.
            surroundings.clock = [now = std::chrono::steady_clock::time_point{}]() mutable {
                return now += std::chrono::seconds(1);
            };
            ASSERT_EQ(run_command(arguments, out, err, surroundings), 0);
            EXPECT_EQ(out.str(), plain.out) << "not a byte of the report changes";
            const std::string shown = err.str();
            const std::string seed = "gridmedoids-run: seed 3\n";
            ASSERT_EQ(shown.substr(0, seed.size()), seed);
            EXPECT_NE(
                shown.find(arguments[0] == "--input" ? "\rgridmedoids-run: reading the points: "
                                                     : "\rgridmedoids-run: drawing the points: "),
                std::string::npos);
            EXPECT_NE(shown.find("\rgridmedoids-run: pass 1: "), std::string::npos);
            EXPECT_NE(shown.find(" points moved in pass 1: "), std::string::npos);
            // The step of writing the report is shown exactly when standard output is not a
            // terminal.
            EXPECT_EQ(shown.find("writing the report") != std::string::npos, !out_is_terminal);
            // After the seed's line there is no line end at all: the status line is redrawn in
            // place, each time starting from a carriage return.
            EXPECT_EQ(shown.find('\n', seed.size()), std::string::npos);
            // The search starts one byte before the end to skip the final carriage return, so it
            // finds where the last redraw begins. From there up to that final return there may be
            // nothing but blanks.
            const std::size_t last_line = shown.rfind('\r', shown.size() - 2);
            EXPECT_EQ(shown.back(), '\r');
            EXPECT_EQ(shown.find_first_not_of(' ', last_line + 1), shown.size() - 1)
                << "erased at the end";
            // Beyond 1024 clusters no record is made for the line alone.
            std::vector<std::string> many = arguments;
            // In both argument lists the fourth entry is the value of -k, so changing the order of
            // the lists would break this line.
            many[3] = "2000";
            std::ostringstream many_out;
            std::ostringstream many_err;
            ASSERT_EQ(run_command(many, many_out, many_err, surroundings), 0);
            // The passes are still shown; only the count of moved points is left out.
            EXPECT_NE(many_err.str().find("\rgridmedoids-run: pass 2: "), std::string::npos);
            EXPECT_EQ(many_err.str().find(" moved in pass "), std::string::npos);
            // --quiet quiets the status line too.
            std::vector<std::string> quiet = arguments;
            quiet.emplace_back("--quiet");
            std::ostringstream quiet_out;
            std::ostringstream quiet_err;
            ASSERT_EQ(run_command(quiet, quiet_out, quiet_err, surroundings), 0);
            EXPECT_EQ(quiet_err.str(), "");
        }
    }
}

// On 32 bits the points' codes, the result's members and a cluster byte
// for each of 2147483647 points are more than the address space: the run
// is refused before a point is drawn, with the memory message of any run
// that runs out. Drawn, they would take 2 GB before the engine failed.
TEST(Run, ARunBeyondTheAddressSpaceIsRefusedBeforeAnyDraw) {
    if (sizeof(std::size_t) > 4) {
        GTEST_SKIP() << "the largest run fits a 64-bit address space";
    }
    // The kernel keeps the peak for the whole process, in kilobytes on Linux, and it never falls.
    // Reading it before and after therefore bounds how much the refused run can have added to it.
    const auto largest_kb = [] {
        rusage usage{};
        EXPECT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
        return usage.ru_maxrss;
    };
    const long before = largest_kb();
    const Outcome refused = run({"-n", "2147483647", "-k", "10", "--seed", "1", "--quiet"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "gridmedoids-run: not enough memory for 2147483647 points in 10 clusters\n");
    // The bound is 64 MB, far below the 2 GB that drawing the points would need, yet wide enough
    // for ordinary allocations.
    EXPECT_LT(largest_kb() - before, 64 * 1024) << "points were drawn";
}

TEST(Run, UsageErrorsExitTwoWithAHint) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The first two cases show that missing points are told before missing clusters. In the
    // overlong option the 40 quoted bytes include the dashes, so 38 of the letters are left. The
    // prefix --p fits both --points and --passes and is refused, while a prefix that fits one
    // option is taken, as the help test shows.
    const Case cases[] = {
        {{}, "the points must be given: --points N, or --input FILE"},
        {{"-k", "3"}, "the points must be given: --points N, or --input FILE"},
        {{"-n", "3"}, "the number of clusters must be given: --clusters K"},
        {{"-n", "3", "--input", "-", "-k", "1"}, "--points and --input cannot both be given"},
        {{"-n", "3", "-k", "0"},
         "--clusters 0: the number of clusters must be at least 1, or 0 when no point is drawn"},
        {{"-n", "3", "-k", "-1"},
         "--clusters -1: the number of clusters must be at least 1, or 0 when no point is drawn"},
        {{"-n", "x", "-k", "1"},
         "the number of points (--points) must be a whole number (decimal digits, optionally "
         "signed), not \"x\""},
        {{"-n", "3", "-k", "2.5"},
         "the number of clusters (--clusters) must be a whole number (decimal digits, "
         "optionally signed), not \"2.5\""},
        {{"-n", "2147483648", "-k", "1"},
         "the number of points (--points) must lie between -2147483648 and 2147483647, not "
         "\"2147483648\""},
        {{"-n", "3", "-k", "1", "--seed", "-1"},
         "the seed (--seed) must be a whole number from 0 to 4294967295, not \"-1\""},
        {{"-n", "3", "-k", "1", "--seed", "4294967296"},
         "the seed (--seed) must be a whole number from 0 to 4294967295, not \"4294967296\""},
        {{"-n", "3", "-k", "1", "--seed="}, "option '--seed' requires an argument"},
        {{"-n", "3", "-k", "1", "extra"}, "extra operand 'extra'"},
        {{"-n", "3", "-k", "1", "--passes="}, "option '--passes' requires an argument"},
        // Every empty value is none, whichever way it is given.
        {{"--input=", "-k", "1"}, "option '--input' requires an argument"},
        {{"--input", "", "-k", "1"}, "option '--input' requires an argument"},
        {{"-n", "", "-k", "1"}, "option requires an argument -- 'n'"},
        {{"-n", "3", "--clusters="}, "option '--clusters' requires an argument"},
        // The same rule for a number in an option as in a file: no blanks.
        {{"-n", " 5", "-k", "1"},
         "the number of points (--points) must be a whole number (decimal digits, optionally "
         "signed), not \" 5\""},
        // An argument is quoted as far as its first 40 bytes.
        {{"-n", std::string(100000, '7'), "-k", "1"},
         "the number of points (--points) must lie between -2147483648 and 2147483647, not \"" +
             std::string(40, '7') + "\"..."},
        {{"--" + std::string(100000, 'z')},
         "unrecognized option '--" + std::string(38, 'z') + "'..."},
        {{"-n", "3", "-k", "1", std::string(50, 'a')},
         "extra operand '" + std::string(40, 'a') + "'..."},
        {{"-n", "3", "-k", "1", "--passes", "-"},
         "--passes -: standard output holds the report; give a file"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"-n"}, "option requires an argument -- 'n'"},
        {{"-n", "3", "--clusters"}, "option '--clusters' requires an argument"},
        {{"--p", "3"}, "option '--p' is ambiguous; possibilities: '--points' '--passes'"},
        {{"--quiet=yes"}, "option '--quiet' doesn't allow an argument"},
        {{"-x"}, "invalid option -- 'x'"},
    };
    for (const Case& c : cases) {
        const Outcome got = run(c.arguments);
        EXPECT_EQ(got.status, 2) << c.message;
        EXPECT_EQ(got.out, "") << c.message;
        // The comparison is exact and --quiet is not given, so it also shows that no seed line is
        // written before a usage error.
        EXPECT_EQ(got.err, "gridmedoids-run: " + c.message +
                               "\nTry 'gridmedoids-run --help' for more information.\n");
    }
    // With --input, k of 0 is refused once the file shows it has points.
    const Outcome zero = run({"--input", "-", "-k", "0", "--quiet"}, "1 1\n");
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.out, "");
    // No points with k of 0 is a valid run with an empty report, the same allowance that -n 0 has.
    const Outcome empty = run({"--input", "-", "-k", "0", "--quiet"}, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
}

TEST(Run, NumbersInOptionsFollowOneRule) {
    // Leading zeros and a sign as the dialogue's replies take them, for the
    // seed as for the counts; no blank anywhere.
    const Outcome plain = run({"-n", "5", "-k", "2", "--seed", "1", "--quiet"});
    // This run is the yardstick for the next one, so the test stops here if it fails.
    ASSERT_EQ(plain.status, 0);
    const Outcome zeros = run({"-n", "0005", "-k", "+2", "--seed", "00000000001", "--quiet"});
    EXPECT_EQ(zeros.status, 0) << zeros.err;
    EXPECT_EQ(zeros.out, plain.out);
    for (const std::vector<std::string>& blank : {std::vector<std::string>{"-n", "5 ", "-k", "2"},
                                                  {"-n", "5", "-k", " 2"},
                                                  {"-n", "5", "-k", "2", "--seed", "1 "}}) {
        // The message shows the two counts; in the last case it is the seed that holds the blank.
        EXPECT_EQ(run(blank).status, 2) << blank[1] << blank[3];
    }
}

TEST(Run, HelpAndVersionWinOverEveryMistake) {
    // The mistakes cover a bad number, an unknown option, an extra operand, two missing values and
    // a clash of options.
    for (const std::vector<std::string>& mistaken : {std::vector<std::string>{"-n", "x"},
                                                     {"--bogus"},
                                                     {"extra"},
                                                     {"--passes="},
                                                     {"-k"},
                                                     {"--seed", "-1", "--input", "-", "-n", "3"}}) {
        for (const std::string wins : {"--help", "--version", "--he", "--vers"}) {
            std::vector<std::string> arguments = mistaken;
            // The winning option goes first and the mistake after it, so the command may not stop
            // at the first mistake it meets later on. The short spellings --he and --vers must win
            // just as the full ones do.
            arguments.insert(arguments.begin(), wins);
            const Outcome got = run(arguments);
            EXPECT_EQ(got.status, 0) << wins << " after " << mistaken.front();
            EXPECT_EQ(got.err, "") << wins << " after " << mistaken.front();
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the output begins with this text.
            EXPECT_EQ(got.out.rfind(wins.starts_with("--h") ? "Usage: gridmedoids-run"
                                                            : "gridmedoids-run (gridmedoids) ",
                                    0),
                      0U)
                << wins << " after " << mistaken.front();
        }
    }
}

TEST(Run, HelpAndVersion) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: gridmedoids-run -n N -k K [OPTION]...\n", 0), 0U);
    for (const char* option : {"--points", "--clusters", "--seed", "--input", "--passes", "--quiet",
                               "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.err, "");
    // Neither the lone -n nor the missing --clusters counts as an error once --version is given.
    const Outcome version = run({"--version", "-n", "3"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind(
                  "gridmedoids-run (gridmedoids) " + std::string(common::kVersion) + "\n", 0),
              0U);
}

// The record's lines, read as a script would read them.
std::vector<nlohmann::json> passes_in(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::istringstream text(contents(path));
    for (std::string line; std::getline(text, line);) {
        // A malformed line makes parse throw, which fails the calling test, so reading the file
        // already checks that every line is a JSON value of its own.
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

nlohmann::json sizes_json(const std::vector<ClusterSize>& sizes) {
    // Starting from an explicit array makes an empty list compare equal to [] and not to null.
    // Each size becomes a pair, so cluster 3 with 7 points is [3, 7].
    nlohmann::json out = nlohmann::json::array();
    for (const ClusterSize& size : sizes) {
        out.push_back({size.cluster, size.points});
    }
    return out;
}

TEST(Run, ThePassesRecordIsTheDirectMethods) {
    const std::string path = testing::scratch() + "passes.jsonl";
    struct Case {
        std::string name;
        bool drawn;
        Cluster points;  // when not drawn
        std::int32_t n;  // when drawn
        std::int32_t k;
    };
    std::mt19937 gen(8);
    Cluster far_off;
    for (int i = 0; i < 120; ++i) {
        far_off.push_back({std::uniform_int_distribution<std::int32_t>(INT32_MIN, INT32_MAX)(gen),
                           std::uniform_int_distribution<std::int32_t>(-3, 3)(gen)});
    }
    // Each case uses either n or its own points, as the flag says. With nothing drawn there is
    // still one pass, with no centres and no moves, so the file has two lines.
    const Case cases[] = {
        {"drawn", true, {}, 500, 4},         {"drawn, k of 1", true, {}, 50, 1},
        {"drawn, many", true, {}, 900, 300}, {"nothing drawn", true, {}, 0, 3},
        {"far-off", false, far_off, 0, 3},   {"one point", false, {{4, 4}}, 0, 2}};
    for (const Case& c : cases) {
        const unsigned seed = 77;
        // The seed is written out as text here and must stay equal to the constant above, which
        // seeds the direct method.
        std::vector<std::string> arguments{"-k",      std::to_string(c.k), "--seed", "77",
                                           "--quiet", "--passes",          path};
        Cluster points = c.points;
        std::string input;
        if (c.drawn) {
            arguments.insert(arguments.end(), {"-n", std::to_string(c.n)});
            // Drawing the points and dealing them use one stream of random values, so there is no
            // second seeding between this loop and the direct method. Points that are read use no
            // values, so there the seed comes right before the deal.
            std::srand(seed);
            for (std::int32_t i = 0; i < c.n; ++i) {
                // x is drawn in a statement of its own before y, because swapping the two draws
                // would give other points.
                const std::int32_t x = random_below(20);
                points.push_back({x, random_below(5)});
            }
        } else {
            arguments.insert(arguments.end(), {"--input", "-"});
            input = points_text(points);
            std::srand(seed);
        }
        ClusteringRecord expected;
        // Only the record is wanted, so the returned clusters are dropped.
        direct::cluster_points_held(points.begin(), points.end(), c.k, expected);
        const Outcome got = run(arguments, input);
        ASSERT_EQ(got.status, 0) << c.name << ": " << got.err;
        const auto lines = passes_in(path);
        // One line for the deal comes before the passes: 3 passes make 4 lines. The test must stop
        // on a mismatch, since the lines are indexed below.
        ASSERT_EQ(lines.size(), expected.passes.size() + 1) << c.name;
        // Parsed objects are compared, so the order of the keys does not matter here; the next
        // test fixes the exact text.
        EXPECT_EQ(lines[0], (nlohmann::json{{"pass", 0},
                                            {"seed", seed},
                                            {"points", points.size()},
                                            {"clusters", c.k},
                                            {"sizes", sizes_json(expected.dealt)}}))
            << c.name;
        for (std::size_t p = 0; p < expected.passes.size(); ++p) {
            const PassRecord& pass = expected.passes[p];
            nlohmann::json centres = nlohmann::json::array();
            for (const ClusterCentre& centre : pass.centres) {
                centres.push_back({centre.cluster, centre.position.x, centre.position.y});
            }
            nlohmann::json line = lines[p + 1];
            const double total = line.at("total_distance").get<double>();
            // A sum of doubles depends on the order of its additions, so the total is allowed a
            // relative error of 1e-12, or that much outright when it is below 1. A total of
            // 5,000,000 may be off by 0.000005.
            EXPECT_NEAR(total, pass.total_distance, 1e-12 * std::max(1.0, pass.total_distance))
                << c.name << ", pass " << p + 1;
            // Taking the total out of the copied line lets everything else be compared exactly,
            // and a key that should not be there would fail too.
            line.erase("total_distance");
            EXPECT_EQ(line, (nlohmann::json{{"pass", p + 1},
                                            {"centres", centres},
                                            {"moved", pass.moved},
                                            {"sizes", sizes_json(pass.sizes)}}))
                << c.name << ", pass " << p + 1;
        }
        // The passes end only when one moves nothing, so the last line must say 0.
        EXPECT_EQ(lines.back().at("moved"), 0) << c.name;
    }
}

TEST(Run, ThePassesFileHoldsTheFixedFormLineByLine) {
    const std::string path = testing::scratch() + "passes-form.jsonl";
    const Outcome got =
        run({"--input", "-", "-k", "2", "--seed", "0", "--passes", path, "--quiet"}, "0 0\n3 4\n");
    ASSERT_EQ(got.status, 0) << got.err;
    // rand() after srand(0) deals by its values mod 2: the direct method
    // fixes the passes, the form is the one scripts rely on.
    std::srand(0);
    const int first = std::rand() % 2;
    const int second = std::rand() % 2;
    const std::string text = contents(path);
    // Sizes are listed by rising cluster number, so two different draws give the same text
    // whichever point went where. Two equal draws leave one cluster holding both points, for
    // example [[1, 2]] when both are 1.
    const std::string deal =
        first == second ? "[[" + std::to_string(first) + ", 2]]" : "[[0, 1], [1, 1]]";
    // The raw text is compared, so the order of the keys, the blanks after colons and commas and
    // the line end are all part of the promise.
    EXPECT_EQ(
        text.substr(0, text.find('\n') + 1),
        "{\"pass\": 0, \"seed\": 0, \"points\": 2, \"clusters\": 2, \"sizes\": " + deal + "}\n");
    EXPECT_NE(text.find("\"moved\": 0, \"sizes\": "), std::string::npos) << text;
    EXPECT_NE(text.find(", \"total_distance\": "), std::string::npos) << text;
}

}  // namespace
}  // namespace gridmedoids::run
