// SPDX-License-Identifier: MIT
#include "sweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "command.hpp"

namespace gridmedoids::map {
namespace {

// The bytes handed out in pieces of random sizes: what is read must not
// depend on how they come.
common::ReadSome pieces_of(const std::string& text) {
    // The closure owns copies of the text, the position and the generator, so a reader made from a
    // temporary string stays valid after the call. It is mutable because position and generator
    // carry over from one read to the next; seeding by the text's length makes the pieces the same
    // on each run.
    return [text, at = std::size_t{0},
            gen = std::mt19937(static_cast<unsigned>(text.size()))](std::span<char> room) mutable {
        const std::size_t most = std::uniform_int_distribution<std::size_t>(1, 9)(gen);
        // At least 1 byte is allowed per call, so with room to fill a return of 0 comes only once
        // the text is used up, which marks the end of input.
        const std::size_t size = std::min({room.size(), text.size() - at, most});
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
}

// The silhouette is pasted in as raw JSON text, so a caller can pass null, a number or a quoted
// string such as "wide" to build a line of the wrong type.
std::string line(int k, double total, const std::string& silhouette,
                 const std::string& name = "silhouette") {
    std::ostringstream out;
    out << R"({"k": )" << k << R"(, "clusters": )" << k << R"(, "passes": 2, "total_distance": )"
        << total << R"(, ")" << name << R"(": )" << silhouette << R"(, "seed": 1})" << '\n';
    return out.str();
}

TEST(Sweep, ReadsTheLinesAndFindsTheEarliestWidestSilhouette) {
    const std::string text = line(1, 100, "null") + line(2, 60, "0.5") + line(3, 40, "0.75") +
                             line(4, 35, "0.75") + line(5, 33, "-0.25");
    const Sweep sweep = read_sweep(pieces_of(text));
    // This must stop the test on failure, since the checks below index up to points[4].
    ASSERT_EQ(sweep.points.size(), 5U);
    EXPECT_FALSE(sweep.medoid_silhouette);
    EXPECT_FALSE(sweep.points[0].silhouette.has_value());
    EXPECT_EQ(sweep.points[4].silhouette, -0.25);
    EXPECT_EQ(sweep.points[1].total_distance, 60);
    // The result is an index into the points, not a k: index 2 is k = 3. It ties with k = 4 at
    // 0.75 and the earlier one wins.
    EXPECT_EQ(widest_silhouette(sweep), 2U);
    // The distance bars are scaled to the largest total, 100 giving 30 marks: 60 gives 18, 35
    // gives 10.5, shown as 11. The silhouette bars take 20 marks for 1, so 0.75 gives 15; a
    // negative value gets no bar and a null one a dash.
    EXPECT_EQ(
        sweep_text(sweep),
        "Total distance and silhouette across k (the widest silhouette at k = 3)\n"
        "         k    total distance                                  silhouette\n"
        "         1           100.000  ##############################        -\n"
        "         2            60.000  ##################               0.5000 ##########\n"
        "         3            40.000  ############                     0.7500 ############### <- "
        "widest\n"
        "         4            35.000  ###########                      0.7500 ###############\n"
        "         5            33.000  ##########                      -0.2500\n");
    const Sweep medoid = read_sweep(pieces_of(line(2, 5, "0.25", "medoid_silhouette")));
    EXPECT_TRUE(medoid.medoid_silhouette);
    EXPECT_NE(sweep_svg(medoid).find("medoid silhouette"), std::string::npos);
    // With null silhouettes alone there is no widest one, so the result is empty rather than index
    // 0.
    EXPECT_FALSE(widest_silhouette(read_sweep(pieces_of(line(1, 5, "null")))).has_value());
}

TEST(Sweep, ABadLineIsNamed) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string message;
    };
    const Case cases[] = {
        {"", 1, "the sweep holds no line"},
        {"[1]\n", 1, "a line of the sweep must be a JSON object"},
        {line(2, 5, "0.5") + "{\"k\": 3,\n", 2, "a line of the sweep must be a JSON object"},
        {line(2, 5, "0.5") + line(2, 4, "0.5"), 2, "\"k\" must rise from line to line"},
        {line(-1, 5, "0.5"), 1, R"("k" must be a whole number not below 0)"},
        {line(2, -5, "0.5"), 1, R"("total_distance" must be a number not below 0)"},
        {line(2, 5, "1.5"), 1, "a silhouette must lie between -1 and 1"},
        {line(2, 5, R"("wide")"), 1, "a silhouette must be a number or null"},
        {R"({"k": 2, "clusters": 2, "total_distance": 1})"
         "\n",
         1, R"(a line needs one of "silhouette" and "medoid_silhouette")"},
        {line(2, 5, "0.5") + line(3, 4, "0.5", "medoid_silhouette"), 2,
         "every line must give the same silhouette"},
    };
    for (const Case& c : cases) {
        try {
            (void)read_sweep(pieces_of(c.text));
            // Reached only when read_sweep returns normally, so a bad line that is accepted fails
            // here.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const SweepFault& fault) {
            EXPECT_EQ(fault.line(), c.line) << c.text;
            EXPECT_EQ(std::string(fault.what()), c.message) << c.text;
        }
    }
}

TEST(Sweep, TheCommandDrawsTheSweepAloneOrBesideTheReport) {
    const std::string sweep = line(2, 60, "0.5") + line(3, 40, "0.75");
    // Each call gets its own streams and surroundings, so no output or input position leaks from
    // one command into the next.
    const auto map = [&](const std::vector<std::string>& arguments, const std::string& input) {
        std::ostringstream out;
        std::ostringstream err;
        Surroundings surroundings;
        surroundings.standard_input = pieces_of(input);
        const int status = run_map(arguments, out, err, surroundings);
        return std::tuple(status, out.str(), err.str());
    };
    const auto [status, out, err] = map({"--sweep", "-"}, sweep);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, sweep_text(read_sweep(pieces_of(sweep))));
    // An object without "k" gets the same message as a negative one, here prefixed with the
    // input's name and line. Faults in the data exit with 1, mistakes in the arguments with 2.
    const auto [bad_status, bad_out, bad_err] = map({"--sweep", "-"}, "{}\n");
    EXPECT_EQ(bad_status, 1);
    EXPECT_EQ(bad_err,
              "gridmedoids-map: (standard input):1: \"k\" must be a whole number not below 0\n");
    const auto [missing_status, missing_out, missing_err] =
        map({"--sweep", "/nonexistent/sweep.jsonl"}, "");
    EXPECT_EQ(missing_status, 1);
    EXPECT_EQ(missing_out, "");
    EXPECT_EQ(
        missing_err,
        "gridmedoids-map: could not open /nonexistent/sweep.jsonl: No such file or directory\n");
    const auto [usage_status, usage_out, usage_err] = map({"--sweep", "-", "--json"}, sweep);
    EXPECT_EQ(usage_status, 2);
    // Only the first line is compared; whatever follows the message is left open.
    EXPECT_EQ(usage_err.substr(0, usage_err.find('\n')),
              "gridmedoids-map: --sweep without a report FILE draws the sweep alone: --passes and "
              "--json need the report");
}

}  // namespace
}  // namespace gridmedoids::map
