// SPDX-License-Identifier: MIT
#include "quoting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gridmedoids::common {
namespace {

// Checks how text is made fit for a message: quoted with escapes, quoted only when a name needs
// it, or cut to a length.
TEST(Messages, TextInQuotesIsPrintableAscii) {
    EXPECT_EQ(in_quotes(".5"), "\".5\"");
    // The length is given because the string would otherwise end at the zero byte.
    EXPECT_EQ(in_quotes(std::string("a\0b", 3)), "\"a\\x00b\"");
    EXPECT_EQ(in_quotes("\x7f\x1b[2J\xff"), "\"\\x7f\\x1b[2J\\xff\"");
    EXPECT_EQ(in_quotes("say \"hi\" \\"), "\"say \\\"hi\\\" \\\\\"");
}

TEST(Messages, NamesAreQuotedOnlyWhenTheyNeedIt) {
    EXPECT_EQ(shown_name("dir/points.txt"), "dir/points.txt");
    EXPECT_EQ(shown_name("my points"), "\"my points\"");
    EXPECT_EQ(shown_name(""), "\"\"");
    EXPECT_EQ(shown_name("a\nb"), "\"a\\x0ab\"");
}

TEST(Messages, LongLinesAreCutWithAnEllipsis) {
    EXPECT_EQ(excerpt_in_quotes("12 x", 4), "\"12 x\"");
    // The quotes do not count towards the limit, and the ellipsis stands outside them.
    EXPECT_EQ(excerpt_in_quotes("12 xy", 4), "\"12 x\"...");
    EXPECT_EQ(excerpt_in_quotes("", 4), "\"\"");
}

}  // namespace
}  // namespace gridmedoids::common
