// SPDX-License-Identifier: MIT
// A person's points from the files they have: the program's own "<x> <y>"
// lines and reports (the dialogue's transcript too), and tables of any
// delimiter with or without a header, their values signed, with decimals
// or exponents. Values are read exactly and scaled together to whole
// numbers (decimal.hpp), so that a file's points are clustered as the same
// points with every value multiplied by 10^d.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/fault.hpp"
#include "gridmedoids/formats/growing_text.hpp"
#include "gridmedoids/formats/lines.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/table.hpp"

namespace gridmedoids::formats {

// How a table is to be read: what the options say, and whether its rows
// are wanted again (for --labels).
struct TableOptions {
    std::optional<char> delimiter;  // found from the first line when not given
    std::optional<std::pair<Column, Column>> columns;
    bool keep_rows = false;
    // Report lines only, their cluster numbers kept (for a report whose
    // values have decimals).
    bool report = false;
};

using TableCodes = std::variant<CodedPoints<std::uint8_t>, CodedPoints<std::uint32_t>>;

struct TablePoints {
    // In input order, coded by their distinct positions in order of first
    // appearance (byte codes while there are at most 256), each value
    // times 10^decimals.
    TableCodes points;
    int decimals = 0;
    // Whether the input is a table whose rows --labels writes back as they
    // were: one with a header, a delimiter other than blanks, chosen
    // columns, or other than two fields in its first row. Otherwise it is
    // "<x> <y>" lines or a report.
    bool table = false;
    // What separates its fields; for fields that blanks separate, the
    // blank between the first two (a tab or a space), as --labels writes.
    char delimiter = ' ';
    bool header = false;
    bool byte_order_mark = false;
    // With keep_rows, for a table: the header, if any, and every row of a
    // point as it was (a carriage return before its line end kept), each
    // ended by '\n'.
    GrowingText rows;
    // With `report`: each point's cluster number, in input order.
    std::vector<std::int32_t> clusters;
};

// Takes an input's lines one by one. Throws FormatFault for a line that
// holds no point where one is expected, std::bad_alloc when memory runs
// out.
class TableReader {
public:
    explicit TableReader(TableOptions options);
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;
    TableReader(TableReader&&) noexcept;
    TableReader& operator=(TableReader&&) noexcept;
    ~TableReader();

    // Line `number` (from 1) without its '\n'; `last` when the input ends
    // with it and no line end.
    void take(std::string_view line, std::uint64_t number, bool last);

    // Takes the lines of `text` from `at` on that are rows seen before
    // (a fast way for the many files that repeat their rows), counting
    // them in `number`, the number of the last line taken; returns where
    // the first line not taken starts.
    std::size_t take_known(std::string_view text, std::size_t at, std::uint64_t& number);

    TablePoints done() &&;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Reads every point of the input in one streaming pass. A line may be as
// long as kLongestRow; one that is longer, or holds a NUL byte, is refused
// once it is seen, before it ends. Throws FormatFault for a line that holds
// no point where one is expected, std::system_error when a read fails and
// std::bad_alloc when memory runs out.
TablePoints read_table(const ReadSome& read_some, TableOptions options);

// The same over a whole text in memory.
TablePoints read_table(std::string_view text, TableOptions options);

// A report of "<cluster> : <x> <y>" lines as gridmedoids-run writes it:
// its values whole numbers, or all with the same decimals, which the
// report's positions hold scaled to whole numbers by 10^decimals. A report
// whose first line holds no decimal point is read by read_report.
struct ScaledReport {
    Report report;
    int decimals = 0;
};
ScaledReport read_scaled_report(const ReadSome& read_some);

// The longest line a table may have.
inline constexpr std::size_t kLongestRow = std::size_t{1} << 18U;

}  // namespace gridmedoids::formats
