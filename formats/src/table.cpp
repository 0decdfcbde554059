// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/table.hpp"

#include <algorithm>

#include "gridmedoids/formats/decimal.hpp"
#include "quoting.hpp"

namespace gridmedoids::formats {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A blank that is not the delimiter, and so only stands around fields.
bool is_padding(char c, char delimiter) { return is_blank(c) && c != delimiter; }

// Only the fault not_a_number makes a field text. A field that parse_decimal refuses for some
// other reason still counts as a number, so choose_columns won't take its line for a header.
bool is_number(std::string_view field) {
    return parse_decimal(field).fault != DecimalFault::not_a_number;
}

// Folds only the ASCII capitals, whose small letters lie 32 higher, whatever the locale: "X"
// matches "x", and other bytes must be equal.
bool same_letters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char p, char q) { return lower(p) == lower(q); });
}

}  // namespace

// Guesses the delimiter from one line, looking only outside quotes. A semicolon beats a comma, so
// that "1,5;2,5" splits at ';' and keeps its decimal commas.
char find_delimiter(std::string_view line) {
    bool quoted = false;
    bool comma = false;
    bool semicolon = false;
    bool tab = false;
    // Whether a blank stands inside a field between tabs: only then do
    // tabs separate what blanks would not (names of several words).
    bool blank_in_field = false;
    bool in_field = false;  // since the last tab, something other than blanks
    bool blank_after = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        }
        // A closing quote has already switched `quoted` off, so it goes on below as an ordinary
        // character and marks the field as begun. Blanks between quotes don't count, as
        // split_fields keeps quoted text whole under any delimiter.
        if (quoted) {
            continue;
        }
        if (c == '\t') {
            tab = true;
            in_field = blank_after = false;
        } else if (c == ' ') {
            // Blanks before a field's first character leave this false, and the next tab clears
            // it, so padding at either end of a field is not taken for a blank inside it.
            blank_after = in_field;
        } else {
            blank_in_field = blank_in_field || blank_after;
            in_field = true;
            semicolon = semicolon || c == ';';
            comma = comma || c == ',';
        }
    }
    if (semicolon) {
        return ';';
    }
    if (comma) {
        return ',';
    }
    // "New York\t3" gives a tab; "1 \t 2" gives kBlanks, as does a line with no delimiter at all.
    return tab && blank_in_field ? '\t' : kBlanks;
}

std::optional<char> delimiter_named(std::string_view name) {
    if (name == "tab" || name == "\t") {
        return '\t';
    }
    if (name == "space" || name == " ") {
        return kBlanks;
    }
    if (name == "," || name == ";" || name == "|") {
        return name.front();
    }
    return std::nullopt;
}

// Quoted fields are views into `unquoted`, the others into `line`: both must outlive `fields`, and
// the next call with the same `unquoted` ends the earlier views. On a fault, `fields` keeps what
// was split before it.
FieldsFault split_fields(std::string_view line, char delimiter,
                         std::vector<std::string_view>& fields, std::string& unquoted) {
    fields.clear();
    unquoted.clear();
    // Unquoted text is never longer than the line: the views into it stay
    // valid while it grows.
    unquoted.reserve(line.size());
    const bool blanks = delimiter == kBlanks;
    std::size_t at = 0;
    const auto skip_padding = [&] {
        while (at < line.size() &&
               (blanks ? is_blank(line[at]) : is_padding(line[at], delimiter))) {
            ++at;
        }
    };
    // With kBlanks an empty or blank line has no fields; with any other delimiter it has one empty
    // field.
    if (blanks) {
        skip_padding();
        if (at == line.size()) {
            return FieldsFault::none;
        }
    }
    for (;;) {
        if (!blanks) {
            skip_padding();
        }
        // A quote opens quoted text only at the start of a field; further in, it is kept as a
        // plain character.
        if (at < line.size() && line[at] == '"') {
            const std::size_t start = unquoted.size();
            for (++at;; ++at) {
                if (at == line.size()) {
                    return FieldsFault::open_quote;
                }
                if (line[at] == '"') {
                    // A doubled quote stands for one: "a""b" between its quotes yields a"b.
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        ++at;
                    } else {
                        break;
                    }
                }
                unquoted.push_back(line[at]);
            }
            ++at;
            fields.emplace_back(unquoted.data() + start, unquoted.size() - start);
            skip_padding();
            // After a closing quote only the delimiter or the line's end may follow, except with
            // kBlanks, where "a"b makes two fields.
            if (at < line.size() && !(blanks || line[at] == delimiter)) {
                return FieldsFault::after_quote;
            }
        } else {
            const std::size_t start = at;
            while (at < line.size() && line[at] != delimiter && !(blanks && is_blank(line[at]))) {
                ++at;
            }
            std::size_t end = at;
            while (end > start && is_padding(line[end - 1], delimiter)) {
                --end;
            }
            fields.push_back(line.substr(start, end - start));
            if (blanks) {
                skip_padding();
            }
        }
        // A delimiter at the very end doesn't stop here: "1," goes round once more and yields a
        // second, empty field.
        if (at == line.size()) {
            return FieldsFault::none;
        }
        if (!blanks) {
            ++at;  // the delimiter
        }
    }
}

// Takes exactly one comma with something on both sides: "1,2" by number, "x,y" by name, or a mix
// such as "1,y". A part made only of digits is always a number.
std::optional<std::pair<Column, Column>> columns_named(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto column = [](std::string_view part) -> std::optional<Column> {
        if (part.empty()) {
            return std::nullopt;
        }
        if (std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::size_t number = 0;
            // Capping at every step also keeps a long run of digits from wrapping round to a
            // small, valid column number.
            for (const char c : part) {
                // Past any line's fields already: no need to count further.
                number = std::min<std::size_t>(number * 10 + static_cast<std::size_t>(c - '0'),
                                               std::size_t{1} << 32U);
            }
            // Columns count from 1; a number of 0 in a Column means that it goes by its name.
            if (number == 0) {
                return std::nullopt;
            }
            return Column{number, {}};
        }
        return Column{0, std::string(part)};
    };
    auto a = column(text.substr(0, comma));
    auto b = column(text.substr(comma + 1));
    if (!a || !b) {
        return std::nullopt;
    }
    return std::pair{std::move(*a), std::move(*b)};
}

ColumnChoice choose_columns(std::span<const std::string_view> first,
                            const std::optional<std::pair<Column, Column>>& given) {
    ColumnChoice choice;
    // Sets `at` to the index from 0, or sets the fault and returns false. Names must match exactly
    // here, capitals included, and the first of several equal ones is taken.
    const auto find = [&](const Column& column, std::size_t& at) {
        if (column.number != 0) {
            if (column.number > first.size()) {
                choice.fault = "no column " + std::to_string(column.number) + ": the line has " +
                               std::to_string(first.size()) + " fields";
                return false;
            }
            at = column.number - 1;
            return true;
        }
        const auto named = std::find(first.begin(), first.end(), column.name);
        if (named == first.end()) {
            choice.fault = "no field named " + common::in_quotes(column.name) + " in the header";
            return false;
        }
        at = static_cast<std::size_t>(named - first.begin());
        return true;
    };
    if (given) {
        if (!find(given->first, choice.columns.x) || !find(given->second, choice.columns.y)) {
            return choice;
        }
    } else {
        const auto named = [&](std::string_view name) {
            return std::find_if(first.begin(), first.end(),
                                [&](std::string_view field) { return same_letters(field, name); });
        };
        const auto x = named("x");
        const auto y = named("y");
        // Both names are needed: with "x" alone, the columns keep their defaults.
        if (x != first.end() && y != first.end()) {
            choice.columns.x = static_cast<std::size_t>(x - first.begin());
            choice.columns.y = static_cast<std::size_t>(y - first.begin());
        }
    }
    const std::size_t fields = first.size();
    // The bounds come first, as default columns may lie past the end of a short line. Both fields
    // must be other than numbers: "x,3" is not a header.
    choice.columns.header = choice.columns.x < fields && choice.columns.y < fields &&
                            !is_number(first[choice.columns.x]) &&
                            !is_number(first[choice.columns.y]);
    return choice;
}

}  // namespace gridmedoids::formats
