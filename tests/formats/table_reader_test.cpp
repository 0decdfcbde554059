// SPDX-License-Identifier: MIT
// Every dialect of a person's table gives the points that the same values
// written as "<x> <y>" lines give, scaled alike; every refused line is
// named with what was expected.
#include "gridmedoids/formats/table_reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace gridmedoids::formats {
namespace {

// The points in input order, decoded.
std::vector<std::pair<std::int32_t, std::int32_t>> decoded(const TablePoints& read) {
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    // The variant holds codes of one of several widths. The generic lambda is instantiated for
    // each of them, so tests compare plain points without caring which width the reader chose.
    std::visit(
        [&](const auto& coded) {
            // Each code is an index into positions, so a point that occurs twice comes out twice:
            // codes 0, 1, 0 give the first position, the second, and the first again. Comparing
            // decoded points therefore checks the order and the repeats as well as the set of
            // positions.
            for (const auto code : coded.codes) {
                points.emplace_back(coded.positions[code].x, coded.positions[code].y);
            }
        },
        read.points);
    return points;
}

// Runs the string overload of read_table with the options a test case spells out. An argument left
// empty leaves the choice of columns or delimiter to the reader.
TablePoints read(std::string_view text, std::string_view columns = {},
                 std::optional<char> delimiter = {}) {
    TableOptions options;
    options.delimiter = delimiter;
    // With no names given, options.columns keeps its default instead of being set from an empty
    // list.
    if (!columns.empty()) {
        options.columns = columns_named(columns);
    }
    // Set for every call through this helper, so that a test can look at the rows kept; input that
    // is no table then has to leave them empty.
    options.keep_rows = true;
    return read_table(text, options);
}

using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(TableReader, EveryDialectGivesThePointsOfItsXYLines) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::string_view columns;
        // What TablePoints::table must say. It does not follow from the delimiter alone: "3<tab>4"
        // lines are plain points, while tabs under a header, or a third field as in "3 4 a", make
        // a table.
        bool table;
    };
    // Each holds the points (3, 4), (-1, 0), (12, 7) in this order.
    const std::string_view x_y = "3 4\n-1 0\n12 7\n";
    // Where columns are picked, the first is x and the second y, counted from 1: "3,2" on the row
    // "1,4,3" takes x = 3 from field 3 and y = 4 from field 2. A header's names are matched
    // whatever their case or order, so "id;Y;X" over "a;4;3" also gives (3, 4). A header with
    // neither name leaves the first two fields as x and y.
    const std::vector<Case> cases{
        {"x y lines", x_y, "", false},
        {"blanks and tabs around", " 3\t4 \n\t-1   0\n12 7", "", false},
        {"signs", "+3 +4\n-1 -0\n12 7\n", "", false},
        {"a report", "0 : 3 4\n0 : -1 0\n1 : 12 7\n", "", false},
        {"the dialogue's transcript",
         "Enter number of poins Enter number of clasters 0 : 3 4\n1 : -1 0\n1 : 12 7\ntype any "
         "char",
         "", false},
        {"blank lines and comments", "# points\n\n3 4\n  \n#-5 5\n-1 0\n12 7\n\n", "", false},
        {"CRLF", "3 4\r\n-1 0\r\n12 7\r\n", "", false},
        {"commas", "3,4\n-1,0\n12,7\n", "", true},
        {"commas and CRLF, no end", "3,4\r\n-1,0\r\n12,7", "", true},
        {"tabs", "3\t4\n-1\t0\n12\t7\n", "", false},
        {"tabs between names of several words",
         "point name\tx\ty\nthe first\t3\t4\nthe second\t-1\t0\nthe last\t12\t7\n", "", true},
        {"semicolons", "3;4\n-1;0\n12;7\n", "", true},
        {"quotes", "\"3\",\"4\"\n\"-1\",0\n12,\"7\"\n", "", true},
        {"a header", "x,y\n3,4\n-1,0\n12,7\n", "", true},
        {"a header in quotes, BOM, CRLF", "\xef\xbb\xbf\"x\",\"y\"\r\n3,4\r\n-1,0\r\n12,7\r\n", "",
         true},
        {"a header naming x and y elsewhere", "id;Y;X\na;4;3\nb;0;-1\nc;7;12\n", "", true},
        {"a header without x and y", "a\tb\n3\t4\n-1\t0\n12\t7\n", "", true},
        {"columns by name", "id,lon,lat,w\n1,3,4,9\n2,-1,0,9\n3,12,7,9\n", "lon,lat", true},
        {"columns by number", "1,4,3\n2,0,-1\n3,7,12\n", "3,2", true},
        {"columns by number under a header", "n,b,a\n1,4,3\n2,0,-1\n3,7,12\n", "3,2", true},
        {"more fields than two", "3 4 a\n-1 0 b\n12 7 c\n", "", true},
        {"exponents", "3e0,0.4e1\n-1E0,0e9\n1.2e1,0.07e2\n", "", true},
        {"a comment before the header", "# made by hand\nx,y\n3,4\n-1,0\n12,7\n", "", true},
    };
    const Points expected = decoded(read(x_y));
    // The expected points come from the reader itself, so they are pinned to literal values first.
    // Otherwise a reader that got every dialect wrong in the same way would still pass the loop
    // below.
    ASSERT_EQ(expected, (Points{{3, 4}, {-1, 0}, {12, 7}}));
    for (const Case& c : cases) {
        const TablePoints got = read(c.text, c.columns);
        EXPECT_EQ(decoded(got), expected) << c.name;
        EXPECT_EQ(got.table, c.table) << c.name;
    }
}

TEST(TableReader, DecimalsScaleEveryValueByTheMost) {
    struct Case {
        std::string_view text;
        int decimals;
        Points points;
    };
    // The value with the most decimals sets a power of ten for the whole input: -0.25 has two, so
    // 1.5 becomes 150 and the whole number 3 becomes 300. Written zeros count, so "1.50" also
    // means two decimals. An exponent shifts the count: 15e-1 is 1.5, with one decimal, and 2.5e1
    // is 25, with none, so they give 15 and 250. The last case lands exactly on both ends of 32
    // bits.
    const std::vector<Case> cases{
        {"1.5 2\n3 -0.25\n", 2, {{150, 200}, {300, -25}}},
        {"x,y\n0.1,0.2\n0.123456789,1\n", 9, {{100000000, 200000000}, {123456789, 1000000000}}},
        {"1.50,2\n", 2, {{150, 200}}},
        {"15e-1,2.5e1\n", 1, {{15, 250}}},
        // The scale grows after earlier points, which keep their codes.
        {"1 1\n2 2\n1 1\n0.5 1\n2 2\n", 1, {{10, 10}, {20, 20}, {10, 10}, {5, 10}, {20, 20}}},
        {"-2.147483648 2.147483647\n", 9, {{-2147483647 - 1, 2147483647}}},
    };
    for (const Case& c : cases) {
        const TablePoints got = read(c.text);
        EXPECT_EQ(got.decimals, c.decimals) << c.text;
        EXPECT_EQ(decoded(got), c.points) << c.text;
    }
}

TEST(TableReader, PositionsPastAByteAreWideCodes) {
    std::string text;
    // Gives 150 values of x for each of two values of y, hence 300 distinct positions, more than
    // the 256 a byte can tell apart. The half in each x also sets one decimal, so every value is
    // scaled by 10.
    for (int i = 0; i < 300; ++i) {
        text += std::to_string(i % 150) + ".5," + std::to_string(i / 150) + "\n";
    }
    text += "1,1\n";
    const TablePoints got = read(text);
    ASSERT_TRUE(std::holds_alternative<CodedPoints<std::uint32_t>>(got.points));
    const Points points = decoded(got);
    ASSERT_EQ(points.size(), 301U);
    EXPECT_EQ(points[0], (std::pair{5, 0}));
    EXPECT_EQ(points[299], (std::pair{1495, 10}));
    // The row of whole numbers after the loop is a 301st position, scaled like the rest from (1,
    // 1) to (10, 10).
    EXPECT_EQ(points[300], (std::pair{10, 10}));
}

TEST(TableReader, ManyDistinctPositionsKeepTheirCodesThroughARescale) {
    // Positions far off the grid, in rows, columns and scattered, each
    // fourth row one seen before, and a value with decimals halfway that
    // scales every position read before it: each position keeps one code,
    // given in order of first appearance.
    std::string text;
    Points whole;
    for (std::int32_t i = 0; i < 20000; ++i) {
        // Halving i brings back earlier positions amid new ones: row 11 takes j = 5 and so repeats
        // row 5.
        const std::int32_t j = i % 4 == 3 ? i / 2 : i;
        // 100003 is prime and larger than any j here, so different j give different x, from -50000
        // to 50002. Every third j shares y = 1000000, and the others stay within 48 of zero. The
        // largest value, scaled by 100, is 100000000 and still fits in 32 bits.
        const std::pair<std::int32_t, std::int32_t> p{(j * 7919) % 100003 - 50000,
                                                      j % 3 == 0 ? 1000000 : j % 97 - 48};
        text += std::to_string(p.first) + " " + std::to_string(p.second) + "\n";
        whole.push_back(p);
        if (i == 10000) {
            text += "0.25 20\n";
            whole.emplace_back(0, 20);  // scaled below, with the rest
        }
    }
    const TablePoints got = read(text);
    EXPECT_EQ(got.decimals, 2);
    Points expected;
    for (const auto& [x, y] : whole) {
        expected.emplace_back(x * 100, y * 100);
    }
    // Rows 0 to 10000 come before the line with decimals, which puts that line at index 10001. Its
    // 0.25 cannot be held as a whole number in the unscaled list, so the placeholder's result is
    // replaced here.
    expected[10001] = {25, 2000};
    ASSERT_EQ(decoded(got), expected);
    const auto& coded = std::get<CodedPoints<std::uint32_t>>(got.points);
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> first_code;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The map's size is taken before the insertion, so a new position gets the number of
        // positions before it, while a known one keeps the code it had. The codes must match this
        // numbering row by row, which shows that the rescale neither renumbered nor split a
        // position.
        const auto [at, added] =
            first_code.try_emplace(expected[i], static_cast<std::uint32_t>(first_code.size()));
        ASSERT_EQ(coded.codes[i], at->second) << "row " << i << (added ? ", new" : ", seen before");
    }
    // Equal sizes rule out leftover positions that no row refers to, such as unscaled copies from
    // before the decimals appeared.
    EXPECT_EQ(coded.positions.size(), first_code.size());
}

TEST(TableReader, KeepsATablesRowsAsTheyWere) {
    const TablePoints got = read("\xef\xbb\xbfid,x,y\r\n# no row\r\na,1,\"2\"\r\n\r\nb , 3,4\r\n");
    EXPECT_TRUE(got.header);
    EXPECT_TRUE(got.byte_order_mark);
    EXPECT_EQ(got.delimiter, ',');
    // The header stays, and so do quotes, blanks around fields and carriage returns, byte for
    // byte. The comment and the empty line are dropped, and the byte-order mark is told by its
    // flag alone.
    EXPECT_EQ(got.rows.view(), "id,x,y\r\na,1,\"2\"\r\nb , 3,4\r\n");
    // Plain "<x> <y>" lines are no table, so nothing is kept even though the helper asks for rows.
    EXPECT_EQ(read("1 2\n3 4\n").rows.view(), "");
}

TEST(TableReader, ADelimiterGivenIsTaken) {
    // Split at commas the line has the fields "1", "2;3" and "4", and columns 1 and 3 give (1, 4).
    // The middle field is no number, but it is not one of the columns asked for.
    EXPECT_EQ(decoded(read("1,2;3,4\n", "1,3", ',')), (Points{{1, 4}}));
    // The same text and columns without the delimiter are refused, so the result above does depend
    // on the one given.
    EXPECT_THROW(read("1,2;3,4\n", "1,3"), FormatFault);
}

// The input in pieces of random sizes, as pipes hand it out.
ReadSome in_pieces(const std::string& text, unsigned seed) {
    // The text is copied into the closure, so the reader may be used after the argument is gone.
    // The position and the generator live there too and change with each call, which is why the
    // lambda is mutable.
    return [text, at = std::size_t{0}, pieces = std::mt19937(seed)](std::span<char> room) mutable {
        const std::size_t most = std::uniform_int_distribution<std::size_t>(1, 40)(pieces);
        // Once the text is used up, its remainder is 0 and so is the size returned, which tells
        // the reader that the input has ended.
        const std::size_t size = std::min({room.size(), text.size() - at, most});
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
}

TEST(TableReader, RowsSeenBeforeAreThePointsTheyWereWhateverTheReadsAndTheScale) {
    // Rows that repeat (the fast way), before and after the scale grows,
    // with and without a carriage return, longer than the fast way takes,
    // and one that looks like a repeated row but for a byte.
    std::string text = "x,y\r\n";
    std::string expected_rows = "x,y\r\n";
    Points expected;
    // The points are written at the final scale of 100, set by "0.25,1" in the fourth row. In the
    // first round the three rows above it are read before the scale grows, and from the second
    // round on the same texts must give the same points under the new scale.
    const std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> rows{
        {"1,2", {100, 200}},
        {"1,2\r", {100, 200}},
        {"3,4", {300, 400}},
        {"0.25,1", {25, 100}},
        {"1,2", {100, 200}},
        {"1,20", {100, 2000}},
        {"12345.5,-6789.25", {1234550, -678925}},
        {"-1,2", {-100, 200}},
        // Rows that differ only past their first eight bytes.
        {"10000001,2000001", {1000000100, 200000100}},
        {"10000001,2000002", {1000000100, 200000200}},
    };
    for (int round = 0; round < 40; ++round) {
        for (const auto& [row, point] : rows) {
            text += row + "\n";
            // No comment or empty line is put in, so the rows kept must equal the whole input,
            // carriage returns included.
            expected_rows += row + "\n";
            expected.push_back(point);
        }
    }
    // More distinct rows than the fast way keeps, so that rows of one
    // length meet where it keeps them, each read again later.
    std::mt19937 order(7);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6000; ++i) {
            const int x = std::uniform_int_distribution<int>(0, 999)(order);
            const int y = std::uniform_int_distribution<int>(0, 99)(order);
            const std::string row = std::to_string(x) + "," + std::to_string(y);
            text += row + "\n";
            expected_rows += row + "\n";
            expected.emplace_back(x * 100, y * 100);
        }
        // Seeding again with the same number makes the second round draw the same 6000 rows in the
        // same order, so each comes back after all the others have been read.
        order.seed(7);
    }
    TableOptions options;
    options.keep_rows = true;
    const TablePoints whole = read_table(text, options);
    EXPECT_EQ(decoded(whole), expected);
    EXPECT_EQ(whole.rows.view(), expected_rows);
    // Pieces of at most 40 bytes cut rows, numbers and line ends at places that differ with the
    // seed; points and kept rows must not change.
    for (const unsigned seed : {1U, 2U, 3U}) {
        const TablePoints streamed = read_table(in_pieces(text, seed), options);
        EXPECT_EQ(decoded(streamed), expected);
        EXPECT_EQ(streamed.rows.view(), expected_rows);
    }
    // A repeated row is still refused where its line makes it wrong: the
    // header's text again, and the byte-order mark, which only the first
    // line may have.
    EXPECT_THROW(read_table("x,y\n1,2\nx,y\n", {}), FormatFault);
    // The literals are split after the mark because a hexadecimal escape takes in every
    // hexadecimal digit that follows: "\xbf1" would be read as one escape.
    EXPECT_THROW(read_table("\xef\xbb\xbf"
                            "1,2\n\xef\xbb\xbf"
                            "1,2\n",
                            {}),
                 FormatFault);
}

TEST(TableReader, ALineWithNoEndIsRefusedBeforeItEnds) {
    std::uint64_t given = 0;
    // A source that never reports an end: it fills whatever room it is offered with zero bytes and
    // never returns 0. The read can finish only if the reader itself gives up on the line.
    const ReadSome zeros = [&given](std::span<char> room) {
        std::fill(room.begin(), room.end(), '\0');
        given += room.size();
        return room.size();
    };
    try {
        read_table(zeros, {});
        ADD_FAILURE() << "read";
    } catch (const FormatFault& fault) {
        EXPECT_EQ(fault.line(), 1U);
        EXPECT_TRUE(std::string(fault.what()).starts_with("expected a line of text of at most "))
            << fault.what();
    }
    // Limits what the reader asked for before refusing, counted in bytes handed over, so a line
    // without an end cannot make it read on without bound.
    EXPECT_LE(given, 4 * kLongestRow);
}

// One refused input with the columns asked for, the line the fault must name, counted from 1, and
// its full message.
struct Refusal {
    std::string_view text;
    std::string_view columns;
    std::uint64_t line;
    std::string message;
};

TEST(TableReader, EveryRefusalNamesItsLineAndWhatWasExpected) {
    const std::string not_a_point = R"(expected "<x> <y>" or "<cluster> : <x> <y>", found )";
    const std::string too_large = "a number does not fit in 32 bits: ";
    const std::vector<Refusal> cases{
        {"1 2\nx 3\n", "", 2, not_a_point + "\"x 3\""},
        {"1\n", "", 1, not_a_point + "\"1\""},
        {"0 : 1\n", "", 1, not_a_point + "\"0 : 1\""},
        {"a : 1 2\n", "", 1, not_a_point + "\"a : 1 2\""},
        {"1 -\n", "", 1, not_a_point + "\"1 -\""},
        {"1 2\r3 4\n", "", 1,
         "expected a number for y (field 2) (digits with an optional sign, decimal point and "
         R"(exponent), found "2\x0d3" (\x0d is a carriage return, part of a Windows line end, out of place here))"},
        {"1 2\n2147483648 0\n", "", 2, too_large + "\"2147483648 0\""},
        {"5 : 1 99999999999\n", "", 1, too_large + "\"5 : 1 99999999999\""},
        {"1,2\n3,x\n", "", 2,
         "expected a number for y (field 2) (digits with an optional sign, decimal point and "
         "exponent), found \"x\""},
        {"x,y\n1,2\n1,5;2\n", "", 3,
         "expected a number for y (field 2) (digits with an optional sign, decimal point and "
         "exponent), found \"5;2\""},
        {"x;y\n1,5;2\n", "", 2,
         "expected a number for x (field 1) (digits with an optional sign, decimal point and "
         "exponent), found \"1,5\" (decimals are written with a point, not a comma)"},
        {"x,y\n1\n", "", 2,
         R"(expected 2 fields or more (x in field 1, y in field 2), found 1: "1")"},
        {"1,2\n3,4,\"5\n", "", 2, R"(expected a closing quote (") in "3,4,\"5")"},
        {"1,2\n\"3\"4,5\n", "", 2, R"(expected "," after a closing quote, found "\"3\"4,5")"},
        {"x,y\n3000000000,1\n", "", 2,
         "the x (field 1) does not fit in 32 bits: \"3000000000\" (values must lie between "
         "-2147483648 and 2147483647)"},
        {"1,0.1234567891\n", "", 1,
         "\"0.1234567891\" has more than 9 decimals: round the values to 9 decimals or fewer"},
        {"x,y\n3,0.001\n", "x,z", 1, R"(no field named "z" in the header: "x,y")"},
        {"a,b\n", "1,3", 1, "no column 3: the line has 2 fields: \"a,b\""},
        {"3000000,1\n0.001,1\n", "", 2,
         "\"0.001\" has 3 decimals, and scaled by 10^3 to whole numbers, as every value is then, "
         "\"3000000\" of line 1 does not fit in 32 bits (values must lie between -2147483.648 and "
         "2147483.647): use fewer decimals or smaller units"},
        {"-3000000,1\n0.001,1\n", "", 2,
         "\"0.001\" has 3 decimals, and scaled by 10^3 to whole numbers, as every value is then, "
         "\"-3000000\" of line 1 does not fit in 32 bits (values must lie between -2147483.648 and "
         "2147483.647): use fewer decimals or smaller units"},
        {"0.001,1\n3000000,1\n", "", 2,
         "\"3000000\" does not fit in 32 bits once scaled by 10^3 to a whole number, as every "
         "value is for the 3 decimals of line 1 (values must lie between -2147483.648 and "
         "2147483.647): use fewer decimals or smaller units"},
    };
    for (const Refusal& c : cases) {
        try {
            read(c.text, c.columns);
            // The checks stand in the handler, so without this line an input that was accepted
            // would pass unnoticed.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const FormatFault& fault) {
            EXPECT_EQ(fault.line(), c.line) << c.text;
            EXPECT_EQ(fault.what(), c.message) << c.text;
        }
    }
}

}  // namespace
}  // namespace gridmedoids::formats
