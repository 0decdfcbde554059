// SPDX-License-Identifier: MIT
// The passes record read back is what was written.
#include "gridmedoids/formats/passes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "point_printer.hpp"

namespace gridmedoids::formats {
namespace {

TEST(PassesRecord, ReadsBackWhatItWrote) {
    ClusteringRecord record;
    record.dealt = {{0, 2}, {2, 1}};
    record.passes.push_back({{{0, {1, 0}}, {2, {-2147483647 - 1, 2147483647}}}, 1, {{0, 3}}, 0.1});
    record.passes.push_back({{{0, {1, 0}}}, 0, {{0, 3}}, 1e300});
    const RunHeader run{4294967295U, 3, 2147483647};
    const std::string text = passes_json_lines(run, record);
    const PassesRecord back = read_passes(std::string_view(text));
    EXPECT_EQ(back.run.seed, run.seed);
    EXPECT_EQ(back.run.points, run.points);
    EXPECT_EQ(back.run.clusters, run.clusters);
    EXPECT_EQ(back.record.dealt, record.dealt);
    ASSERT_EQ(back.record.passes.size(), record.passes.size());
    for (std::size_t p = 0; p < record.passes.size(); ++p) {
        EXPECT_EQ(back.record.passes[p].centres, record.passes[p].centres) << p;
        EXPECT_EQ(back.record.passes[p].moved, record.passes[p].moved) << p;
        EXPECT_EQ(back.record.passes[p].sizes, record.passes[p].sizes) << p;
        EXPECT_EQ(back.record.passes[p].total_distance, record.passes[p].total_distance) << p;
    }
    EXPECT_EQ(passes_json_lines(back.run, back.record), text);
    EXPECT_EQ(back.run.start, RecordedStart::deal);
    EXPECT_EQ(text.find("start"), std::string::npos);

    RunHeader spread = run;
    spread.start = RecordedStart::spread;
    const std::string spread_text = passes_json_lines(spread, record);
    EXPECT_EQ(spread_text.substr(0, spread_text.find('\n')),
              text.substr(0, text.find("}\n")) + R"(, "start": "spread"})");
    EXPECT_EQ(read_passes(std::string_view(spread_text)).run.start, RecordedStart::spread);
}

}  // namespace
}  // namespace gridmedoids::formats
