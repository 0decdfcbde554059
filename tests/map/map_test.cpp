// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "direct_clustering.hpp"
#include "grid_points.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/table_reader.hpp"
#include "point_printer.hpp"
#include "render.hpp"
#include "report_text.hpp"
#include "scratch.hpp"
#include "summary.hpp"
#include "version.hpp"

namespace gridmedoids::map {
namespace {

// Tests gridmedoids-map from its figures up to the whole command. The Summary tests turn report
// text into a Summary and compare it with figures worked out by hand or, in expect_agreement, with
// the direct method. The Command tests go through run, which hands run_map its arguments, input
// and surroundings in this process and returns the status and both output streams. Where a file is
// needed, it is written to the scratch directory first and its path passed as an argument.
const std::string kPrompts = "Enter number of poins Enter number of clasters ";
// Neither the prompts nor this closing text has a line end, so in a report the first point shares
// its line with the prompts and the input ends without a newline.
const std::string kClosing = "type any char";

// Takes reports of whole numbers; reports with decimals go through scaled_report, which also gives
// the number of decimals that summarize needs.
Summary summary_of(const std::string& report) { return summarize(formats::read_report(report)); }

TEST(Summary, FiguresWorkedOutByHand) {
    // Cluster 0: A (0,0), B (3,0), C (0,4); AB = 3, AC = 4, BC = 5. The sums
    // are A 7, B 8, C 9, so A is the medoid, with 0 + 3 + 4 = 7 to it.
    // Cluster 1: two points at (10,0): medoid (10,0), sum 0.
    // Silhouettes, s = (b - a) / max(a, b):
    //   A: a = (3 + 4) / 2 = 3.5, b = 10             -> 0.65
    //   B: a = (3 + 5) / 2 = 4,   b = 7              -> 3/7
    //   C: a = (4 + 5) / 2 = 4.5, b = sqrt(116)      -> 1 - 4.5 / sqrt(116)
    //   (10,0), twice: a = 0, b = (10 + 7 + sqrt(116)) / 3 -> 1
    const Summary s =
        summary_of(kPrompts + "0 : 0 0\n0 : 3 0\n0 : 0 4\n1 : 10 0\n1 : 10 0\n" + kClosing);
    // These two stop the test on failure, because the lines below index clusters[0] and
    // clusters[1].
    ASSERT_EQ(s.points, 5U);
    ASSERT_EQ(s.clusters.size(), 2U);
    const ClusterFigures& first = s.clusters[0];
    EXPECT_EQ(first.number, 0);
    EXPECT_EQ(first.points, 3U);
    EXPECT_EQ(first.medoid, (Point{0, 0}));
    // Compared exactly: the distances 0, 3 and 4 and their sum have no rounding. The silhouettes
    // go through a square root and several divisions, so they get a tolerance.
    EXPECT_EQ(first.distance_sum, 7.0);
    EXPECT_EQ(first.mean_distance, 7.0 / 3.0);
    const double c_width = 1.0 - 4.5 / std::sqrt(116.0);
    ASSERT_TRUE(first.silhouette.has_value());
    // About (0.65 + 0.4286 + 0.5822) / 3 = 0.5536, the mean width of the cluster's three points.
    EXPECT_NEAR(*first.silhouette, (0.65 + 3.0 / 7.0 + c_width) / 3.0, 1e-15);
    const ClusterFigures& second = s.clusters[1];
    EXPECT_EQ(second.medoid, (Point{10, 0}));
    EXPECT_EQ(second.distance_sum, 0.0);
    // Comparing the optional with a plain number is false when it is empty, so no has_value check
    // is needed first.
    EXPECT_EQ(second.silhouette, 1.0);
    EXPECT_EQ(s.total_distance, 7.0);
    ASSERT_TRUE(s.silhouette.has_value());
    // The overall figure is the mean over all five points, (1.6608 + 2) / 5 = 0.7322, not the mean
    // of the two clusters' means, which would be 0.7768.
    EXPECT_NEAR(*s.silhouette, (0.65 + 3.0 / 7.0 + c_width + 2.0) / 5.0, 1e-15);
}

// Swapping the two lines swaps the medoid, so report order alone breaks the tie. The last case
// reads clusters[1] because clusters come in ascending number: cluster 1 is at index 0 and cluster
// 4 at index 1, whichever appears first.
TEST(Summary, MedoidTiesGoToTheEarliestMemberInReportOrder) {
    // (0,0) and (2,0) both sum to 2.
    EXPECT_EQ(summary_of("4 : 2 0\n4 : 0 0\n").clusters[0].medoid, (Point{2, 0}));
    EXPECT_EQ(summary_of("4 : 0 0\n4 : 2 0\n").clusters[0].medoid, (Point{0, 0}));
    // Interleaved with another cluster, only the cluster's own order counts.
    EXPECT_EQ(summary_of("4 : 2 0\n1 : 0 0\n4 : 0 0\n").clusters[1].medoid, (Point{2, 0}));
}

// The two cases differ in kind. A lone point has no fellow members to average over and still gets
// a width, 0, while with a single cluster there is no other cluster to compare with, so the
// optional stays empty for the cluster and for the whole.
TEST(Summary, ALonePointHasWidthZeroAndOneClusterNone) {
    const Summary lone = summary_of("0 : 0 0\n0 : 1 0\n7 : 19 4\n");
    EXPECT_EQ(lone.clusters[1].silhouette, 0.0);
    EXPECT_EQ(lone.clusters[1].distance_sum, 0.0);

    const Summary one = summary_of("3 : 1 1\n3 : 2 2\n");
    EXPECT_FALSE(one.clusters[0].silhouette.has_value());
    EXPECT_FALSE(one.silhouette.has_value());
    // The missing silhouette has to show in both forms of output: in words in the text, as null in
    // the JSON.
    EXPECT_NE(summary_text(one, false).find("undefined (fewer than two clusters)"),
              std::string::npos);
    EXPECT_NE(summary_json(one).find("\"silhouette\": null"), std::string::npos);
}

// Input of no bytes, prompts with nothing between them and the closing text, and the same with a
// final line end all count as a report without points, not as a malformed one.
TEST(Summary, AnEmptyReportHasNoPoints) {
    for (const std::string& report :
         {std::string(), kPrompts + kClosing, kPrompts + kClosing + "\n"}) {
        const Summary s = summary_of(report);
        EXPECT_EQ(s.points, 0U);
        EXPECT_EQ(summary_text(s, false), "no points: the report is empty\n");
    }
}

using testing::report_of;

// Each cluster's medoid is what the direct method picks and each sum a
// plain summation in report order.
void expect_agreement(const std::string& report) {
    // The map ascends by cluster number, the order of the summary's clusters, and each vector
    // keeps report order, on which the medoid's ties and the rounding of the sum depend.
    std::map<std::int32_t, Cluster> members;
    std::istringstream lines(report);
    std::int32_t number = 0;
    std::string colon;
    Point p;
    // Extraction stops at the first thing that is not a number, so the reports given here must
    // come without prompts: "Enter" would end the loop before any point was read.
    while (lines >> number >> colon >> p.x >> p.y) {
        members[number].push_back(p);
    }
    const Summary s = summary_of(report);
    ASSERT_EQ(s.clusters.size(), members.size());
    std::size_t c = 0;
    for (const auto& [cluster, points] : members) {
        // The index steps along with the map, which works because the sizes were found equal and
        // both sides ascend.
        const ClusterFigures& figures = s.clusters[c++];
        EXPECT_EQ(figures.number, cluster);
        const Point medoid = *direct::find_medoid(points.begin(), points.end());
        EXPECT_EQ(figures.medoid, medoid) << "cluster " << cluster;
        double sum = 0;
        for (const Point& q : points) {
            // The sum is compared bit for bit below, so the distances must be added in report
            // order: floating-point addition in another order can round differently.
            sum += distance_to(q, medoid.x, medoid.y);
        }
        EXPECT_EQ(figures.distance_sum, sum) << "cluster " << cluster;
    }
}

TEST(Summary, AClusterOfMorePositionsThanByteCodesHoldAgrees) {
    // 557 members at 257 positions, 301 of them at (256, 0), the last one
    // that byte codes cannot tell from (0, 0).
    std::string report;
    for (std::int32_t x = 0; x <= 256; ++x) {
        report += testing::report_line(0, {x, 0});
    }
    for (int i = 0; i < 300; ++i) {
        report += testing::report_line(0, {256, 0});
    }
    expect_agreement(report);
    // From (256, 0) the distances sum to 1 + 2 + ... + 256 = 32896. From (255, 0) they sum to
    // 32640 for the positions to its left plus 301 for those at 256, 32941 in all, so the crowded
    // end wins. Counting the 301 at (0, 0) instead would move the medoid.
    EXPECT_EQ(summary_of(report).clusters.at(0).medoid, (Point{256, 0}));
}

TEST(Summary, AgreesWithTheDirectMethodOnTheEnginesReports) {
    // The rows include a run with a single cluster and one with far more clusters than points,
    // where many clusters stay empty.
    for (const auto& [n, k, seed] : {std::tuple{300, 3, 1U}, std::tuple{2000, 6, 2U},
                                     std::tuple{5000, 1, 3U}, std::tuple{40, 2147483647, 4U}}) {
        // The seed is set anew for each row, so a row gives the same points whatever ran before
        // it.
        std::srand(seed);
        const Cluster points = gridmedoids::testing::grid_points(static_cast<std::size_t>(n));
        const std::string report =
            report_of(direct::cluster_points_held(points.begin(), points.end(), k));
        expect_agreement(report);

        // The same lines shuffled: each cluster's members in another order.
        std::vector<std::string> lines;
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);) {
            // getline drops the line end; it is put back so that the lines stay apart once
            // shuffled and joined.
            lines.push_back(line + "\n");
        }
        // The order std::shuffle gives may differ between standard libraries. The check holds for
        // any order, since both sides work from the same shuffled text.
        std::shuffle(lines.begin(), lines.end(), std::mt19937(seed));
        std::string shuffled;
        for (const std::string& line : lines) {
            shuffled += line;
        }
        expect_agreement(shuffled);
    }
}

TEST(Summary, AgreesOffTheGridAndPastAByteOfPositions) {
    // 300 distinct positions, far apart and on the grid, in a few clusters:
    // the codes widen past 256 while the clusters fill.
    std::mt19937 random(9);
    std::string report;
    for (int i = 0; i < 3000; ++i) {
        const auto cluster = static_cast<std::int32_t>(random() % 4);
        // Only cluster 3 is stretched, to x values up to 29 * 100000 = 2900000; the other three
        // stay within 0 to 29.
        const auto x = static_cast<std::int32_t>(random() % 30) * (cluster == 3 ? 100000 : 1);
        // The cast comes before the subtraction, because 0 - 5 in the generator's unsigned type
        // would wrap to a huge number. The result runs from -5 to 4.
        const auto y = static_cast<std::int32_t>(random() % 10) - 5;
        report += testing::report_line(cluster, {x, y});
    }
    expect_agreement(report);
    const Summary s = summary_of(report);
    EXPECT_NE(summary_text(s, false).find("the points' own extent"), std::string::npos);
}

// What one run of the command leaves behind, with the two streams kept apart so that a test can
// demand that one of them stays empty.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Surroundings is taken by value and its standard_input replaced, so a caller sets the terminal
// flags and the clock there but gives input only through the second parameter.
Outcome run(const std::vector<std::string>& arguments, const std::string& input = {},
            Surroundings surroundings = {}) {
    std::ostringstream out;
    std::ostringstream err;
    // Hands out the input piece by piece: at remembers how far it has got, which is why the lambda
    // is mutable. With 10 bytes of input and room for 4 it gives 4, 4, 2 and then 0, and 0 means
    // the end.
    surroundings.standard_input = [input, at = std::size_t{0}](std::span<char> room) mutable {
        const std::size_t size = std::min(room.size(), input.size() - at);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
    const int status = run_map(arguments, out, err, surroundings);
    return {status, out.str(), err.str()};
}

using testing::scratch;

std::string temporary_file(const std::string& name, const std::string& text) {
    std::string path = scratch() + name;
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the path is returned. Binary mode keeps the bytes as given. A second call with the
    // same name overwrites the first file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Command, BadInputEndsWithItsLineQuotedAndStatusOne) {
    struct Case {
        std::string report;
        std::string message;
    };
    const std::string expected = "expected \"<cluster> : <x> <y>\", found ";
    // Each message begins with the file's name, "report", and the number of the bad line. A last
    // line that breaks off where it could still have gone on, such as "3 : 1", is told apart from
    // one that is wrong already. Quotes are cut after 40 characters and marked with "...", and
    // unprintable bytes appear as \x escapes.
    const Case cases[] = {
        {"0 : 1 2\n0 : 1\n0 : 3 4\n", "report:2: " + expected + "\"0 : 1\""},
        {"0 : 1 2\n3 : 1", "report:2: the input ends within a line: \"3 : 1\""},
        {"0 : 1 2\n3 :", "report:2: the input ends within a line: \"3 :\""},
        {"0 : 2147483648 2\n", "report:1: a number does not fit in 32 bits: \"0 : 2147483648 2\""},
        {"-2147483649 : 0 0\n",
         "report:1: a number does not fit in 32 bits: \"-2147483649 : 0 0\""},
        {"0 : 1 2\n\x01\xff\x1b[2J\n", "report:2: " + expected + R"("\x01\xff\x1b[2J")"},
        {"0 : 1 2 \n", "report:1: " + expected + "\"0 : 1 2 \""},
        {"0 :  1 2\n", "report:1: " + expected + "\"0 :  1 2\""},
        {"type any char\n0 : 1 2\n", "report:1: " + expected + "\"type any char\""},
        {"Enter number of poins 3", "report:1: " + expected + "\"Enter number of poins 3\""},
        {std::string(300, '7') + "\n",
         "report:1: a number does not fit in 32 bits: \"" + std::string(40, '7') + "\"..."},
        {"0 : 1 2\n" + std::string(300, 'x'),
         "report:2: " + expected + "\"" + std::string(40, 'x') + "\"..."},
    };
    for (const auto& c : cases) {
        const std::string path = temporary_file("report", c.report);
        // A picture is asked for as well, to show that nothing is written to it when the report
        // turns out to be bad.
        const Outcome r = run({"--svg", scratch() + "never.svg", path});
        EXPECT_EQ(r.status, 1) << c.report;
        EXPECT_EQ(r.out, "") << "nothing half-written";
        EXPECT_EQ(r.err, "gridmedoids-map: " + scratch() + c.message + "\n") << c.report;
        EXPECT_FALSE(std::ifstream(scratch() + "never.svg").good());
    }
}

// A missing file fails when it is opened, while a directory opens and fails at the first read,
// hence the two wordings. Both give the system's own reason after the path.
TEST(Command, FilesThatCannotBeRead) {
    const Outcome missing = run({"/nonexistent/report.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(
        missing.err,
        "gridmedoids-map: could not open /nonexistent/report.txt: No such file or directory\n");
    const Outcome directory = run({"/"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err, "gridmedoids-map: could not read /: Is a directory\n");
    // Reading a process's memory from address 0 fails as a broken disk does.
    const Outcome broken = run({"/proc/self/mem"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "gridmedoids-map: could not read /proc/self/mem: Input/output error\n");
    // The joined text is empty only if all three outputs are.
    EXPECT_EQ(missing.out + directory.out + broken.out, "");
}

TEST(Command, ReadsThePipedProgramAndStandardInput) {
    const std::string report = kPrompts + "0 : 1 1\n0 : 2 1\n1 : 15 3\n" + kClosing;
    const Outcome piped = run({}, report);
    EXPECT_EQ(piped.status, 0) << piped.err;
    // rfind limited to position 0 can match only at the very start, so this asks whether the
    // output begins with the line.
    EXPECT_EQ(piped.out.rfind("3 points in 2 clusters\n", 0), 0U) << piped.out;
    EXPECT_EQ(run({"-"}, report).out, piped.out);
    // After "--" the next argument is taken as a file even if it looks like an option.
    EXPECT_EQ(run({"--", temporary_file("piped", report)}).out, piped.out);
}

TEST(Command, UsageErrorsExitTwoWithAHint) {
    const std::string hint = "Try 'gridmedoids-map --help' for more information.\n";
    // An overlong option is quoted like an overlong line, by its first 40 characters: two dashes
    // and 38 of the thousand q's. "--h" fits both --html and --help, so it is refused, not
    // guessed.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"--color=sometimes"},
         "invalid argument 'sometimes' for '--color': valid are 'always', 'never' and 'auto'"},
        {{"--svg"}, "option '--svg' requires an argument"},
        {{"a", "b"}, "extra operand 'b'"},
        // The options of every command, parsed alike.
        {{"--svg="}, "option '--svg' requires an argument"},
        {{"--html", ""}, "option '--html' requires an argument"},
        {{"--passes="}, "option '--passes' requires an argument"},
        {{"--color="}, "invalid argument '' for '--color': valid are 'always', 'never' and 'auto'"},
        {{"--h"}, "option '--h' is ambiguous; possibilities: '--html' '--help'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"--json=yes"}, "option '--json' doesn't allow an argument"},
        {{"--" + std::string(1000, 'q')},
         "unrecognized option '--" + std::string(38, 'q') + "'..."},
    };
    for (const auto& [arguments, message] : cases) {
        const Outcome r = run(arguments);
        // Status 2 is for mistakes in the arguments; bad input and files that cannot be read end
        // with 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "gridmedoids-map: " + message + "\n" + hint);
        EXPECT_EQ(r.out, "");
    }
    // --help and --version win over any mistake.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"--help", "--bogus", "a", "b"},
                                                      {"--svg=", "--hel"}}) {
        // In the last list the faulty "--svg=" comes before "--hel", a shortened --help, and help
        // still wins, so the error cannot be reported as soon as it is met.
        const Outcome help = run(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: gridmedoids-map [OPTION]... [FILE]\n", 0), 0U);
    }
    EXPECT_EQ(run({"--color=sometimes", "--version"}).status, 0);
    // Long names may be abbreviated.
    EXPECT_EQ(run({"--js"}, "0 : 1 1\n").out.rfind("{\n", 0), 0U);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the first line is compared, leaving the rest of the version text free to change.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
              std::string("gridmedoids-map (gridmedoids) ") + std::string(common::kVersion));
}

TEST(Command, ColourOnATerminalUnlessToldOtherwise) {
    const std::string report = "0 : 1 1\n1 : 15 3\n";
    // Tells whether the output holds any escape sequence, given the arguments, whether output is a
    // terminal, and whether the surroundings ask for no colour.
    const auto coloured = [&](const std::vector<std::string>& arguments, bool terminal,
                              bool no_colour) {
        Surroundings surroundings;
        surroundings.out_is_terminal = terminal;
        surroundings.no_colour = no_colour;
        return run(arguments, report, surroundings).out.find("\x1b[") != std::string::npos;
    };
    // By default colour needs a terminal and no request against it. An explicit --color, even
    // without a value, outweighs both, and JSON stays plain even on a terminal.
    EXPECT_TRUE(coloured({}, true, false));
    EXPECT_FALSE(coloured({}, false, false));
    EXPECT_FALSE(coloured({}, true, true));
    EXPECT_TRUE(coloured({"--color=always"}, false, false));
    EXPECT_TRUE(coloured({"--color"}, false, true));
    EXPECT_FALSE(coloured({"--color=never"}, true, false));
    EXPECT_FALSE(coloured({"--json"}, true, false));
}

TEST(Command, JsonHasEveryFigureAsAField) {
    const Outcome r = run({"--json"}, "0 : 0 0\n0 : 3 0\n0 : 0 4\n1 : 10 0\n1 : 10 0\n");
    EXPECT_EQ(r.status, 0);
    // 7 / 3 appears with as many digits as it takes to read back the same double.
    EXPECT_NE(r.out.find("{\"number\": 0, \"points\": 3, \"medoid\": {\"x\": 0, \"y\": 0}, "
                         "\"distance_sum\": 7, \"mean_distance\": 2.3333333333333335, "
                         "\"silhouette\": "),
              std::string::npos)
        << r.out;
    // The two points at (10, 0) make one position, with its count and the clusters that share it.
    EXPECT_NE(r.out.find("{\"x\": 10, \"y\": 0, \"points\": 2, \"clusters\": [{\"number\": 1, "
                         "\"points\": 2}]}"),
              std::string::npos);
    EXPECT_NE(r.out.find("\"total_distance\": 7,"), std::string::npos);
}

// On a terminal's standard error, on a clock that moves a second at every
// reading: the exact silhouette of many positions told as it goes, the
// line erased at the end, the summary not changed by a byte; nothing told
// of the medoid silhouette, nor where standard error is no terminal.
TEST(Command, ATerminalIsToldTheExactSilhouettesProgress) {
    std::string report;
    // The x values all differ, so this makes 6000 distinct positions, enough work for progress to
    // be told. The product stays below 2^31: 5999 * 7919 = 47506081.
    for (std::int32_t i = 0; i < 6000; ++i) {
        report += testing::report_line(i % 3, {i, i * 7919 % 6007});
    }
    for (const std::string which : {"exact", "medoid"}) {
        const std::vector<std::string> arguments{"--silhouette", which};
        const Outcome plain = run(arguments, report);
        ASSERT_EQ(plain.status, 0);
        EXPECT_EQ(plain.err, "");
        Surroundings terminal;
        terminal.err_is_terminal = true;
        // Time passes with each reading and not with the machine's speed, so whether progress is
        // shown does not depend on how fast the test runs.
        terminal.clock = [now = std::chrono::steady_clock::time_point{}]() mutable {
            return now += std::chrono::seconds(1);
        };
        const Outcome told = run(arguments, report, terminal);
        ASSERT_EQ(told.status, 0);
        EXPECT_EQ(told.out, plain.out) << "not a byte of the summary changes";
        if (which == "medoid") {
            EXPECT_EQ(told.err, "");
            continue;
        }
        const std::string line = "\rgridmedoids-map: taking the exact silhouette: ";
        const std::size_t at = told.err.find(line);
        ASSERT_NE(at, std::string::npos) << told.err;
        const std::size_t percent = told.err.find('%', at);
        ASSERT_NE(percent, std::string::npos);
        // The digits between the line's fixed words and the percent sign. The first figure shown
        // must lie strictly between 0 and 100.
        const int shown = std::stoi(told.err.substr(at + line.size(), percent - at - line.size()));
        EXPECT_TRUE(shown > 0 && shown < 100) << shown;
        EXPECT_EQ(told.err.find('\n'), std::string::npos);
        // Skips the final carriage return and finds the one before it. Between the two only spaces
        // may stand, so the first other character after last must be the final one.
        const std::size_t last = told.err.rfind('\r', told.err.size() - 2);
        EXPECT_EQ(told.err.back(), '\r');
        EXPECT_EQ(told.err.find_first_not_of(' ', last + 1), told.err.size() - 1)
            << "erased at the end";
    }
}

// A report read from memory as gridmedoids-map reads its input.
formats::ScaledReport scaled_report(const std::string& text) {
    return formats::read_scaled_report([text, at = std::size_t{0}](std::span<char> room) mutable {
        // At most 7 bytes at a time, so that reads end inside numbers: "0 : 1.50 2.00" arrives as
        // "0 : 1.5" and "0 2.00", and the reader has to join them.
        const std::size_t size = std::min({room.size(), text.size() - at, std::size_t{7}});
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    });
}

TEST(Summary, ADecimalReportIsItsWholeNumbersInTheReportsUnits) {
    const std::string decimals =
        "0 : 1.50 2.00\n0 : -0.25 2.00\n0 : 3.00 4.10\n2 : 10.00 10.00\n2 : 11.00 10.25\n"
        "0 : 1.50 2.00\n";
    const std::string whole =
        "0 : 150 200\n0 : -25 200\n0 : 300 410\n2 : 1000 1000\n2 : 1100 1025\n0 : 150 200\n";
    const formats::ScaledReport read = scaled_report(decimals);
    ASSERT_EQ(read.decimals, 2);
    const Summary got = summarize(scaled_report(decimals).report, 2);
    const Summary expected = summarize(formats::read_report(whole));
    ASSERT_EQ(got.clusters.size(), expected.clusters.size());
    for (std::size_t i = 0; i < got.clusters.size(); ++i) {
        const ClusterFigures& g = got.clusters[i];
        const ClusterFigures& e = expected.clusters[i];
        EXPECT_EQ(g.number, e.number);
        EXPECT_EQ(g.points, e.points);
        // Medoids stay in the scaled whole numbers, 1.50 as 150; it takes the number of decimals
        // to show them as written.
        EXPECT_EQ(g.medoid.x, e.medoid.x);
        EXPECT_EQ(g.medoid.y, e.medoid.y);
        // Distances are in the report's units, divided by 100 for two decimals. The exact
        // comparison holds only if the sum is taken in whole units first and divided once.
        EXPECT_EQ(g.distance_sum, e.distance_sum / 100.0);
        EXPECT_EQ(g.mean_distance, e.mean_distance / 100.0);
        // A silhouette is a ratio of distances, so the scale cancels and it is not divided.
        EXPECT_EQ(g.silhouette, e.silhouette);
    }
    EXPECT_EQ(got.total_distance, expected.total_distance / 100.0);
    EXPECT_EQ(got.silhouette, expected.silhouette);
    // Whole numbers are read as ever, by the report's own reader.
    EXPECT_EQ(scaled_report(whole).decimals, 0);
}

TEST(Command, ADecimalReportShowsItsValuesAsWritten) {
    const std::string report = "0 : 1.50 2.00\n0 : 1.50 2.50\n0 : 3.00 4.00\n1 : 10.00 10.00\n";
    const Outcome text = run({}, report);
    ASSERT_EQ(text.status, 0) << text.err;
    // The medoid of cluster 0: (1.50, 2.50) has the sum 0.5 + 2.12 = 2.62, less than the 3.0 of
    // (1.50, 2.00) and the 4.62 of (3.00, 4.00). Trailing zeros are kept as the report wrote them.
    EXPECT_NE(text.out.find("(1.50, 2.50)"), std::string::npos) << text.out;
    // Drawn in their own extent, labelled in their units.
    EXPECT_NE(text.out.find("the points' own extent, in cells of 0.6008 by 0.4005"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n10.00 |"), std::string::npos) << text.out;
    const Outcome json = run({"--json"}, report);
    EXPECT_NE(json.out.find(R"("medoid": {"x": 1.50, "y": 2.50})"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"({"x": 10.00, "y": 10.00, "points": 1,)"), std::string::npos);
    const Outcome bad = run({}, "0 : 1.5 2\n1.5 2\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "gridmedoids-map: (standard input):2: expected \"<cluster> : <x> <y>\", found "
              "\"1.5 2\"\n");
}

TEST(Command, AWriteErrorIsAnError) {
    Surroundings surroundings;
    std::ostringstream err;
    // A stream without a buffer is in a failed state from the start, so it stands in for an output
    // that cannot be written.
    std::ostream out(nullptr);
    surroundings.standard_input = [](std::span<char>) { return std::size_t{0}; };
    EXPECT_EQ(run_map({}, out, err, surroundings), 1);
    EXPECT_EQ(err.str(), "gridmedoids-map: could not write to standard output\n");
    const Outcome svg = run({"--svg", "/nonexistent/map.svg"}, "0 : 1 1\n");
    EXPECT_EQ(svg.status, 1);
    EXPECT_EQ(svg.err,
              "gridmedoids-map: could not write /nonexistent/map.svg: No such file or directory\n");
    // Nothing has gone to standard output by the time the picture fails, so a failed run does not
    // look like a finished one.
    EXPECT_EQ(svg.out, "");
}

// Both clusters have two members whose sums tie, so the earlier is the medoid: (0,4) for cluster 0
// and (1,4) for cluster 1.
TEST(Map, MarksMedoidsSharedPositionsAndEmptyOnes) {
    const std::string text =
        summary_text(summary_of("0 : 0 4\n0 : 1 4\n1 : 1 4\n1 : 19 0\n"), false);
    // Row y = 4: cluster 0's medoid (0,4) alone, then (1,4) in both clusters
    // and cluster 1's medoid; row y = 0 ends with cluster 1's lone point.
    EXPECT_NE(text.find("4 |[0][+] .  ."), std::string::npos) << text;
    EXPECT_NE(text.find("0 | .  .  ."), std::string::npos) << text;
    EXPECT_NE(text.find("  cluster 0: 2 points\n  cluster 1: 2 points\n"), std::string::npos);
}

}  // namespace
}  // namespace gridmedoids::map
