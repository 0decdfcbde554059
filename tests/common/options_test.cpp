// SPDX-License-Identifier: MIT
#include "options.hpp"

#include <getopt.h>  // getopt: left in the middle of a parse, as another caller may leave it
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace gridmedoids::common {
namespace {

using Value = KnownOption::Value;

// Checks parse_options against a small table of options: which spellings it accepts, how it words
// mistakes, and that one parse does not affect the next. The table mixes options with and without
// a short letter, 0 standing for none, and the three kinds of value; two names begin with "p" so
// that an abbreviation can be ambiguous. The helpers turn each outcome into strings, parsed for
// what was accepted and usage_error for the message that was thrown.
constexpr std::array kKnown{
    KnownOption{"points", 'n', Value::required}, KnownOption{"passes", 0, Value::required},
    KnownOption{"quiet", 'q', Value::none},      KnownOption{"color", 0, Value::optional},
    KnownOption{"help", 0, Value::none},
};

// Each option as "name=value", then the operands.
std::vector<std::string> parsed(const std::vector<std::string>& arguments) {
    const ParsedArguments got = parse_options(kKnown, arguments);
    std::vector<std::string> shown;
    for (const GivenOption& option : got.options) {
        // option.known is an index into the table, so a short letter or an abbreviation shows
        // under the full name.
        shown.push_back(std::string(kKnown[option.known].name) + "=" + option.value);
    }
    shown.insert(shown.end(), got.operands.begin(), got.operands.end());
    return shown;
}

std::string usage_error(const std::vector<std::string>& arguments) {
    try {
        parse_options(kKnown, arguments);
    } catch (const UsageError& error) {
        return error.message;
    }
    // Reached only when nothing was thrown, so a mistake that is let through fails its comparison
    // with a readable text.
    return "(accepted)";
}

TEST(Options, EveryGnuFormOfAnOption) {
    using List = std::vector<std::string>;
    EXPECT_EQ(parsed({"--points=5", "--passes", "f", "-q"}),
              (List{"points=5", "passes=f", "quiet="}));
    // In "-qn" the q takes no value, so n is the next option of the cluster and takes the
    // following argument, 7.
    EXPECT_EQ(parsed({"-n5", "-qn", "7"}), (List{"points=5", "quiet=", "points=7"}));
    EXPECT_EQ(parsed({"--poi", "3", "--pa=x", "--q"}), (List{"points=3", "passes=x", "quiet="}));
    EXPECT_EQ(parsed({"--color", "--color=never"}), (List{"color=", "color=never"}));
    EXPECT_EQ(parsed({"a", "-q", "--", "-n", "--help"}), (List{"quiet=", "a", "-n", "--help"}));
    EXPECT_EQ(parsed({"--points", "-"}), (List{"points=-"}));
    EXPECT_EQ(parsed({}), List{});
}

TEST(Options, MistakesInGlibcsWords) {
    EXPECT_EQ(usage_error({"--bogus"}), "unrecognized option '--bogus'");
    EXPECT_EQ(usage_error({"--bogus=3"}), "unrecognized option '--bogus=3'");
    EXPECT_EQ(usage_error({"--p", "3"}),
              "option '--p' is ambiguous; possibilities: '--points' '--passes'");
    EXPECT_EQ(usage_error({"--points"}), "option '--points' requires an argument");
    // The message gives the full name, not the abbreviation that was typed.
    EXPECT_EQ(usage_error({"--poin"}), "option '--points' requires an argument");
    EXPECT_EQ(usage_error({"--passes"}), "option '--passes' requires an argument");
    EXPECT_EQ(usage_error({"-q", "-n"}), "option requires an argument -- 'n'");
    EXPECT_EQ(usage_error({"--quiet=yes"}), "option '--quiet' doesn't allow an argument");
    EXPECT_EQ(usage_error({"--help=me"}), "option '--help' doesn't allow an argument");
    EXPECT_EQ(usage_error({"-x"}), "invalid option -- 'x'");
    EXPECT_EQ(usage_error({"-qx", "--quiet"}), "invalid option -- 'x'");
}

TEST(Options, EachParseStartsAfresh) {
    // getopt keeps its place between calls: one left in the middle of a
    // cluster of short options ("-xq", stopped after x) must not carry
    // into the next parse.
    std::string program = "program";
    std::string cluster = "-xq";
    std::array<char*, 3> left{program.data(), cluster.data(), nullptr};
    // Zero makes glibc's getopt start over, whatever place an earlier parse left it in.
    optind = 0;
    opterr = 0;
    // Stops after x with q still unread in the same argument.
    ASSERT_EQ(getopt(2, left.data(), "q"), '?');
    EXPECT_EQ(parsed({"-n", "5"}), std::vector<std::string>{"points=5"});
    EXPECT_EQ(usage_error({"-xq"}), "invalid option -- 'x'");
    EXPECT_EQ(parsed({"-q"}), std::vector<std::string>{"quiet="});
}

}  // namespace
}  // namespace gridmedoids::common
