// SPDX-License-Identifier: MIT
// The passes record read back is what was written.
#include "gridmedoids/formats/passes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "point_printer.hpp"

namespace gridmedoids::formats {
namespace {

// Each test builds a clustering record by hand, writes it with passes_json_lines, feeds the text
// to read_passes and compares the result with the record or with exact text. The tests cover the
// limits of the 32-bit fields, the optional "start" and "decimals" keys, and the wording and line
// number of faults. Positions are held as whole numbers throughout; a run's decimals change only
// how they are written and read.
TEST(PassesRecord, ReadsBackWhatItWrote) {
    ClusteringRecord record;
    // Cluster 1 is left out, so the numbers read back must come from the pairs and not from their
    // place in the list.
    record.dealt = {{0, 2}, {2, 1}};
    // The lowest 32-bit value is spelt as a subtraction because 2147483648 does not fit in an int,
    // and narrowing is an error inside braces. 0.1 has no exact binary form, so the exact
    // comparison below holds only if enough digits are written.
    record.passes.push_back({{{0, {1, 0}}, {2, {-2147483647 - 1, 2147483647}}}, 1, {{0, 3}}, 0.1});
    record.passes.push_back({{{0, {1, 0}}}, 0, {{0, 3}}, 1e300});
    const RunHeader run{4294967295U, 3, 2147483647};
    const std::string text = passes_json_lines(run, record);
    const PassesRecord back = read_passes(std::string_view(text));
    EXPECT_EQ(back.run.seed, run.seed);
    EXPECT_EQ(back.run.points, run.points);
    EXPECT_EQ(back.run.clusters, run.clusters);
    EXPECT_EQ(back.record.dealt, record.dealt);
    // Stops the test here on a mismatch, as the loop would index past the end of a shorter list.
    ASSERT_EQ(back.record.passes.size(), record.passes.size());
    for (std::size_t p = 0; p < record.passes.size(); ++p) {
        EXPECT_EQ(back.record.passes[p].centres, record.passes[p].centres) << p;
        EXPECT_EQ(back.record.passes[p].moved, record.passes[p].moved) << p;
        EXPECT_EQ(back.record.passes[p].sizes, record.passes[p].sizes) << p;
        EXPECT_EQ(back.record.passes[p].total_distance, record.passes[p].total_distance) << p;
    }
    // Writing the result again must give the same bytes.
    EXPECT_EQ(passes_json_lines(back.run, back.record), text);
    EXPECT_EQ(back.run.start, RecordedStart::deal);
    // A dealt start is told by the key's absence.
    EXPECT_EQ(text.find("start"), std::string::npos);

    RunHeader spread = run;
    spread.start = RecordedStart::spread;
    const std::string spread_text = passes_json_lines(spread, record);
    // The first "}\n" in the text ends the deal's line, so the expected line is that one with its
    // brace replaced by one more key.
    EXPECT_EQ(spread_text.substr(0, spread_text.find('\n')),
              text.substr(0, text.find("}\n")) + R"(, "start": "spread"})");
    EXPECT_EQ(read_passes(std::string_view(spread_text)).run.start, RecordedStart::spread);
}

TEST(PassesRecord, DecimalsAreTheFilesUnitsAndWholeNumbersStayAsTheyWere) {
    ClusteringRecord record;
    record.dealt = {{0, 2}, {1, 1}};
    record.passes.push_back({{{0, {150, -5}}, {1, {-2147483647 - 1, 0}}}, 1, {{0, 3}}, 0.25});
    record.passes.push_back({{{0, {150, -5}}}, 0, {{0, 3}}, 2.5});
    RunHeader run{7, 3, 2};
    // Whole numbers: no "decimals", the centres as digits.
    EXPECT_EQ(passes_json_lines(run, record),
              R"({"pass": 0, "seed": 7, "points": 3, "clusters": 2, "sizes": [[0, 2], [1, 1]]})"
              "\n"
              R"({"pass": 1, "centres": [[0, 150, -5], [1, -2147483648, 0]], "moved": 1, )"
              R"("sizes": [[0, 3]], "total_distance": 0.25})"
              "\n"
              R"({"pass": 2, "centres": [[0, 150, -5]], "moved": 0, "sizes": [[0, 3]], )"
              R"("total_distance": 2.5})"
              "\n");
    // The same record now counts in hundredths: 150 is written 1.50, -5 is -0.05 and 0 is 0.00.
    // The total distance is not scaled and stays 0.25.
    run.decimals = 2;
    const std::string text = passes_json_lines(run, record);
    EXPECT_EQ(text,
              R"({"pass": 0, "seed": 7, "points": 3, "clusters": 2, "decimals": 2, )"
              R"("sizes": [[0, 2], [1, 1]]})"
              "\n"
              R"({"pass": 1, "centres": [[0, 1.50, -0.05], [1, -21474836.48, 0.00]], "moved": 1, )"
              R"("sizes": [[0, 3]], "total_distance": 0.25})"
              "\n"
              R"({"pass": 2, "centres": [[0, 1.50, -0.05]], "moved": 0, "sizes": [[0, 3]], )"
              R"("total_distance": 2.5})"
              "\n");
    const PassesRecord back = read_passes(std::string_view(text));
    EXPECT_EQ(back.run.decimals, 2);
    ASSERT_EQ(back.record.passes.size(), 2U);
    // The centres come back as the stored whole numbers, 1.50 as 150.
    EXPECT_EQ(back.record.passes[0].centres, record.passes[0].centres);
    EXPECT_EQ(back.record.passes[1].total_distance, 2.5);
    EXPECT_EQ(passes_json_lines(back.run, back.record), text);
}

TEST(PassesRecord, CentresWithDecimalsAreReadExactlyAsWrittenOrRefused) {
    const std::string deal =
        R"({"pass": 0, "seed": 7, "points": 1, "clusters": 1, "decimals": 3, "sizes": [[0, 1]]})"
        "\n";
    const auto centre_of = [&](const std::string& x) -> std::string {
        const std::string text = deal + R"({"pass": 1, "centres": [[0, )" + x +
                                 R"(, 1]], "moved": 0, "sizes": [[0, 1]], "total_distance": 0})" +
                                 "\n";
        try {
            return std::to_string(
                read_passes(std::string_view(text)).record.passes[0].centres[0].position.x);
        } catch (const FormatFault& fault) {
            return std::to_string(fault.line()) + ": " + fault.what();
        }
    };
    // The 32-bit limits divided by 1000, for three decimals.
    const std::string range = "from -2147483.648 to 2147483.647, not ";
    // A value is scaled by 1000 and must then be whole: 125e-3 gives 125, while 0.0001 would give
    // 0.1 and is refused, not rounded. The limits are not symmetric: -2147483.648 fits,
    // 2147483.648 is one unit too many.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"1.250", "1250"},
        {"1.25", "1250"},  // fewer decimals than the record's
        {"-2", "-2000"},   // a whole number
        {"0.1e1", "1000"},
        {"125e-3", "125"},
        {"-2147483.648", "-2147483648"},
        {"2147483.647", "2147483647"},
        {"0.0001", "2: a centre's x must be a number of at most 3 decimals " + range + "0.0001"},
        {"2147483.648",
         "2: a centre's x must be a number of at most 3 decimals " + range + "2147483.648"},
        {"9999999999",
         "2: a centre's x must be a number of at most 3 decimals " + range + "9999999999"},
        {"\"1.5\"", "2: a centre's x must be a number of at most 3 decimals " + range + "\"1.5\""},
    };
    for (const auto& [x, expected] : cases) {
        EXPECT_EQ(centre_of(x), expected) << x;
    }
    // The deal's decimals are those a run can have.
    const std::string too_many =
        R"({"pass": 0, "seed": 7, "points": 1, "clusters": 1, "decimals": 10, "sizes": [[0, 1]]})"
        "\n";
    try {
        read_passes(std::string_view(too_many));
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << "10 decimals taken";
    } catch (const FormatFault& fault) {
        EXPECT_STREQ(fault.what(), "\"decimals\" must be a whole number from 0 to 9, not 10");
    }
}

}  // namespace
}  // namespace gridmedoids::formats
