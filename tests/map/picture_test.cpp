// SPDX-License-Identifier: MIT
// The pictures of points anywhere: the medoid silhouette against a direct
// computation, the cells of the density view against cells counted here,
// and every note of the SVG on the page too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "direct_passes.hpp"
#include "gridmedoids/formats/passes.hpp"
#include "gridmedoids/formats/report.hpp"
#include "pass_views.hpp"
#include "raster.hpp"
#include "render.hpp"
#include "summary.hpp"

namespace gridmedoids::map {
namespace {

using formats::read_passes;
using formats::read_report;

// One line of a report, held as numbers. The tests build it as {cluster, {x, y}}, so the order of
// the fields matters.
struct Line {
    std::int32_t cluster;
    Point point;
};

// Writes one "cluster : x y" line per point, in the order given: {2, {5, -1}} becomes "2 : 5 -1".
// No lines give an empty text. The tests keep the points they passed in, so a result read back
// from this text can be checked against them.
std::string report_of(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) {
        text += std::to_string(line.cluster) + " : " + std::to_string(line.point.x) + " " +
                std::to_string(line.point.y) + "\n";
    }
    return text;
}

// Three blobs off the grid, and a few strays, each point's cluster its
// nearest blob's but for every tenth point.
std::vector<Line> blobs(std::size_t points, unsigned seed) {
    // The seed is fixed, but the standard leaves the algorithm of normal_distribution open, so the
    // points may differ between standard libraries. Tests on blobs should compute what they expect
    // from the points, not hold fixed figures.
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0, 6);
    const std::array<Point, 3> centres = {Point{10, 10}, Point{60, 15}, Point{35, 60}};
    std::vector<Line> lines;
    for (std::size_t i = 0; i < points; ++i) {
        const std::size_t blob = i % 3;
        // Inside braces the two draws happen left to right, x before y, so the order is settled by
        // the language.
        const Point p{centres[blob].x + static_cast<std::int32_t>(std::lround(spread(random))),
                      centres[blob].y + static_cast<std::int32_t>(std::lround(spread(random)))};
        // Every tenth point goes to the next blob's cluster: i = 10 is drawn round blob 1 but put
        // in cluster 2, and i = 20, round blob 2, wraps to cluster 0. Such points usually lie
        // nearer another medoid than their own, so negative widths are tested too.
        lines.push_back({static_cast<std::int32_t>(i % 10 == 0 ? (blob + 1) % 3 : blob), p});
    }
    return lines;
}

// Each difference is taken in double, as its square would not fit 32 bits for coordinates near
// 2000000000, which one of the tests below uses.
double distance(const Point& a, const Point& b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

TEST(MedoidSilhouette, WorkedOutByHand) {
    // Cluster 0: A (0,0) the medoid, B (3,0), C (0,4); cluster 1: (10,0)
    // twice. s = (b - a) / max(a, b) with a the distance to the own medoid
    // and b to the other: A 1, B (7 - 3) / 7, C 1 - 4 / sqrt(116), (10,0) 1.
    const Summary s = summarize(read_report("0 : 0 0\n0 : 3 0\n0 : 0 4\n1 : 10 0\n1 : 10 0\n"),
                                SilhouetteChoice::medoid);
    EXPECT_EQ(s.silhouette_kind, SilhouetteKind::medoid);
    const double c = 1 - 4 / std::sqrt(116.0);
    // The mean over cluster 0's three points: A gives 1, B gives 4 / 7, C gives c.
    EXPECT_NEAR(*s.clusters[0].silhouette, (1 + 4.0 / 7 + c) / 3, 1e-15);
    // Exact equality holds here: both points lie on their own medoid, so a is 0 and the width is
    // 10 / 10.
    EXPECT_EQ(*s.clusters[1].silhouette, 1.0);
    // The mean runs over points, not over clusters: the 2 is the two points at (10,0) with a width
    // of 1 each, and the divisor is all five points.
    EXPECT_NEAR(*s.silhouette, (1 + 4.0 / 7 + c + 2) / 5, 1e-15);
}

// The medoid silhouette against one worked out point by point: each
// point's distance to its medoid and to every other medoid.
void expect_direct_medoid_silhouette(const std::vector<Line>& lines) {
    const Summary s = summarize(read_report(report_of(lines)), SilhouetteChoice::medoid);
    // The medoids are taken from the summary under test, so this checks the widths that follow
    // from them and not whether the medoids are well chosen.
    std::map<std::int32_t, Point> medoid;
    for (const ClusterFigures& c : s.clusters) {
        medoid[c.number] = c.medoid;
    }
    std::map<std::int32_t, std::pair<double, std::size_t>> widths;
    double all = 0;
    for (const Line& line : lines) {
        const double a = distance(line.point, medoid[line.cluster]);
        // Starts above any distance and is lowered by each other medoid. With a single cluster it
        // would stay infinite and the width would be NaN, so callers must pass at least two
        // clusters.
        double b = INFINITY;
        for (const auto& [number, other] : medoid) {
            if (number != line.cluster) {
                b = std::min(b, distance(line.point, other));
            }
        }
        // Both distances are 0 when a point lies on its own medoid and on another cluster's as
        // well; the width is then 0 instead of 0 / 0.
        const double width = std::max(a, b) == 0 ? 0 : (b - a) / std::max(a, b);
        // The first access to a cluster creates a sum and a count of zero, so nothing has to be
        // set up beforehand.
        widths[line.cluster].first += width;
        ++widths[line.cluster].second;
        all += width;
    }
    for (const ClusterFigures& c : s.clusters) {
        const auto [sum, count] = widths[c.number];
        // The tolerance leaves room for the same widths being added in another order, which rounds
        // differently.
        EXPECT_NEAR(*c.silhouette, sum / static_cast<double>(count), 1e-12) << c.number;
    }
    EXPECT_NEAR(*s.silhouette, all / static_cast<double>(lines.size()), 1e-12);
}

TEST(MedoidSilhouette, AgreesWithADirectComputation) {
    expect_direct_medoid_silhouette(blobs(3000, 4));
    // Many clusters, their medoids across the plane and some sharing an x,
    // for the search that passes medoids by; and far apart, past 2^26.
    std::mt19937 random(12);
    // The spread sets the plane's size. At 1000, x is a multiple of 20 up to 980; at 2000000000, a
    // multiple of 40000000 up to 1960000000. With 50 values of x for 200 clusters, some medoids
    // must share one.
    for (const std::int32_t spread : {1000, 2000000000}) {
        std::vector<Line> lines;
        for (std::int32_t i = 0; i < 4000; ++i) {
            const auto x = static_cast<std::int32_t>(random() % 50) * (spread / 50);
            const auto y = static_cast<std::int32_t>(random() % static_cast<unsigned>(spread));
            // The cluster follows from i alone, not from the place: each of the 200 clusters gets
            // 20 points scattered over the whole plane, so the nearest other medoid can be
            // anywhere.
            lines.push_back({i % 200, {x, y}});
        }
        expect_direct_medoid_silhouette(lines);
    }
}

TEST(MedoidSilhouette, TakenPastTheBoundOrWhenAskedFor) {
    std::vector<Line> lines;
    // The <= makes one point more than the bound. Each has its own x, so they are all distinct
    // positions and none merge to bring the count back under it.
    for (std::int32_t i = 0; i <= static_cast<std::int32_t>(kExactSilhouettePositions); ++i) {
        lines.push_back({i % 2, {i, i % 7}});
    }
    EXPECT_EQ(summarize(read_report(report_of(lines))).silhouette_kind, SilhouetteKind::medoid);
    const std::string small = "0 : 0 0\n1 : 5 5\n1 : 6 5\n";
    // Three positions with no choice given: the exact silhouette is the default for a small
    // report. The next call asks for the medoid one on the same report, so only the argument can
    // account for the change.
    EXPECT_EQ(summarize(read_report(small)).silhouette_kind, SilhouetteKind::exact);
    const Summary asked = summarize(read_report(small), SilhouetteChoice::medoid);
    EXPECT_EQ(asked.silhouette_kind, SilhouetteKind::medoid);
    // Said wherever the figure is shown.
    EXPECT_NE(summary_text(asked, false).find("mean medoid silhouette width: "), std::string::npos);
    EXPECT_NE(summary_json(asked).find(R"("silhouette_kind": "medoid")"), std::string::npos);
    EXPECT_NE(summary_svg(asked).find("the medoid silhouette: "), std::string::npos);
    EXPECT_NE(summary_html(asked, nullptr, nullptr).find("mean medoid silhouette width: "),
              std::string::npos);
    EXPECT_NE(summary_json(summarize(read_report(small))).find(R"("silhouette_kind": "exact")"),
              std::string::npos);
}

// gridmedoids-map run in-process on `report`: its status, output and errors.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Runs the program's entry point with string streams for output and errors, and with `report`
// served as standard input, so no process or file is needed.
Ran run_on(const std::vector<std::string>& arguments, const std::string& report) {
    Surroundings surroundings;
    // Serves the report in pieces. The lambda owns a copy of the text and, being mutable, keeps
    // its place in `at` between calls. Each call copies what fits: 42 bytes read into a room of 16
    // come as 16, 16 and 10, then 0. From then on it returns 0, as it does at once for an empty
    // report.
    surroundings.standard_input = [report, at = std::size_t{0}](std::span<char> room) mutable {
        const std::size_t size = std::min(room.size(), report.size() - at);
        std::copy_n(report.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_map(arguments, out, err, surroundings);
    return {status, out.str(), err.str()};
}

TEST(MedoidSilhouette, ChosenOnTheCommandLine) {
    const std::string report = "0 : 0 0\n0 : 3 0\n0 : 0 4\n1 : 10 0\n1 : 10 0\n";
    // The value may be joined with = or follow as the next argument, and the option may stand
    // before or after --json.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--silhouette=medoid", "--json"},
          std::vector<std::string>{"--json", "--silhouette", "medoid"}}) {
        const Ran medoid = run_on(arguments, report);
        EXPECT_EQ(medoid.status, 0) << medoid.err;
        EXPECT_NE(medoid.out.find(R"("silhouette_kind": "medoid")"), std::string::npos);
    }
    // The report has five points, so auto settles on exact as well and both words must give the
    // same kind.
    for (const std::string which : {"exact", "auto"}) {
        const Ran exact = run_on({"--json", "--silhouette=" + which}, report);
        EXPECT_EQ(exact.status, 0) << exact.err;
        EXPECT_NE(exact.out.find(R"("silhouette_kind": "exact")"), std::string::npos) << which;
    }
    // An unknown value and a missing one are both refused: status 2, the option named among the
    // errors, and nothing on the output.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--silhouette=fast"},
                                                  std::vector<std::string>{"--silhouette"}}) {
        const Ran refused = run_on(wrong, report);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("--silhouette"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

TEST(Density, CellsTakeTheClusterHoldingMostOfTheirPoints) {
    const std::vector<Line> lines = blobs(2000, 8);
    const Summary s = summarize(read_report(report_of(lines)));
    const Raster raster{-5.5, -7.25, 4.5, 3.0, 20, 30};
    // Counted here, point by point: (row, column) -> cluster -> points.
    std::map<std::pair<std::size_t, std::size_t>, std::map<std::int32_t, std::uint64_t>> counted;
    for (const Line& line : lines) {
        // The cell index along one axis. Points before the first cell count in it and points past
        // the last count in that one, so none is dropped. The sign is tested before the cast
        // because converting a negative double to an unsigned type is undefined.
        const auto index = [](double at, double from, double size, std::size_t count) {
            const double i = std::floor((at - from) / size);
            return i < 0 ? std::size_t{0} : std::min(count - 1, static_cast<std::size_t>(i));
        };
        ++counted[{index(line.point.y, raster.bottom, raster.height, raster.rows),
                   index(line.point.x, raster.left, raster.width, raster.columns)}][line.cluster];
    }
    const std::vector<Cell> cells = majority_cells(raster, parts_of(s));
    // Cells without points are not listed, so the sizes must match. This has to be an ASSERT: the
    // loop below steps `expected` once per cell and would run past the end if there were more
    // cells.
    ASSERT_EQ(cells.size(), counted.size());
    auto expected = counted.begin();
    for (const Cell& cell : cells) {
        // The map's keys sort by row and then column, so this holds majority_cells to that order
        // as well as to the right cells.
        ASSERT_EQ(std::make_pair(cell.row, cell.column), expected->first);
        std::int32_t most = 0;
        std::uint64_t best = 0;
        std::uint64_t all = 0;
        // Clusters come in ascending order and only a strictly greater count replaces the best, so
        // a tie goes to the lowest number: three points each of clusters 0 and 2 give 0.
        for (const auto& [cluster, points] : expected->second) {
            all += points;
            if (points > best) {
                best = points;
                most = cluster;
            }
        }
        EXPECT_EQ(cell.cluster, most) << cell.row << ", " << cell.column;
        // The cell's figure counts the points of all its clusters, not just those of the one that
        // holds most.
        EXPECT_EQ(cell.points, all);
        ++expected;
    }
}

TEST(TerminalMap, EachCellShowsTheClusterHoldingMostOfItsPointsAndTheMedoids) {
    // 72 by 30 positions: 24 cells of 3 across and rows of 2 up, exact in
    // the text's words.
    std::mt19937 random(6);
    // The two corner points fix the extent at 72 by 30 whatever the random points turn out to be;
    // the cell size asserted below depends on it.
    std::vector<Line> lines{{0, {0, 0}}, {1, {71, 29}}};
    for (int i = 0; i < 600; ++i) {
        const auto x = static_cast<std::int32_t>(random() % 72);
        const auto y = static_cast<std::int32_t>(random() % 30);
        // Left of x = 36 about one point in five belongs to cluster 2, so cells there can be
        // mixed; to the right all are cluster 1. As 36 is a multiple of 3, no cell straddles the
        // border.
        lines.push_back({x < 36 ? (random() % 5 == 0 ? 2 : 0) : 1, {x, y}});
    }
    const Summary s = summarize(read_report(report_of(lines)));
    const std::string text = summary_text(s, false);
    ASSERT_NE(text.find("in cells of 3 by 2\n"), std::string::npos) << text;
    std::map<std::pair<std::size_t, std::size_t>, std::map<std::int32_t, int>> counted;
    for (const Line& line : lines) {
        // Integer division gives the cell, with row 0 at the bottom: the corner (71, 29) falls in
        // row 14, column 23.
        ++counted[{static_cast<std::size_t>(line.point.y / 2),
                   static_cast<std::size_t>(line.point.x / 3)}][line.cluster];
    }
    std::map<std::pair<std::size_t, std::size_t>, std::int32_t> medoids;
    for (const ClusterFigures& c : s.clusters) {
        // try_emplace keeps the entry already there, so when medoids share a cell the cluster
        // listed first in the summary is the one expected.
        medoids.try_emplace(
            {static_cast<std::size_t>(c.medoid.y / 2), static_cast<std::size_t>(c.medoid.x / 3)},
            c.number);
    }
    // The first map's rows, from the top.
    std::size_t at = text.find("y\n", text.find("clusters in each cell")) + 2;
    // Counts from 14 down to 0, since the text runs from the top while rows are numbered from the
    // bottom. The test is made before the decrement, so row 0 is still visited and the unsigned
    // counter ends the loop in time.
    for (std::size_t row = 15; row-- > 0;) {
        const std::size_t end = text.find('\n', at);
        std::string cells = text.substr(at, end - at);
        // Drops the margin up to and including the axis, leaving only the cells.
        cells = cells.substr(cells.find(" |") + 2);
        // Pads the row to its full 72 characters, so that a line ending early still yields 24
        // cells of three.
        cells.resize(std::size_t{24} * 3, ' ');
        for (std::size_t column = 0; column < 24; ++column) {
            // Built by append: g++ 12 at -O3 warns falsely of "..." + string.
            std::string expected = " . ";
            // A medoid's mark takes precedence over the majority, and a cell with neither keeps
            // the dot.
            if (const auto medoid = medoids.find({row, column}); medoid != medoids.end()) {
                expected = std::string("[").append(std::to_string(medoid->second)).append("]");
            } else if (const auto cell = counted.find({row, column}); cell != counted.end()) {
                // max_element returns the first of equal counts, and the map is sorted by cluster,
                // so ties go to the lowest number here too.
                const auto most = std::max_element(
                    cell->second.begin(), cell->second.end(),
                    [](const auto& a, const auto& b) { return a.second < b.second; });
                expected = std::string(" ").append(std::to_string(most->first)).append(" ");
            }
            EXPECT_EQ(cells.substr(3 * column, 3), expected)
                << "row " << row << ", column " << column << "\n"
                << text;
        }
        at = end + 1;
    }
    // After 15 rows the next line must be the bottom axis, which shows that the map has no further
    // rows.
    EXPECT_EQ(text.substr(at, 4), "   +") << text;
}

TEST(OwnPicture, PastFiveHundredMedoidsCellsAreMarkedNotNumbered) {
    std::mt19937 random(2);
    // The last count whose medoids are numbered and the first whose cells are marked instead. Each
    // cluster has a single point, which is therefore its medoid.
    for (const std::int32_t clusters : {500, 501}) {
        std::vector<Line> lines;
        lines.reserve(static_cast<std::size_t>(clusters));
        for (std::int32_t c = 0; c < clusters; ++c) {
            lines.push_back({c,
                             {static_cast<std::int32_t>(random() % 3000),
                              static_cast<std::int32_t>(random() % 2000)}});
        }
        const std::string svg = summary_svg(summarize(read_report(report_of(lines))));
        const std::size_t from = svg.find("<g class='medoids'");
        ASSERT_NE(from, std::string::npos);
        // Only the medoids' group is searched, up to the first closing tag, so texts elsewhere in
        // the picture are not counted.
        const std::string marks = svg.substr(from, svg.find("</g>", from) - from);
        std::size_t numbers = 0;
        for (std::size_t at = marks.find("<text"); at != std::string::npos;
             at = marks.find("<text", at + 1)) {
            ++numbers;
        }
        EXPECT_EQ(numbers, clusters == 500 ? 500U : 0U);
        EXPECT_EQ(marks.find("<path") != std::string::npos, clusters == 501);
        EXPECT_EQ(svg.find("a black square marks each cell holding a medoid") != std::string::npos,
                  clusters == 501);
    }
}

// The text of every element `tag` between `from` and the next `to`.
std::string texts_in(const std::string& text, const std::string& from, const std::string& to,
                     const std::string& tag) {
    const std::size_t begin = text.find(from);
    if (begin == std::string::npos) {
        return "(none)";
    }
    const std::size_t end = text.find(to, begin);
    std::string words;
    // When no further tag is found, `at` becomes npos, the largest value, so the same comparison
    // ends the loop.
    for (std::size_t at = text.find("<" + tag, begin); at < end;
         at = text.find("<" + tag, at + 1)) {
        const std::size_t start = text.find('>', at) + 1;
        if (!words.empty()) {
            words += ' ';
        }
        words += text.substr(start, text.find('<', start) - start);
    }
    return words;
}

TEST(Notes, ThePageCarriesEveryNoteOfThePicture) {
    std::vector<Line> many;  // 300 clusters on the grid, sharing positions
    for (std::int32_t c = 0; c < 300; ++c) {
        for (std::int32_t i = 0; i <= c % 3; ++i) {
            // Each cluster has one to three points, 600 in all, on a grid of only 20 by 5
            // positions, so many clusters must share positions.
            many.push_back({c, {(c + i) % 20, c % 5}});
        }
    }
    std::vector<Line> many_own;  // 600 clusters off the grid
    many_own.reserve(600);
    for (std::int32_t c = 0; c < 600; ++c) {
        // 37 has no factor in common with 1000, so the 600 values of x all differ and no two
        // clusters share a position.
        many_own.push_back({c, {c * 37 % 1000, c * 53 % 700}});
    }
    std::vector<Line> dense;  // past the density view's bound
    dense.reserve(5000);
    for (std::int32_t i = 0; i < 5000; ++i) {
        // Fills a lattice of 100 by 50, with steps of 3 across and 2 up, so all 5000 positions are
        // distinct.
        dense.push_back({i % 9, {i % 100 * 3, i / 100 * 2}});
    }
    const struct {
        const char* name;
        std::string report;
        SilhouetteChoice choice;
        std::size_t notes;  // at least
    } cases[] = {
        {"one cluster on the grid", "0 : 1 1\n0 : 2 2\n", SilhouetteChoice::automatic, 1},
        {"a shared position", "0 : 1 1\n1 : 1 1\n1 : 5 2\n", SilhouetteChoice::automatic, 2},
        {"300 clusters", report_of(many), SilhouetteChoice::automatic, 4},
        {"own points", report_of(blobs(900, 3)), SilhouetteChoice::automatic, 2},
        {"own points, medoid silhouette", report_of(blobs(900, 3)), SilhouetteChoice::medoid, 3},
        {"the density view", report_of(dense), SilhouetteChoice::automatic, 2},
        {"too many medoids to number", report_of(many_own), SilhouetteChoice::automatic, 3},
    };
    for (const auto& c : cases) {
        const Summary s = summarize(read_report(c.report), c.choice);
        const std::string svg = summary_svg(s);
        const std::string page = summary_html(s, nullptr, nullptr);
        const std::string in_svg =
            texts_in(svg, "<g fill='#333333' font-size='12'>", "</g>", "text");
        const std::string on_page = texts_in(page, "<ul id='notes'>", "</ul>", "li");
        // Compares the words and order of the notes, gathered from the picture's text elements and
        // from the page's list items.
        EXPECT_EQ(in_svg, on_page) << c.name;
        std::size_t notes = 0;
        for (std::size_t at = page.find("<li>"); at != std::string::npos;
             at = page.find("<li>", at + 1)) {
            ++notes;
        }
        // Equality alone would also hold if notes were lost from both sides, so each case sets a
        // least number as well.
        EXPECT_GE(notes, c.notes) << c.name << ": " << on_page;
    }
}

TEST(PassesPicture, SmallMapsLegibleTheDealLabelledEveryDealtClusterNamed) {
    // Ten clusters asked for, four at the end.
    const auto run = testing::recorded_run(2000, 10, 3);
    const PassesRecord record = read_passes(std::string_view(run.record));
    const Summary summary = summarize(read_report(run.report));
    // Some dealt clusters must be gone by the end, or the legend's "none at the end" wording would
    // not be reached below.
    ASSERT_LT(summary.clusters.size(), 10U);
    const PassViews views = views_of(record, summary);
    const std::string svg = passes_svg(record, views, summary);
    // The terminal's pass maps in the clusters' colours, as the result's.
    EXPECT_NE(passes_text(record, views, summary, true).find("\x1b[38;5;"), std::string::npos);
    EXPECT_EQ(passes_text(record, views, summary, false).find('\x1b'), std::string::npos);
    // Each small map: its size as shown against its own, and its labels'.
    std::size_t small = 0;
    for (std::size_t at = svg.find("<svg x="); at != std::string::npos;
         at = svg.find("<svg x=", at + 1)) {
        const std::size_t end = svg.find("</svg>", at);
        const std::string map = svg.substr(at, end - at);
        // The offsets 7 and 13 are the lengths of the strings searched for, and stod stops at the
        // first character that is not part of the number.
        const double shown = std::stod(map.substr(map.find("width='") + 7));
        const double own = std::stod(map.substr(map.find("viewBox='0 0 ") + 13));
        if (shown == own) {
            continue;  // the result, full size
        }
        ++small;
        for (std::size_t f = map.find("font-size='"); f != std::string::npos;
             f = map.find("font-size='", f + 1)) {
            // A label's size on the page is its own size times the map's scale: 12 in a map 400
            // wide shown at 300 comes to 9, just enough.
            EXPECT_GE(std::stod(map.substr(f + 11)) * shown / own, 9.0) << map.substr(0, 200);
        }
    }
    // All passes but one are drawn small; the remaining map is the full-size result skipped above.
    EXPECT_EQ(small, record.record.passes.size() - 1);
    for (const auto& [cluster, points] : record.record.dealt) {
        const std::string number = std::to_string(cluster);
        const std::int32_t dealt = cluster;
        const bool holds = std::any_of(summary.clusters.begin(), summary.clusters.end(),
                                       [&](const ClusterFigures& c) { return c.number == dealt; });
        // The leading '>' ties the number to the start of its text, so cluster 3 is not found
        // inside "13: ". A cluster that survives needs only its number and a colon; one that is
        // gone must also state how many points it was dealt.
        EXPECT_NE(svg.find(">" + number +
                           (holds ? ": " : ": none at the end, dealt " + std::to_string(points))),
                  std::string::npos)
            << "cluster " << cluster << " is not in the legend";
        // Its part of the deal's bar: its number, and its points where
        // they fit.
        EXPECT_TRUE(svg.find(">" + number + ": " + std::to_string(points) + "</text>") !=
                        std::string::npos ||
                    svg.find(">" + number + "</text>") != std::string::npos)
            << "cluster " << cluster << "'s part of the deal";
    }
}

}  // namespace
}  // namespace gridmedoids::map
