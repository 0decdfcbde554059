// SPDX-License-Identifier: MIT
// The passes record read and checked against its report, and the passes
// as text: on runs recorded the direct way and on small records by hand.
#include "gridmedoids/formats/passes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "command.hpp"
#include "direct_passes.hpp"
#include "format.hpp"
#include "gridmedoids/formats/report.hpp"
#include "pass_views.hpp"
#include "render.hpp"
#include "report_text.hpp"
#include "scratch.hpp"
#include "summary.hpp"

namespace gridmedoids::map {
namespace {

using formats::read_passes;
using formats::read_report;

// Three points in two clusters, settled by the first pass: cluster 1's
// centre is (1, 0), the first of its two members whose sums tie.
const std::string kReport = "0 : 0 0\n1 : 1 0\n1 : 9 0\n";
// Pass 0 says how many points each cluster was dealt, as [cluster, points] pairs that add up to
// "points": 1 + 2 = 3. The line end is left out so that tests can join and edit the lines.
const std::string kDeal =
    R"({"pass": 0, "seed": 7, "points": 3, "clusters": 2, "sizes": [[0, 1], [1, 2]]})";
// Centres are [cluster, x, y]. The total is the distance of each point to its centre: 0 for (0,
// 0), 0 for (1, 0) and 8 for (9, 0). No point moved, so this may be the last pass.
const std::string kPass =
    R"({"pass": 1, "centres": [[0, 0, 0], [1, 1, 0]], "moved": 0, "sizes": [[0, 1], [1, 2]], "total_distance": 8})";
const std::string kRecord = kDeal + "\n" + kPass + "\n";

// Changes only the first place where from occurs. Callers count on this: the sizes followed
// directly by "}" occur only in the deal, as in the pass a comma follows them. If from is not
// found the test fails, so a case cannot pass by leaving the record as it was.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Puts the fault's line number and message into one string, or gives "accepted", so that a table
// can hold the whole expectation. An exception of another type is not caught and fails the test.
std::string fault_of(const std::string& record) {
    try {
        read_passes(std::string_view(record));
    } catch (const formats::FormatFault& fault) {
        return std::to_string(fault.line()) + ": " + fault.what();
    }
    return "accepted";
}

TEST(Passes, RecordsThatAreNotRecordsSayWhereAndWhy) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "1: the record is empty"},
        {"not json\n", "1: expected a JSON object, found \"not json\""},
        {"[1, 2]\n", "1: expected a JSON object, found \"[1, 2]\""},
        {std::string(60, '{') + "\n",
         "1: expected a JSON object, found \"" + std::string(40, '{') + "\"..."},
        {kDeal + "\n", "1: the record ends after the deal, before its first pass"},
        {replaced(kRecord, R"("seed": 7, )", ""), "1: no \"seed\""},
        {replaced(kRecord, R"("seed": 7)", R"("seed": 4294967296)"),
         "1: \"seed\" must be a whole number from 0 to 4294967295, not 4294967296"},
        {replaced(kRecord, R"("pass": 1)", R"("pass": 2)"), "2: expected pass 1, found pass 2"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", R"([[0, 1], [1, 2]], "start": "random"})"),
         R"(1: "start" must be "spread", as only the spread start tells it)"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", R"([[0, 1], [1, 2]], "start": 1})"),
         R"(1: "start" must be "spread", as only the spread start tells it)"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "[[1, 2], [0, 1]]}"),
         "1: the clusters in \"sizes\" must ascend, and 0 follows 1"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "[[0, 1], [2, 2]]}"),
         "1: a cluster in \"sizes\" must be a whole number from 0 to 1, not 2"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "[[0, 1], [1, 1]]}"),
         "1: the sizes add up to 2 points, not the 3 of the record"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "[[0, 1], [1, 2, 3]]}"),
         "1: \"sizes\" must be [[cluster, points], ...], not holding [1,2,3]"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "[[0, 1], [1, [2, [3]]]]}"),
         "1: \"sizes\" must be [[cluster, points], ...], not holding [1,[...]]"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "[[0, 1], [1, 2.5]]}"),
         "1: a size in \"sizes\" must be a whole number from 1 to 3, not 2.5"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "[[0, 1], 7]}"),
         "1: \"sizes\" must be [[cluster, points], ...], not holding 7"},
        {replaced(kRecord, "[[0, 1], [1, 2]]}", "{\"a\": 1}}"),
         "1: \"sizes\" must be [[cluster, points], ...]"},
        {replaced(kRecord, R"("pass": 1)", R"("pass": "1")"),
         R"(2: "pass" must be a whole number from 0 to 9223372036854775807, not "1")"},
        {replaced(kRecord, R"("pass": 1)", R"("pass": [1])"), "2: \"pass\" must be a number"},
        {replaced(kRecord, "[[0, 0, 0], [1, 1, 0]]", "[[0, 0, 0]]"),
         "2: cluster 1 held points at the start of the pass but has no centre"},
        {replaced(replaced(kRecord, "[[0, 1], [1, 2]]}", "[[1, 3]]}"), "[[0, 0, 0], [1, 1, 0]]",
                  "[[0, 0, 0], [1, 1, 0]]"),
         "2: cluster 0 has a centre but held no point at the start of the pass"},
        {replaced(kRecord, R"("moved": 0)", R"("moved": 1)"),
         "2: the record ends with pass 1, which moved 1 point: the last pass moves none"},
        {replaced(kRecord, R"("moved": 0)", R"("moved": 4)"),
         "2: \"moved\" must be a whole number from 0 to 3, not 4"},
        {replaced(kRecord, R"("total_distance": 8)", R"("total_distance": "8")"),
         "2: \"total_distance\" must be a number not below 0"},
        {kRecord + replaced(kPass, R"("pass": 1)", R"("pass": 2)") + "\n",
         "3: pass 1 moved nothing, so no pass follows it"},
    };
    for (const auto& [record, message] : cases) {
        // The record itself is the failure message, since many rows differ only in a few
        // characters.
        EXPECT_EQ(fault_of(record), message) << record;
    }
    // The last line may lack its line end; other keys are let be.
    EXPECT_EQ(fault_of(kDeal + "\n" + replaced(kPass, "{", R"({"note": [1, {"a": 2}], )")),
              "accepted");
}

// Reads both texts and lets views_of check one against the other. Views come out only when the two
// agree.
PassViews views_for(const std::string& record, const std::string& report) {
    return views_of(read_passes(std::string_view(record)), summarize(read_report(report)));
}

// Gives the reason why record and report do not belong together, or "agreed". It catches
// std::invalid_argument, the type that carries such a reason.
std::string disagreement(const std::string& record, const std::string& report) {
    try {
        views_for(record, report);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "agreed";
}

TEST(Passes, ARecordOfAnotherReportSaysWhereTheyDisagree) {
    // The unchanged pair must agree first, otherwise the refusals below would prove nothing about
    // the changes made.
    EXPECT_EQ(disagreement(kRecord, kReport), "agreed");
    EXPECT_EQ(disagreement(kRecord, kReport + "1 : 9 0\n"),
              "the record has 3 points, the report 4");
    EXPECT_EQ(disagreement(kRecord, "0 : 0 0\n0 : 1 0\n1 : 9 0\n"),
              "the last pass leaves cluster 0 with 1 point, the report with 2");
    // A centre is always one of the points, so (2, 0) cannot be one when the report has nothing
    // there.
    EXPECT_EQ(disagreement(replaced(kRecord, "[1, 1, 0]]", "[1, 2, 0]]"), kReport),
              "pass 1 has cluster 1's centre at (2, 0), where the report has no point");
    // With cluster 1's centre at (9, 0), the point at (1, 0) is 1 from cluster 0's centre and 8
    // from cluster 1's. It goes to cluster 0, which then has 2 points where the record says 1.
    EXPECT_EQ(disagreement(replaced(kRecord, "[1, 1, 0]]", "[1, 9, 0]]"), kReport),
              "pass 1's centres give cluster 0 2 points of the report, the record 1");
    // Here the sizes match, 1 and 2, yet (0, 0) and (9, 0) have changed places between the
    // clusters. Counting alone would miss it, so the positions have to be compared too.
    EXPECT_EQ(disagreement(kRecord, "0 : 9 0\n1 : 1 0\n1 : 0 0\n"),
              "the last pass puts the points at (0, 0) in cluster 0, the report in cluster 1");
}

TEST(Passes, FiguresThatTheCentresAndTheReportContradictAreRefused) {
    // Three passes: the second moves the point at (1, 0) into cluster 0,
    // the third moves nothing.
    const std::string report = "0 : 0 0\n0 : 1 0\n1 : 9 0\n";
    // In pass 2 cluster 1's centre goes from (1, 0) to (9, 0). The point at (1, 0) is now 1 from
    // (0, 0) and 8 from (9, 0), so it changes cluster and the total falls from 8 to 1. Pass 3
    // repeats the centres and moves nothing, which lets the record end.
    const std::string record =
        kDeal + "\n" +
        R"({"pass": 1, "centres": [[0, 0, 0], [1, 1, 0]], "moved": 1, "sizes": [[0, 1], [1, 2]], "total_distance": 8})"
        "\n"
        R"({"pass": 2, "centres": [[0, 0, 0], [1, 9, 0]], "moved": 1, "sizes": [[0, 2], [1, 1]], "total_distance": 1})"
        "\n"
        R"({"pass": 3, "centres": [[0, 0, 0], [1, 9, 0]], "moved": 0, "sizes": [[0, 2], [1, 1]], "total_distance": 1})"
        "\n";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"", "", "agreed"},
        {R"("moved": 1, "sizes": [[0, 2])", R"("moved": 2, "sizes": [[0, 2])",
         R"(line 3, "moved": 2 points, but the centres of passes 1 and 2 move 1 of the report's points)"},
        {R"("moved": 0, "sizes": [[0, 2], [1, 1]], "total_distance": 1})",
         R"("moved": 0, "sizes": [[0, 2], [1, 1]], "total_distance": 1e300})",
         R"(line 4, "total_distance": 1e+300, but the centres give the report's points a total distance of 1)"},
        {R"("total_distance": 8})", R"("total_distance": 8.000001})",
         R"(line 2, "total_distance": 8.000001, but the centres give the report's points a total distance of 8)"},
        // The next double above 8: the rounding of a sum in another order.
        {R"("total_distance": 8})", R"("total_distance": 8.000000000000002})", "agreed"},
        // Who moved in the first pass only the deal knew, point by point.
        {R"("moved": 1, "sizes": [[0, 1])", R"("moved": 3, "sizes": [[0, 1])", "agreed"},
    };
    // An empty text would be found at position 0, so the unchanged row has to skip replaced.
    for (const auto& [from, to, said] : cases) {
        EXPECT_EQ(disagreement(from.empty() ? record : replaced(record, from, to), report), said)
            << to;
    }
}

TEST(Passes, FiguresOfAnyMagnitudeArePrintedWhole) {
    // The nearest double to 1e300 is not a round number, so its exact digits are expected. There
    // are 301 before the point, far more than a small fixed buffer holds.
    EXPECT_EQ(
        detail::fixed(1e300, 3),
        "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786"
        "3713750804478640437044438328838781769425232353604305756447921847867069828483872009265"
        "7580373783023379478809005936895323497079994508111903896764088007465274278014249457925"
        "8788820056842838115669472196386865459400540160.000");
    // The longest case: a minus sign, 309 digits, the point and 3 decimals make 314 characters.
    EXPECT_EQ(detail::fixed(-1.7976931348623157e308, 3).size(), 314U);
    EXPECT_EQ(detail::fixed(8, 3), "8.000");
}

TEST(Passes, EveryPositionGoesToTheNearestCentreTheLowestOnTies) {
    // (5, 0) lies as far from (3, 0) as from (7, 0): cluster 2 has the
    // lower number of the two there, though it comes second in the centres.
    const std::string report = "2 : 3 0\n2 : 5 0\n4 : 7 0\n4 : 7 0\n";
    // The record allows five clusters, but only 2 and 4 hold points, so cluster numbers and
    // indexes into the lists differ. The total of 2 comes from the point at (5, 0) alone.
    const std::string record =
        R"({"pass": 0, "seed": 1, "points": 4, "clusters": 5, "sizes": [[2, 2], [4, 2]]})"
        "\n"
        R"({"pass": 1, "centres": [[2, 3, 0], [4, 7, 0]], "moved": 0, "sizes": [[2, 2], [4, 2]], "total_distance": 2})"
        "\n";
    const Summary summary = summarize(read_report(report));
    const PassViews views = views_for(record, report);
    // One view for the deal and one for pass 1, so index 1 below is the pass with that number.
    ASSERT_EQ(views.clusters.size(), 2U);
    // Positions are distinct places: the two points at (7, 0) make one entry, and the views hold
    // one value for each entry, in the same order.
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        const Point p = summary.positions[i].position;
        EXPECT_EQ(views.clusters[1][i], p.x == 7 ? 4 : 2) << p.x;
        // Only the positions where a centre stands are marked: (3, 0) and (7, 0), not (5, 0).
        EXPECT_EQ(views.centres[1][i] != 0, p.x != 5) << p.x;
    }
}

// Every position's nearest centre the direct way: the least distance over
// all centres, the lowest cluster number on ties.
std::int32_t nearest_directly(const std::vector<ClusterCentre>& centres, Point p) {
    // Starting from infinity, the first centre is always taken. Without centres the answer would
    // be 0, so callers pass at least one.
    double best = std::numeric_limits<double>::infinity();
    std::int32_t chosen = 0;
    for (const ClusterCentre& centre : centres) {
        const double d = distance_to(p, centre.position.x, centre.position.y);
        // On equal distances the cluster number decides, so the result does not depend on the
        // order in which the centres are listed.
        if (d < best || (d == best && centre.cluster < chosen)) {
            best = d;
            chosen = centre.cluster;
        }
    }
    return chosen;
}

TEST(Passes, PositionsAnywhereGoToTheNearestCentreAsTheDirectWayFinds) {
    // Positions spread over the whole 32-bit plane, along one line (far
    // more cells than centres if cut by area), beside their centres'
    // extent and far outside it, and on a small lattice where distances
    // tie; centres at some of them, a few at one position.
    std::mt19937 random(31);
    // The generator gives 32 unsigned bits and the cast folds the upper half onto the negative
    // numbers, so the whole signed range can come up.
    const auto wide = [&] { return static_cast<std::int32_t>(random()); };
    // One of the nine values from -4 to 4.
    const auto small = [&] { return static_cast<std::int32_t>(random() % 9) - 4; };
    for (int round = 0; round < 40; ++round) {
        // Each of the four shapes gets ten rounds, all drawn from the same generator, so the
        // rounds of one shape differ from each other.
        const int shape = round % 4;
        std::vector<Point> positions;
        for (int i = 0; i < 600; ++i) {
            switch (shape) {
                case 0:
                    positions.push_back({wide(), wide()});
                    break;
                case 1:
                    positions.push_back({wide(), 7});
                    break;
                case 2:
                    // The first 30 positions lie a million to the right, and every fiftieth lies
                    // two thousand million below. The least y, -4 - 2000000000, still fits in 32
                    // bits.
                    positions.push_back({small() * 1000 + (i < 30 ? 1000000 : 0),
                                         small() - (i % 50 == 0 ? 2000000000 : 0)});
                    break;
                default:
                    positions.push_back({small(), small()});
                    break;
            }
        }
        std::vector<ClusterCentre> centres;
        for (std::int32_t cluster = 0; cluster < 60; ++cluster) {
            // Centres are taken from the positions because a record with a centre off the report's
            // points would be refused. The test for cluster > 0 keeps the index cluster - 1 from
            // falling below zero.
            const Point at =
                positions[random() % 4 == 0 && cluster > 0 ? static_cast<std::size_t>(cluster - 1)
                                                           : random() % positions.size()];
            // Numbers go 0, 3, 6 up to 177, so they are not the same as indexes. This is why the
            // record below declares 180 clusters.
            centres.push_back({cluster * 3, at});
        }
        // The report: each position in its nearest centre's cluster, the
        // centres' own positions among them.
        std::map<std::int32_t, std::uint64_t> sizes;
        std::string report;
        double total = 0;
        for (const ClusterCentre& centre : centres) {
            // This adds 60 points to the 600, so the record and the sizes must be made from the
            // longer list.
            positions.push_back(centre.position);
        }
        for (const Point& p : positions) {
            const std::int32_t cluster = nearest_directly(centres, p);
            report += testing::report_line(cluster, p);
            ++sizes[cluster];
            // The cluster number came from these same centres, so the search finds one and own can
            // be read without a check.
            const auto own =
                std::find_if(centres.begin(), centres.end(),
                             [&](const ClusterCentre& c) { return c.cluster == cluster; });
            total += distance_to(p, own->position.x, own->position.y);
        }
        std::string dealt;
        std::string listed;
        for (const ClusterCentre& centre : centres) {
            // Every cluster with a centre must have held a point when the pass began, so each is
            // dealt one and cluster 0 the rest: 660 - 60 + 1 = 601, and 601 + 59 = 660 points in
            // all.
            dealt +=
                (dealt.empty() ? "[" : ", [") + std::to_string(centre.cluster) + ", " +
                std::to_string(centre.cluster == 0 ? positions.size() - centres.size() + 1 : 1) +
                "]";
            listed += (listed.empty() ? "[" : ", [") + std::to_string(centre.cluster) + ", " +
                      std::to_string(centre.position.x) + ", " + std::to_string(centre.position.y) +
                      "]";
        }
        std::string held;
        for (const auto& [cluster, count] : sizes) {
            held += (held.empty() ? "[" : ", [") + std::to_string(cluster) + ", " +
                    std::to_string(count) + "]";
        }
        // to_chars writes the shortest digits that read back as the same double, and 32 characters
        // are enough for that. std::to_string would keep six decimals, and the total might then no
        // longer match.
        std::array<char, 32> shortest{};
        const auto end =
            std::to_chars(shortest.data(), shortest.data() + shortest.size(), total).ptr;
        // "moved" is 0 so that the record may end here. The deal's sizes do not fit that, but who
        // moved in the first pass cannot be checked against the report.
        const std::string record =
            R"({"pass": 0, "seed": 1, "points": )" + std::to_string(positions.size()) +
            R"(, "clusters": 180, "sizes": [)" + dealt + "]}\n" + R"({"pass": 1, "centres": [)" +
            listed + R"(], "moved": 0, "sizes": [)" + held + R"(], "total_distance": )" +
            std::string(shortest.data(), end) + "}\n";
        const Summary summary = summarize(read_report(report));
        const PassViews views = views_for(record, report);
        ASSERT_EQ(views.clusters.size(), 2U);
        for (std::size_t i = 0; i < summary.positions.size(); ++i) {
            const Point p = summary.positions[i].position;
            // Stops at the first difference, as one wrong rule could otherwise print hundreds of
            // lines.
            ASSERT_EQ(views.clusters[1][i], nearest_directly(centres, p))
                << "round " << round << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST(Passes, TextShowsTheTableAndEachPassOnTheGrid) {
    const PassesRecord record = read_passes(std::string_view(kRecord));
    const Summary summary = summarize(read_report(kReport));
    const std::string text = passes_text(record, views_of(record, summary), summary);
    // A row of the grid without points, one cell for each x from 0 to 19; rows 4 to 1 are all like
    // this.
    const std::string dots = " .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .\n";
    // The whole text is compared, spaces included. Pass 0 has no centres, so its moves and
    // distance show as "-". In the last row the centres at x = 0 and x = 1 are in brackets, and
    // the point at x = 9 shows cluster 1, whose centre is nearer.
    EXPECT_EQ(text,
              "passes of 3 points in 2 clusters, seed 7\n"
              "\n"
              "pass  clusters holding points  points moved  total distance\n"
              "   0                        2             -               -\n"
              "   1                        2             0           8.000\n"
              "\n"
              "pass 0, the deal: cluster 0 1 point, cluster 1 2 points\n"
              "\n"
              "pass 1: 0 points moved, 2 clusters holding points, total distance 8.000\n"
              "centres: 0 at (0, 0), 1 at (1, 0)\n"
              "the cluster each position went to ([ ] the pass's centres, . no point)\n"
              "y\n"
              "4 |" +
                  dots + "3 |" + dots + "2 |" + dots + "1 |" + dots +
                  "0 |[0][1] .  .  .  .  .  .  .  1  .  .  .  .  .  .  .  .  .  .\n"
                  "  +------------------------------------------------------------\n"
                  "    0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19  x\n");
}

TEST(Passes, PassZeroIsNamedByTheStartOnRecord) {
    // Adds the key to the deal only, since the closing brace after the sizes occurs nowhere else
    // in the record.
    const std::string spread =
        replaced(kRecord, "[[0, 1], [1, 2]]}", R"([[0, 1], [1, 2]], "start": "spread"})");
    const Summary summary = summarize(read_report(kReport));
    for (const auto& [record_text, name] : {std::pair{kRecord, std::string("the deal")},
                                            std::pair{spread, std::string("the spread start")}}) {
        const PassesRecord record = read_passes(std::string_view(record_text));
        const PassViews views = views_of(record, summary);
        const std::string text = passes_text(record, views, summary);
        EXPECT_NE(text.find("\npass 0, " + name + ": cluster 0 1 point, cluster 1 2 points\n"),
                  std::string::npos)
            << text;
        // The ">" and "<" make the name the whole text of an element in the picture, not part of a
        // longer heading.
        EXPECT_NE(passes_svg(record, views, summary).find(">pass 0: " + name + "<"),
                  std::string::npos)
            << name;
        const std::string other = name == "the deal" ? "the spread start" : "the deal";
        // The other name must not appear anywhere, not just be missing from the heading.
        EXPECT_EQ(text.find(other), std::string::npos) << text;
    }
}

TEST(Passes, RunsRecordedTheDirectWayAgreeWithTheirReports) {
    for (const auto& [n, k, seed] :
         {std::tuple{2000, 3, 1U}, std::tuple{300, 7, 2U}, std::tuple{1, 1, 3U},
          std::tuple{5, 10, 4U}, std::tuple{3000, 30, 5U}, std::tuple{40, 2147483647, 6U},
          std::tuple{0, 0, 7U}}) {
        const auto recorded = testing::recorded_run(static_cast<std::size_t>(n), k, seed);
        const PassesRecord record = read_passes(std::string_view(recorded.record));
        const Summary summary = summarize(read_report(recorded.report));
        const PassViews views = views_of(record, summary);
        // The loops below index the views by pass number, so there must be one view for each pass,
        // the deal included.
        ASSERT_EQ(views.clusters.size(), pass_count(record));
        // From the second pass on every point of a position moves with
        // it, so the moves are those of the positions between the views.
        for (std::size_t p = 2; p < pass_count(record); ++p) {
            std::uint64_t moved = 0;
            for (std::size_t i = 0; i < summary.positions.size(); ++i) {
                // A position that changed cluster between two passes counts with all its points,
                // since the record counts points and not positions.
                moved += views.clusters[p][i] != views.clusters[p - 1][i]
                             ? summary.positions[i].points
                             : 0;
            }
            EXPECT_EQ(moved, pass_of(record, p).moved) << "pass " << p << " of " << n << " " << k;
        }
        const std::string text = passes_text(record, views, summary);
        for (std::size_t p = 1; p < pass_count(record); ++p) {
            // Looks for " point" without its ending, so that both "1 point" and "2 points" are
            // found.
            EXPECT_NE(text.find("\npass " + std::to_string(p) + ": " +
                                std::to_string(pass_of(record, p).moved) + " point"),
                      std::string::npos);
        }
    }
}

TEST(Passes, PicturesShowEachPassInOrderAndThePageEveryOne) {
    const auto recorded = testing::recorded_run(2000, 3, 1);
    const PassesRecord record = read_passes(std::string_view(recorded.record));
    const Summary summary = summarize(read_report(recorded.report));
    const PassViews views = views_of(record, summary);
    // At least the deal and two passes are needed, otherwise the loop below would never meet a
    // pass that is not the last.
    ASSERT_GE(pass_count(record), 3U);
    const std::size_t last = pass_count(record) - 1;
    const std::string svg = passes_svg(record, views, summary);
    std::size_t at = svg.find(">pass 0: the deal<");
    EXPECT_NE(at, std::string::npos);
    for (std::size_t p = 1; p <= last; ++p) {
        // Only the last pass has ": the result" after its figures; for the others the text ends
        // there, which the "<" checks.
        const std::string heading = ">pass " + std::to_string(p) + ": " +
                                    std::to_string(pass_of(record, p).moved) + " points moved" +
                                    (p == last ? ": the result" : "<");
        const std::size_t found = svg.find(heading, at);
        EXPECT_NE(found, std::string::npos) << heading;
        // The next search begins where this heading was found, so the headings must come in the
        // order of the passes.
        at = found;
    }
    // A small map for every pass but the last, which is the result's.
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        // Goes on one character after each find, so no occurrence is skipped.
        for (std::size_t i = text.find(part); i != std::string::npos; i = text.find(part, i + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(svg, "<svg x="), last);

    const std::string page = summary_html(summary, &record, &views);
    // The page has a part and a table row for each pass from 0 to last, so one more than last, and
    // the highest pass to choose is last itself.
    EXPECT_EQ(count(page, "class='pass' id='pass-"), last + 1);
    EXPECT_EQ(count(page, "<tr data-pass="), last + 1);
    EXPECT_NE(page.find("max='" + std::to_string(last) + "'"), std::string::npos);
    // Without a record the page needs no script and holds only the summary's own map.
    const std::string alone = summary_html(summary, nullptr, nullptr);
    EXPECT_EQ(count(alone, "<script"), 0U);
    EXPECT_EQ(count(alone, "<svg "), 1U);
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the command with nothing on standard input, so whatever a test wants read has to be in a
// file named among the arguments.
Outcome run(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    Surroundings surroundings;
    surroundings.standard_input = [](std::span<char>) { return std::size_t{0}; };
    const int status = run_map(arguments, out, err, surroundings);
    return {status, out.str(), err.str()};
}

// The file is complete when the path is returned, because the temporary stream closes at the end
// of its statement. Each test uses its own names, as a name used twice would replace the file.
std::string file_of(const std::string& name, const std::string& text) {
    std::string path = testing::scratch() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Passes, TheCommandShowsThePassesThenTheSummary) {
    const std::string report = file_of("passes-report", kReport);
    const std::string record = file_of("passes-record", kRecord);
    const Outcome shown = run({"--passes", record, report});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("passes of 3 points in 2 clusters, seed 7\n", 0), 0U) << shown.out;
    // The summary follows after an empty line, so the passes come before it and do not run into
    // it.
    EXPECT_NE(shown.out.find("\n\n3 points in 2 clusters\n"), std::string::npos);
    EXPECT_EQ(run({"--passes=" + record, report}).out, shown.out);

    // A bad record is reported with its own file and line, not the report's, and stops the command
    // before it prints anything.
    const Outcome bad = run({"--passes", file_of("passes-bad", kDeal + "\n"), report});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "gridmedoids-map: " + testing::scratch() +
                           "passes-bad:1: the record ends after the deal, before its first pass\n");
    // Both files are sound by themselves here, so the message names the two of them and no line.
    const Outcome other = run({"--passes", record, file_of("passes-other", kReport + "1 : 9 0\n")});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "gridmedoids-map: the passes in " + record +
                             " are not those of the report " + testing::scratch() +
                             "passes-other: the record has 3 points, the report 4\n");
    const Outcome missing = run({"--passes", "/nonexistent/record", report});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "gridmedoids-map: could not open /nonexistent/record: No such file or directory\n");
    // Reading a process's memory from address 0 fails as a broken disk does.
    const Outcome broken = run({"--passes", "/proc/self/mem", report});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "gridmedoids-map: could not read /proc/self/mem: Input/output error\n");
    const Outcome directory = run({"--passes", "/", report});
    EXPECT_EQ(directory.err, "gridmedoids-map: could not read /: Is a directory\n");
    EXPECT_EQ(broken.out + directory.out, "");
    // No report is named, so it would come from standard input, which the record has already
    // claimed. That is a mistake in the arguments, hence status 2.
    const Outcome both = run({"--passes", "-"});
    EXPECT_EQ(both.status, 2);
    // Only the first line is compared, since a usage error has a hint after it.
    EXPECT_EQ(both.err.substr(0, both.err.find('\n')),
              "gridmedoids-map: the passes and the report cannot both come from standard input");
    EXPECT_EQ(run({"--passes"}).status, 2);
}

TEST(Passes, ARecordOfDecimalsIsShownInTheFilesUnits) {
    // kReport's points in tenths, and its record as gridmedoids-run writes
    // it for them.
    const std::string report = file_of("tenths-report", "0 : 0.0 0.0\n1 : 0.1 0.0\n1 : 0.9 0.0\n");
    // The deal tells how many decimals the record's values have; it comes first, so this is known
    // before any centre is read.
    const std::string deal =
        replaced(kDeal, R"("clusters": 2, )", R"("clusters": 2, "decimals": 1, )");
    // Centres and total are both in the file's units: 8 tenths are 0.8.
    const std::string pass =
        replaced(replaced(kPass, "[[0, 0, 0], [1, 1, 0]]", "[[0, 0.0, 0.0], [1, 0.1, 0.0]]"),
                 R"("total_distance": 8)", R"("total_distance": 0.8)");
    const std::string record = file_of("tenths-record", deal + "\n" + pass + "\n");
    const Outcome shown = run({"--passes", record, report});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("   1                        2             0           0.800\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("total distance 0.800\ncentres: 0 at (0.0, 0.0), 1 at (0.1, 0.0)\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("total distance to the medoids: 0.800\n"), std::string::npos);

    // The total is left in tenths, ten times too large. The message gives both figures in the
    // file's units, 8 against 0.8.
    const Outcome scaled =
        run({"--passes",
             file_of("tenths-scaled", replaced(deal + "\n" + pass + "\n", "0.8}", "8}")), report});
    EXPECT_EQ(scaled.status, 1);
    EXPECT_EQ(scaled.err, "gridmedoids-map: the passes in " + testing::scratch() +
                              "tenths-scaled are not those of the report " + report +
                              ": line 2, \"total_distance\": 8, but the centres give the report's "
                              "points a total distance of 0.8\n");
    // A record without "decimals" counts as having none, and that is compared before any position
    // is.
    const Outcome whole = run({"--passes", file_of("tenths-whole", kRecord), report});
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(whole.err, "gridmedoids-map: the passes in " + testing::scratch() +
                             "tenths-whole are not those of the report " + report +
                             ": the record's values have 0 decimals, the report's 1\n");
    // 0.2 is a proper value with one decimal, so the record reads well and fails only against the
    // report, with the position written in the report's form.
    const Outcome elsewhere =
        run({"--passes",
             file_of("tenths-elsewhere",
                     replaced(deal + "\n" + pass + "\n", "[1, 0.1, 0.0]", "[1, 0.2, 0.0]")),
             report});
    EXPECT_NE(elsewhere.err.find(
                  "pass 1 has cluster 1's centre at (0.2, 0.0), where the report has no point"),
              std::string::npos)
        << elsewhere.err;
}

}  // namespace
}  // namespace gridmedoids::map
