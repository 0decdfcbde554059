// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace gridmedoids::common {
namespace {

// Pins the exact wording and the exit statuses of the shared message helpers. The two that report
// a failure write to the stream they are given and return the status, 1 for memory and 2 for
// usage, so a string stream can catch the text.
TEST(Messages, CountsAgreeInNumber) {
    EXPECT_EQ(count_of(1, "point"), "1 point");
    // -1 takes the singular as 1 does, while 0 takes the plural.
    EXPECT_EQ(count_of(-1, "cluster"), "-1 cluster");
    EXPECT_EQ(count_of(0, "cluster"), "0 clusters");
    EXPECT_EQ(count_of(2, "point"), "2 points");
    EXPECT_EQ(count_of(2147483647, "cluster"), "2147483647 clusters");
}

TEST(Messages, MemoryTellsTheCountsOnceKnown) {
    std::ostringstream err;
    EXPECT_EQ(fail_for_memory(err, kRunName), 1);
    EXPECT_EQ(fail_for_memory(err, kDialogueName, RunCounts{2147483647, 1}), 1);
    EXPECT_EQ(fail_for_memory(err, kMapName, RunCounts{-1, 0}), 1);
    // One comparison covers all three calls, so their order counts too.
    EXPECT_EQ(err.str(),
              "gridmedoids-run: not enough memory\n"
              "gridmedoids: not enough memory for 2147483647 points in 1 cluster\n"
              "gridmedoids-map: not enough memory for -1 point in 0 clusters\n");
}

TEST(Messages, AUsageErrorPointsToTheHelp) {
    std::ostringstream err;
    EXPECT_EQ(usage_error(err, kMapName, "extra operand 'b'"), 2);
    EXPECT_EQ(err.str(),
              "gridmedoids-map: extra operand 'b'\n"
              "Try 'gridmedoids-map --help' for more information.\n");
}

}  // namespace
}  // namespace gridmedoids::common
