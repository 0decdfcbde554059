// SPDX-License-Identifier: MIT
// The pieces of reading a person's table: numbers read exactly, fields
// split as RFC 4180 has them, the delimiter and the columns found.
#include "gridmedoids/formats/table.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gridmedoids/formats/decimal.hpp"

namespace gridmedoids::formats {
namespace {

// A number is read as an integer `units` with a count of `decimals`, its value being units /
// 10^decimals, so nothing is rounded through floating point. Tests below rely on this pair.
TEST(Decimal, ReadsSignsDecimalsAndExponentsExactly) {
    struct Case {
        std::string_view text;
        std::int64_t units;
        int decimals;
    };
    // An exponent moves the decimal count before anything else: "-2.5e-3" has digits 25 and one
    // decimal, plus three from the exponent, giving -25 at 4. Where the count would fall below
    // zero, the units take zeros instead: "1.5e3" is 15 at 1 - 3 = -2, so 1500 at 0. Zero stays
    // zero under any exponent, and leading zeros don't count towards the size.
    const std::vector<Case> cases{
        {"0", 0, 0},
        {"17", 17, 0},
        {"-3", -3, 0},
        {"+3", 3, 0},
        {"-0", 0, 0},
        {"007", 7, 0},
        {"1.5", 15, 1},
        {"-0.25", -25, 2},
        {"1.50", 150, 2},  // decimals as written
        {".5", 5, 1},
        {"5.", 5, 0},
        {"1.5e3", 1500, 0},
        {"1.5E+3", 1500, 0},
        {"15e-1", 15, 1},
        {"-2.5e-3", -25, 4},
        {"0.123456789", 123456789, 9},
        {"1e-9", 1, 9},
        {"2147483647", 2147483647, 0},
        {"-2147483648", -2147483648LL, 0},
        {"2.147483647", 2147483647, 9},
        {"0e5000", 0, 0},
        {"0000000000000000000000000000001", 1, 0},
    };
    for (const Case& c : cases) {
        const Decimal value = parse_decimal(c.text);
        EXPECT_EQ(value.fault, DecimalFault::none) << c.text;
        EXPECT_EQ(value.units, c.units) << c.text;
        EXPECT_EQ(value.decimals, c.decimals) << c.text;
    }
}

TEST(Decimal, RefusesWhatIsNotANumberAndSaysWhy) {
    struct Case {
        std::string_view text;
        DecimalFault fault;
    };
    // The size limit is on the units, not on the value: "21474836.48" is small, but its units
    // 2147483648 are one past the 32-bit maximum. At most 9 decimals are taken, and
    // "0.30000000000000004" shows that this fault is the one reported when the units would be too
    // large as well. Blanks and a carriage return are refused too, so a caller must strip them
    // first.
    const std::vector<Case> cases{
        {"", DecimalFault::not_a_number},
        {"-", DecimalFault::not_a_number},
        {".", DecimalFault::not_a_number},
        {"x", DecimalFault::not_a_number},
        {"1,5", DecimalFault::not_a_number},
        {"1.2.3", DecimalFault::not_a_number},
        {"1e", DecimalFault::not_a_number},
        {"1e+", DecimalFault::not_a_number},
        {"e5", DecimalFault::not_a_number},
        {"+-1", DecimalFault::not_a_number},
        {" 1", DecimalFault::not_a_number},
        {"1 ", DecimalFault::not_a_number},
        {"0x10", DecimalFault::not_a_number},
        {"inf", DecimalFault::not_a_number},
        {"1\r", DecimalFault::not_a_number},
        {"0.1234567891", DecimalFault::too_many_decimals},
        {"1e-10", DecimalFault::too_many_decimals},
        {"0.30000000000000004", DecimalFault::too_many_decimals},
        {"2147483648", DecimalFault::too_large},
        {"-2147483649", DecimalFault::too_large},
        {"3e9", DecimalFault::too_large},
        {"1e999999999999", DecimalFault::too_large},
        {"99999999999999999999999999", DecimalFault::too_large},
        {"21474836.48", DecimalFault::too_large},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_decimal(c.text).fault, c.fault) << c.text;
    }
}

// Scaling multiplies the units by 10 for each decimal still lacking, and gives nullopt when the
// product leaves the 32-bit range: "1.5" at 3 decimals is 15 * 10^2 = 1500.
TEST(Decimal, ScalesOnlyWhatFits) {
    EXPECT_EQ(scaled_to(parse_decimal("1.5"), 3), 1500);
    EXPECT_EQ(scaled_to(parse_decimal("-2"), 9), -2000000000);
    // Already at 9 decimals, so nothing is multiplied; the lowest 32-bit value must pass, though
    // its negation wouldn't fit.
    EXPECT_EQ(scaled_to(parse_decimal("-2.147483648"), 9),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(scaled_to(parse_decimal("3"), 9), std::nullopt);
    // 214748365 * 10 = 2147483650, three past the maximum; the next line lands exactly on it.
    EXPECT_EQ(scaled_to(parse_decimal("214748365"), 1), std::nullopt);
    EXPECT_EQ(scaled_to(parse_decimal("214748364.7"), 1), 2147483647);
}

TEST(Decimal, WritesTheValueBackWithTheFilesDecimals) {
    struct Case {
        std::int64_t value;
        int decimals;
        std::string_view text;
    };
    // Values between -1 and 0 need their sign written apart from the whole part, which is 0: -5 at
    // 1 decimal is "-0.5". Zeros are filled in after the point, as in 5 at 3, and trailing ones
    // are kept so that the decimal count survives reading back.
    const std::vector<Case> cases{
        {0, 0, "0"},
        {0, 2, "0.00"},
        {-5, 1, "-0.5"},
        {150, 2, "1.50"},
        {5, 3, "0.005"},
        {-2147483648LL, 0, "-2147483648"},
        {2147483647, 9, "2.147483647"},
        {-2147483648LL, 9, "-2.147483648"},
        {1500, 0, "1500"},
        {-100, 2, "-1.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaled_text(c.value, c.decimals), c.text);
        // Read back, it is the same value at the same decimals.
        const Decimal read = parse_decimal(c.text);
        EXPECT_EQ(read.units, c.value) << c.text;
        EXPECT_EQ(read.decimals, c.decimals) << c.text;
    }
}

// Splits one line, checks the fault and returns the fields as owned strings. The copy is needed
// because the views may reach into `unquoted`, which ends with this call.
std::vector<std::string> split(std::string_view line, char delimiter,
                               FieldsFault expected = FieldsFault::none) {
    std::vector<std::string_view> fields;
    std::string unquoted;
    EXPECT_EQ(split_fields(line, delimiter, fields, unquoted), expected) << line;
    return {fields.begin(), fields.end()};
}

using Fields = std::vector<std::string>;

// With a one-character delimiter, each delimiter separates two fields, so neighbours and a
// trailing one yield empty fields, and an empty line is one empty field. With kBlanks a whole run
// separates and blanks at the ends count for nothing, so a blank line has no fields.
TEST(Fields, SplitAsSpreadsheetsWriteThem) {
    EXPECT_EQ(split("1,2", ','), (Fields{"1", "2"}));
    EXPECT_EQ(split("1, 2 ,3", ','), (Fields{"1", "2", "3"}));
    EXPECT_EQ(split("1,,3,", ','), (Fields{"1", "", "3", ""}));
    EXPECT_EQ(split("", ','), (Fields{""}));
    EXPECT_EQ(split("\"1.5\",\"2\"", ','), (Fields{"1.5", "2"}));
    EXPECT_EQ(split("\"a, b\",2", ','), (Fields{"a, b", "2"}));
    // A doubled quote inside quotes stands for one quote, so this field's text is not a contiguous
    // part of the line.
    EXPECT_EQ(split("\"say \"\"x\"\"\",y", ','), (Fields{"say \"x\"", "y"}));
    EXPECT_EQ(split("\"\",1", ','), (Fields{"", "1"}));
    EXPECT_EQ(split(" \"q\" ;2", ';'), (Fields{"q", "2"}));
    EXPECT_EQ(split("1\t\t2", '\t'), (Fields{"1", "", "2"}));
    EXPECT_EQ(split(" 1 \t2", '\t'), (Fields{"1", "2"}));
    EXPECT_EQ(split("  1 \t 2  ", kBlanks), (Fields{"1", "2"}));
    EXPECT_EQ(split("0 : 13 4", kBlanks), (Fields{"0", ":", "13", "4"}));
    EXPECT_EQ(split("\"a b\" 2", kBlanks), (Fields{"a b", "2"}));
    EXPECT_EQ(split("   ", kBlanks), (Fields{}));
}

TEST(Fields, AQuoteMustCloseAndStandAlone) {
    split(R"("1,2)", ',', FieldsFault::open_quote);
    // The two quotes after the 2 are a doubled quote, not a closing one, so the field is still
    // open at the line's end.
    split(R"(1,"2"")", ',', FieldsFault::open_quote);
    split("\"1\"x,2", ',', FieldsFault::after_quote);
    // Here the blank after the closing quote is itself the delimiter, so x starts a new field.
    split("\"1\" x 2", kBlanks, FieldsFault::none);
}

TEST(Delimiter, FoundFromTheFirstLine) {
    EXPECT_EQ(find_delimiter("x,y"), ',');
    // The blank within "first name" makes the tab the delimiter; in the next line, where no field
    // holds a blank, tabs count as blanks.
    EXPECT_EQ(find_delimiter("first name\tx\ty"), '\t');
    EXPECT_EQ(find_delimiter("x\ty"), kBlanks);
    EXPECT_EQ(find_delimiter(" 3\t4 "), kBlanks);
    // The semicolon wins over the commas, which leaves "1,5" whole as a field.
    EXPECT_EQ(find_delimiter("1,5;2,5"), ';');
    EXPECT_EQ(find_delimiter("x y"), kBlanks);
    // Delimiters inside quotes are not counted.
    EXPECT_EQ(find_delimiter("\"a,b\" 1 2"), kBlanks);
    EXPECT_EQ(find_delimiter("\"a;b\",1"), ',');
    EXPECT_EQ(delimiter_named(","), ',');
    EXPECT_EQ(delimiter_named("tab"), '\t');
    EXPECT_EQ(delimiter_named("\t"), '\t');
    EXPECT_EQ(delimiter_named("space"), kBlanks);
    EXPECT_EQ(delimiter_named("|"), '|');
    EXPECT_EQ(delimiter_named(",,"), std::nullopt);
    EXPECT_EQ(delimiter_named(""), std::nullopt);
    EXPECT_EQ(delimiter_named("1"), std::nullopt);
}

// An empty `columns` asks for the default choice. Text that columns_named refuses would also
// become nullopt and so test the default, so cases must give well-formed text.
ColumnChoice choose(const std::vector<std::string_view>& first, std::string_view columns = {}) {
    return choose_columns(first, columns.empty() ? std::nullopt : columns_named(columns));
}

TEST(Columns, ChosenByHeaderNumberOrDefault) {
    struct Case {
        std::vector<std::string_view> first;
        std::string_view columns;
        std::size_t x, y;
        bool header;
    };
    // Columns are given from 1 and chosen from 0: "3,2" becomes x = 2, y = 1. Without a request,
    // fields named x and y are sought whatever their case or order, and failing those the first
    // two are taken.
    const std::vector<Case> cases{
        {{"1", "2"}, "", 0, 1, false},
        {{"x", "y"}, "", 0, 1, true},
        {{"id", "Y", "X"}, "", 2, 1, true},
        {{"a", "b", "c"}, "", 0, 1, true},
        {{"id", "lon", "lat"}, "lon,lat", 1, 2, true},
        {{"id", "lon", "lat"}, "3,2", 2, 1, true},
        {{"7", "1.5", "2"}, "2,3", 1, 2, false},
        {{"x", "2"}, "", 0, 1, false},  // a data line whose y is a number
        {{"id", "lon", "lat"}, "lat,1", 2, 0, true},
    };
    for (const Case& c : cases) {
        const ColumnChoice choice = choose(c.first, c.columns);
        EXPECT_EQ(choice.fault, "") << c.columns;
        EXPECT_EQ(choice.columns.x, c.x) << c.columns;
        EXPECT_EQ(choice.columns.y, c.y) << c.columns;
        EXPECT_EQ(choice.columns.header, c.header) << c.columns;
    }
}

TEST(Columns, WhatTheLineDoesNotHaveIsNamed) {
    EXPECT_EQ(choose({"x", "y"}, "x,z").fault, "no field named \"z\" in the header");
    EXPECT_EQ(choose({"1", "2"}, "1,3").fault, "no column 3: the line has 2 fields");
    // A choice needs exactly two non-empty parts, and a number among them starts at 1.
    EXPECT_EQ(columns_named("1"), std::nullopt);
    EXPECT_EQ(columns_named("1,2,3"), std::nullopt);
    EXPECT_EQ(columns_named(",2"), std::nullopt);
    EXPECT_EQ(columns_named("0,2"), std::nullopt);
    // ASSERT rather than EXPECT, since the lines below dereference the optional. The number is
    // kept as written, 2; only choose_columns turns it into a place from 0.
    ASSERT_TRUE(columns_named("lon,2"));
    EXPECT_EQ(columns_named("lon,2")->first.name, "lon");
    EXPECT_EQ(columns_named("lon,2")->second.number, 2U);
}

}  // namespace
}  // namespace gridmedoids::formats
