// SPDX-License-Identifier: MIT
// The rows of a person's table, as spreadsheets and scripts export them:
// fields between commas, tabs, semicolons or blanks, perhaps in double
// quotes (RFC 4180), perhaps under a header that names them, two of them
// the coordinates.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gridmedoids::formats {

// The delimiter of fields that blanks (spaces and tabs, any number of
// them) separate.
inline constexpr char kBlanks = ' ';

// The delimiter of a table whose first line is `line`: a semicolon or a
// comma outside quotes, the first of these that the line holds (a
// semicolon before a comma, since tables written with decimal commas
// separate their fields by semicolons); else a tab when tabs separate
// fields that hold a blank ("first name"); else blanks, tabs among them.
char find_delimiter(std::string_view line);

// The delimiter `--delimiter` names: one of , ; | or a tab, "tab" for a tab
// and "space" or " " for blanks; nothing for any other text.
std::optional<char> delimiter_named(std::string_view name);

enum class FieldsFault {
    none,
    open_quote,   // a quoted field that the line does not close
    after_quote,  // something other than the delimiter after a closing quote
};

// Splits `line` (without its line end) into `fields`, replacing what they
// held. Around a field, blanks other than the delimiter are dropped; a
// field in double quotes is taken without them, a doubled quote inside it
// as one quote (into `unquoted`, which must not be used for anything else
// while the fields are). With blanks for the delimiter, blanks before the
// first and after the last field separate nothing.
FieldsFault split_fields(std::string_view line, char delimiter,
                         std::vector<std::string_view>& fields, std::string& unquoted);

// A column as `--columns` gives it: its 1-based number, or its name in the
// header.
struct Column {
    std::size_t number = 0;  // 0 when given by name
    std::string name;
};

// `--columns A,B`: nothing when it is not two columns so given.
std::optional<std::pair<Column, Column>> columns_named(std::string_view text);

// Where a table's coordinates are, from its first line.
struct ChosenColumns {
    std::size_t x = 0;  // 0-based
    std::size_t y = 1;
    bool header = false;  // the first line names the fields and holds no point
};

// The columns of a table whose first line has `first` for its fields:
// `given` when given (by name, from a header), else the fields named x and
// y (either case) when the first line has both, else the first two. The
// first line is a header when the fields it has at those columns are not
// numbers. Returns the reason when `given` names what the line does not
// have, as "no field named "z" in the header" or "no column 7".
struct ColumnChoice {
    ChosenColumns columns;
    std::string fault;  // empty when chosen
};
ColumnChoice choose_columns(std::span<const std::string_view> first,
                            const std::optional<std::pair<Column, Column>>& given);

}  // namespace gridmedoids::formats
