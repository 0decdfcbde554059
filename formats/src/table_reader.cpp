// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/table_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/formats/decimal.hpp"
#include "gridmedoids/formats/report_text.hpp"
#include "gridmedoids/formats/whole_number.hpp"
#include "quoting.hpp"

namespace gridmedoids::formats {
namespace {

// The highest number of distinct positions allowed. Codes run from 0 to kMostPoints - 1, so no
// code can equal kNone, which marks an empty slot in the grid.
constexpr std::uint64_t kMostPoints = kNone - 1;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
// Both prompts run together as one string, because in a transcript they stand directly in front of
// the first line with no line end between them; `take` strips them in one step.
constexpr std::string_view kPrompts = Joined<kPointsPrompt, kClustersPrompt>::text;

constexpr std::string_view kExpected = "expected \"";
constexpr std::string_view kOr = "\" or \"";
constexpr std::string_view kFound = "\", found ";
constexpr std::string_view kNotAPoint =
    Joined<kExpected, kPositionForm, kOr, kReportLine, kFound>::text;
constexpr std::string_view kNotALine = Joined<kExpected, kReportLine, kFound>::text;
constexpr std::string_view kTooLarge = "a number does not fit in 32 bits: ";

// Positions on the 20 by 5 grid, the most common, take a table; the rest
// a hash.
constexpr std::int32_t kGridWidth = 20;
constexpr std::int32_t kGridHeight = 5;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string quoted(std::string_view text) { return excerpt(text); }

// What a message adds when a carriage return stands where it should not:
// a file with Windows line ends read in pieces, or old Mac line ends.
std::string carriage_return_note(std::string_view text) {
    return text.find('\r') == std::string_view::npos
               ? std::string()
               : " (\\x0d is a carriage return, part of a Windows line end, out of place here)";
}

// What a message adds for a value written with a decimal comma, as some
// spreadsheets export them.
std::string decimal_comma_note(std::string_view field) {
    // The note appears only when swapping commas for points turns the field into something
    // numeric: "3,5" becomes "3.5" and earns it, while "a,b" becomes "a.b" and does not. A value
    // that is numeric but too large still gets the note, since only not_a_number rules it out.
    std::string pointed(field);
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    return pointed != field && parse_decimal(pointed).fault != DecimalFault::not_a_number
               ? " (decimals are written with a point, not a comma)"
               : std::string();
}

// The range of values that fit 32 bits once scaled by 10^decimals, as a
// message shows it.
std::string range_at(int decimals) {
    // At 2 decimals, for instance, the bounds are -21474836.48 and 21474836.47: the 32-bit limits
    // divided by 10^decimals.
    return "values must lie between " +
           scaled_text(std::numeric_limits<std::int32_t>::min(), decimals) + " and " +
           scaled_text(std::numeric_limits<std::int32_t>::max(), decimals);
}

// A value as most files write it: an optional '-', then at most nine
// digits in all, perhaps with a decimal point among them; read from `at`,
// which is left after it. Anything else is left to parse_decimal.
bool read_plain_value(const char*& at, const char* end, Decimal& value) {
    // Works on a copy of `at`, so a value given up on leaves the caller's pointer where it was.
    const char* p = at;
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    std::int64_t units = 0;
    int digits = 0;
    int decimals = -1;  // no point yet
    for (; p != end; ++p) {
        // The cast to unsigned char makes one comparison enough: a character below '0' wraps round
        // to a large number. A '.' gives 46 - 48 = -2, stored as 254, and so is no digit.
        const auto digit = static_cast<unsigned char>(*p - '0');
        if (digit < 10) {
            // Past nine digits the value goes the general way: no need to
            // count further.
            units = digits < 9 ? units * 10 + digit : units;
            ++digits;
            // Counts only digits after the point: -1 means no point yet, and the point itself sets
            // 0. "-12.50" thus ends with units 1250, digits 4 and decimals 2, and is returned as
            // -1250 with 2 decimals.
            decimals += decimals >= 0 ? 1 : 0;
        } else if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    // No digits at all ("-", "." or an empty text) is not a value. Ten digits or more are refused
    // because `units` stopped growing after the ninth and no longer matches the text.
    if (digits == 0 || digits > 9) {
        return false;
    }
    value = {negative ? -units : units, std::max(decimals, 0), DecimalFault::none};
    at = p;
    return true;
}

struct Extreme {
    std::int64_t value = 0;
    std::uint64_t line = 0;
};

}  // namespace

// All that a reader knows between lines. The first line that is not skipped goes to `start`, which
// fixes the layout; each later one is either found in the cache or parsed by `row`, which passes
// two decimals to `add`. There they become whole numbers at the file's common scale, and the
// position gets a code, its index in `positions`. Each point is then one code in `narrow` or
// `wide`. Since codes survive both a change of scale and the move to wider codes, cached rows stay
// valid to the end.
struct TableReader::State {
    TableOptions options;
    // Set by the first line that is neither blank nor a '#' comment, even if that line is a header
    // and gives no point.
    bool started = false;
    bool table = false;
    bool header = false;
    bool byte_order_mark = false;
    char delimiter = kBlanks;
    ChosenColumns columns;
    std::size_t fields_needed = 2;
    // Whether a row may be "<x><delimiter><y>" alone.
    bool plain = false;
    // What --labels puts between fields that blanks separate: the blank
    // that separates the first line's first two, a tab or a space.
    char blank_written = ' ';

    int decimals = 0;
    std::uint64_t decimals_line = 0;  // the first line with the most decimals
    // The distinct positions, indexed by code and scaled by 10^decimals. A repeated point adds a
    // code below but no entry here.
    std::vector<Point> positions;
    // The code of each grid position, kNone where there is none yet. It must be refilled whenever
    // the scale changes, as the positions then move.
    std::array<std::uint32_t, std::size_t{kGridWidth} * kGridHeight> grid{};
    CodesByPosition far;
    // One code per point, in file order. Only one of the two vectors is in use: `narrow` up to 256
    // distinct positions, `wide` from the 257th on.
    std::vector<std::uint8_t> narrow;
    std::vector<std::uint32_t> wide;
    Extreme lowest;
    Extreme highest;

    std::vector<std::string_view> fields;
    std::string unquoted;
    GrowingText rows;
    // Cluster numbers of report lines, gathered only when options.report is set.
    std::vector<std::int32_t> clusters;
    std::uint32_t last_code = 0;  // that of the row read last

    explicit State(TableOptions given) : options(std::move(given)) { grid.fill(kNone); }

    [[noreturn]] static void fault(std::uint64_t line, const std::string& what) {
        throw FormatFault(line, what);
    }

    // The place where the code of `p` is stored, for the caller to read or fill. `add` relies on a
    // position not seen before reading as kNone.
    std::uint32_t& slot_of(Point p) {
        if (p.x >= 0 && p.x < kGridWidth && p.y >= 0 && p.y < kGridHeight) {
            // Column by column: (3, 2) is at 3 * 5 + 2 = 17, and the last position, (19, 4), at
            // 99.
            return grid[static_cast<std::size_t>(p.x) * kGridHeight +
                        static_cast<std::size_t>(p.y)];
        }
        return far.slot(p, positions);
    }

    // Every value so far at `more` decimals: distinct positions stay
    // distinct, so every code stays.
    void rescale(int more, std::uint64_t number, std::string_view field) {
        const std::int64_t factor = power_of_ten(more - decimals);
        // Both extremes are checked before anything is changed. As every stored coordinate lies
        // between them, passing here means that the casts to 32 bits in the loop below lose
        // nothing.
        for (const Extreme* extreme : {&lowest, &highest}) {
            const std::int64_t grown = extreme->value * factor;
            if (grown < std::numeric_limits<std::int32_t>::min() ||
                grown > std::numeric_limits<std::int32_t>::max()) {
                fault(number, quoted(field) + " has " + std::to_string(more) +
                                  " decimals, and scaled by 10^" + std::to_string(more) +
                                  " to whole numbers, as every value is then, " +
                                  quoted(scaled_text(extreme->value, decimals)) + " of line " +
                                  std::to_string(extreme->line) + " does not fit in 32 bits (" +
                                  range_at(more) + "): use fewer decimals or smaller units");
            }
        }
        lowest.value *= factor;
        highest.value *= factor;
        decimals = more;
        // The old entries are for the old coordinates, so both lookups are emptied and rebuilt.
        // Going from 0 to 1 decimals, (3, 2) becomes (30, 20), which leaves the grid for the hash
        // but keeps its code.
        grid.fill(kNone);
        far.clear();
        for (std::size_t code = 0; code < positions.size(); ++code) {
            Point& p = positions[code];
            p.x = static_cast<std::int32_t>(p.x * factor);
            p.y = static_cast<std::int32_t>(p.y * factor);
            slot_of(p) = static_cast<std::uint32_t>(code);
        }
    }

    // Brings a value to the file's current scale: 1.5 at 2 decimals becomes 150. `add` must
    // already have raised `decimals` to at least those of the value. Also keeps the extremes up to
    // date, which `rescale` depends on.
    std::int32_t scaled(const Decimal& value, std::uint64_t number, std::string_view field) {
        const std::optional<std::int32_t> whole = scaled_to(value, decimals);
        if (!whole) {
            fault(number, quoted(field) + " does not fit in 32 bits once scaled by 10^" +
                              std::to_string(decimals) +
                              " to a whole number, as every value is for the " +
                              std::to_string(decimals) + " decimals of line " +
                              std::to_string(decimals == 0 ? number : decimals_line) + " (" +
                              range_at(decimals) + "): use fewer decimals or smaller units");
        }
        if (*whole < lowest.value || lowest.line == 0) {
            lowest = {*whole, number};
        }
        if (*whole > highest.value || highest.line == 0) {
            highest = {*whole, number};
        }
        return *whole;
    }

    // Returns the point's code.
    std::uint32_t add(const Decimal& x, const Decimal& y, std::uint64_t number,
                      std::string_view x_field, std::string_view y_field) {
        // Raises the scale once, to the larger of the two decimals, before either value is scaled.
        // With x = 1.5 and y = 2.25 in a file at 0 decimals, y decides: the scale becomes 2 and
        // the point (150, 225).
        if (x.decimals > decimals || y.decimals > decimals) {
            const bool by_x = x.decimals >= y.decimals;
            rescale(by_x ? x.decimals : y.decimals, number, by_x ? x_field : y_field);
            decimals_line = number;
        }
        const Point p{scaled(x, number, x_field), scaled(y, number, y_field)};
        std::uint32_t& slot = slot_of(p);
        if (slot == kNone) {
            // Codes stay below kNone: a file of this many distinct
            // positions holds more points than can be clustered.
            if (positions.size() >= kMostPoints) {
                throw std::length_error("at most 4294967294 points");
            }
            // The code is the size before the push, which is the index the position is about to
            // take. Swapping these two lines would put every code off by one.
            slot = static_cast<std::uint32_t>(positions.size());
            positions.push_back(p);
            // The 257th position has code 256, which no longer fits a byte. The codes so far move
            // to `wide` before push_code runs below, since push_code chooses the vector by the
            // same count and would otherwise append to a `wide` that lacks the earlier points.
            if (positions.size() == 257) {
                wide.assign(narrow.begin(), narrow.end());
                narrow = {};
            }
        }
        push_code(slot);
        return slot;
    }

    // Adds one point with a known code. Called directly for cached rows, whose position is already
    // stored, so it touches neither the positions nor the extremes.
    void push_code(std::uint32_t code) {
        if (positions.size() > 256) {
            wide.push_back(code);
        } else {
            narrow.push_back(static_cast<std::uint8_t>(code));
        }
    }

    // Rows seen before, by their text: the same text is the same point,
    // whatever scale the file has reached since, as rescaling keeps every
    // code. Short rows only (most files repeat few of them), in a table
    // that a new row overwrites where it falls.
    static constexpr std::size_t kCachedLongest = 16;
    static constexpr unsigned kCacheBits = 12;
    struct CachedRow {
        std::array<std::uint64_t, 2> text{};
        std::uint32_t code = 0;
        std::uint32_t size = 0;  // 0: none
    };
    // 2^12 = 4096 slots, all starting with size 0. An empty slot matches no lookup, because empty
    // lines are not looked up.
    std::vector<CachedRow> cache = std::vector<CachedRow>(std::size_t{1} << kCacheBits);

    // The key of the row at `p`, gathered up to its '\n' or `most` bytes,
    // whichever comes first: byte by byte into two words held in
    // registers, as a row is a few bytes. Returns the bytes gathered.
    static std::size_t gather(const char* p, std::size_t most, CachedRow& key) {
        // Byte i goes to bits 8i and up of `low`, and from the ninth byte on to `high`. "1,2"
        // gives 0x322c31 and size 3. In both loops the bound is tested before p[size] is read, so
        // nothing past `most` is touched.
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::size_t size = 0;
        for (; size < most && size < 8 && p[size] != '\n'; ++size) {
            low |= std::uint64_t{static_cast<unsigned char>(p[size])} << (8U * size);
        }
        for (; size < most && p[size] != '\n'; ++size) {
            high |= std::uint64_t{static_cast<unsigned char>(p[size])} << (8U * (size - 8));
        }
        key.text = {low, high};
        // The size is part of the key because unused bytes are zero: without it, a row ending in a
        // zero byte would equal the same row without that byte.
        key.size = static_cast<std::uint32_t>(size);
        return size;
    }

    static CachedRow key_of(std::string_view line) {
        CachedRow key;
        gather(line.data(), line.size(), key);
        return key;
    }

    CachedRow& cache_slot(const CachedRow& key) {
        // The multiplications carry differences in the text up to the high bits, and the top 12
        // bits pick the slot. Different rows can share one, so callers compare the whole key
        // before they trust the code found.
        const std::uint64_t mixed = (key.text[0] * 0x9e3779b97f4a7c15ULL) ^
                                    (key.text[1] * 0xc2b2ae3d27d4eb4fULL) ^ key.size;
        return cache[static_cast<std::size_t>(mixed >> (64U - kCacheBits))];
    }

    // The code of a row whose text was seen before, if it is cached.
    std::optional<std::uint32_t> cached(std::string_view line) {
        const CachedRow key = key_of(line);
        const CachedRow& slot = cache_slot(key);
        if (slot.size == key.size && slot.text[0] == key.text[0] && slot.text[1] == key.text[1]) {
            return slot.code;
        }
        return std::nullopt;
    }

    // Takes the short rows of `text` from `at` while they were seen before
    // and a whole row can be read; returns where the first other line
    // starts. The line end is found while the row's bytes are gathered.
    std::size_t take_known(std::string_view text, std::size_t at, std::uint64_t& number) {
        const char* p = text.data() + at;
        const char* const end = text.data() + text.size();
        const bool keeping = options.keep_rows && table;
        // More than 16 bytes must remain, so that p[size] can be read even when size is 16. The
        // rows in the last 16 bytes or fewer are left to `take`.
        while (static_cast<std::size_t>(end - p) > kCachedLongest) {
            CachedRow key;
            const std::size_t size = gather(p, kCachedLongest, key);
            // Stops at an empty line, and at a row with no line end within reach, which is one of
            // more than 16 bytes. Both are for `take` to handle.
            if (size == 0 || p[size] != '\n') {
                break;
            }
            const CachedRow& slot = cache_slot(key);
            if (slot.size != key.size || slot.text[0] != key.text[0] ||
                slot.text[1] != key.text[1]) {
                break;
            }
            push_code(slot.code);
            if (keeping) {
                // The size plus one includes the '\n' that `gather` stopped at, so the row is kept
                // with its line end in one copy of at most 17 bytes.
                rows.append_short<kCachedLongest + 1>(p, size + 1);
            }
            ++number;
            p += size + 1;
        }
        return static_cast<std::size_t>(p - text.data());
    }

    // Overwrites whatever row held the slot; a row pushed out is simply parsed again when it next
    // turns up.
    void remember(std::string_view line, std::uint32_t code) {
        CachedRow key = key_of(line);
        key.code = code;
        cache_slot(key) = key;
    }

    // The first line that is not skipped: the delimiter, the columns, and
    // whether it is a header.
    void start(std::string_view line, std::uint64_t number) {
        started = true;
        delimiter = options.delimiter.value_or(find_delimiter(line));
        blank_written = first_blank_between_fields(line);
        if (split_fields(line, delimiter, fields, unquoted) != FieldsFault::none) {
            // `row` runs next on this same line, splits it the same way and throws, with a message
            // made for the kind of fault.
            return;  // the line's fault is told as a row's
        }
        // A line such as "3 : 5 7" needs no choice of columns: `row` finds x and y in its third
        // and fourth fields. The defaults stay, so this is not a table.
        if (delimiter == kBlanks && !options.columns && is_report_line()) {
            return;
        }
        const ColumnChoice choice = choose_columns(fields, options.columns);
        if (!choice.fault.empty()) {
            fault(number, choice.fault + ": " + quoted(line));
        }
        columns = choice.columns;
        header = columns.header;
        // Two fields between blanks, with no header and no columns asked for, are plain points,
        // not a table. A table brings field counts and column numbers into the checks and
        // messages, and is what allows rows to be kept.
        table = delimiter != kBlanks || header || options.columns ||
                (fields.size() > 2 && fields[1] != ":");
        // Columns count from 0, so x in column 0 and y in column 2 need 3 fields.
        fields_needed = std::max(columns.x, columns.y) + 1;
        plain =
            columns.x == 0 && columns.y == 1 && (table ? fields.size() == 2 : !is_report_line());
    }

    // Leading blanks and blanks inside quotes are passed over: for two spaces, 1, a tab and 2 the
    // answer is the tab. A line with a single field gives a space.
    static char first_blank_between_fields(std::string_view line) {
        bool quoted = false;
        bool in_field = false;
        for (const char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && is_blank(c) && in_field) {
                return c;
            }
            in_field = in_field || !is_blank(c);
        }
        return ' ';
    }

    [[nodiscard]] bool is_report_line() const { return fields.size() == 4 && fields[1] == ":"; }

    // Rows are kept without change, down to the carriage return that `take` cut off. Skipped lines
    // do not come here, so blank lines and comments are absent from the kept rows.
    void keep(std::string_view line, bool carriage_return) {
        if (options.keep_rows && table) {
            rows.append(line);
            if (carriage_return) {
                rows.push_back('\r');
            }
            rows.push_back('\n');
        }
    }

    // Throws on every path, so `row` does not go on to `add` with a bad value. Without a table the
    // whole line is quoted, as there are no columns to name; in a table the message gives the
    // field, counted from 1.
    void number_fault(std::uint64_t number, std::string_view line, std::string_view field,
                      const Decimal& value, std::string_view name, std::size_t column) {
        if (value.fault == DecimalFault::too_many_decimals) {
            fault(number, quoted(field) + " has more than " + std::to_string(kMostDecimals) +
                              " decimals: round the values to " + std::to_string(kMostDecimals) +
                              " decimals or fewer");
        }
        if (!table) {
            fault(number,
                  std::string(value.fault == DecimalFault::too_large ? kTooLarge : kNotAPoint) +
                      quoted(line) + carriage_return_note(line));
        }
        const std::string where = std::string(name) + " (field " + std::to_string(column + 1) + ")";
        if (value.fault == DecimalFault::too_large) {
            fault(number, "the " + where + " does not fit in 32 bits: " + quoted(field) + " (" +
                              range_at(0) + ")");
        }
        fault(number, "expected a number for " + where +
                          " (digits with an optional sign, decimal point and exponent), found " +
                          quoted(field) + carriage_return_note(field) + decimal_comma_note(field));
    }

    // The common row, "<x><delimiter><y>" in plain values, read without
    // splitting it into fields; false for any other, which goes the
    // general way.
    bool plain_row(std::string_view line, std::uint64_t number) {
        const char* at = line.data();
        const char* const end = at + line.size();
        Decimal x;
        Decimal y;
        if (!read_plain_value(at, end, x) || at == end || *at != delimiter) {
            return false;
        }
        const auto x_size = static_cast<std::size_t>(at - line.data());
        ++at;
        if (!read_plain_value(at, end, y) || at != end) {
            return false;
        }
        // The two pieces of text are passed for use in messages; x_size + 1 steps over the
        // one-byte delimiter.
        last_code = add(x, y, number, line.substr(0, x_size), line.substr(x_size + 1));
        return true;
    }

    void row(std::string_view line, std::uint64_t number) {
        if (plain && plain_row(line, number)) {
            return;
        }
        const FieldsFault split = split_fields(line, delimiter, fields, unquoted);
        if (split == FieldsFault::open_quote) {
            fault(number,
                  "expected a closing quote (\") in " + quoted(line) + carriage_return_note(line));
        }
        if (split == FieldsFault::after_quote) {
            fault(number, "expected " +
                              std::string(delimiter == kBlanks ? "a blank"
                                          : delimiter == '\t'
                                              ? "a tab"
                                              : common::in_quotes(std::string(1, delimiter))) +
                              " after a closing quote, found " + quoted(line) +
                              carriage_return_note(line));
        }
        std::size_t x = columns.x;
        std::size_t y = columns.y;
        if (options.report && (table || !is_report_line())) {
            fault(number, std::string(kNotALine) + quoted(line) + carriage_return_note(line));
        }
        // Outside a table each line is judged by itself: "5 7" is a point and "3 : 5 7" is the
        // same point with cluster 3 in front. The cluster number must fit 32 bits even when it is
        // not stored.
        if (!table) {
            if (is_report_line()) {
                const WholeNumber cluster =
                    parse_whole(fields[0], std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
                if (cluster.fault != NumberFault::none) {
                    fault(number,
                          std::string(cluster.fault == NumberFault::out_of_range ? kTooLarge
                                                                                 : kNotAPoint) +
                              quoted(line));
                }
                x = 2;
                y = 3;
                if (options.report) {
                    clusters.push_back(static_cast<std::int32_t>(cluster.value));
                }
            } else if (fields.size() != 2) {
                fault(number, std::string(kNotAPoint) + quoted(line) + carriage_return_note(line));
            }
        } else if (fields.size() < fields_needed) {
            fault(number, "expected " + std::to_string(fields_needed) +
                              " fields or more (x in field " + std::to_string(columns.x + 1) +
                              ", y in field " + std::to_string(columns.y + 1) + "), found " +
                              std::to_string(fields.size()) + ": " + quoted(line) +
                              carriage_return_note(line));
        }
        const Decimal vx = parse_decimal(fields[x]);
        if (vx.fault != DecimalFault::none) {
            number_fault(number, line, fields[x], vx, "x", x);
        }
        const Decimal vy = parse_decimal(fields[y]);
        if (vy.fault != DecimalFault::none) {
            number_fault(number, line, fields[y], vy, "y", y);
        }
        // The code is left in last_code so that `take` can cache it with the row's text.
        last_code = add(vx, vy, number, fields[x], fields[y]);
    }
};

TableReader::TableReader(TableOptions options)
    : state_(std::make_unique<State>(std::move(options))) {}
TableReader::TableReader(TableReader&&) noexcept = default;
TableReader& TableReader::operator=(TableReader&&) noexcept = default;
TableReader::~TableReader() = default;

// Handles one line, given without its '\n'. Lines must come in file order with `number` starting
// at 1, as the first is treated differently. `last` is for a final line with no line end, the only
// place after the first line where the closing prompt is recognized.
void TableReader::take(std::string_view line, std::uint64_t number, bool last) {
    State& s = *state_;
    const bool cacheable =
        number > 1 && !line.empty() && line.size() <= State::kCachedLongest && !s.options.report;
    if (cacheable && s.started) {
        if (const auto code = s.cached(line)) {
            s.push_code(*code);
            // False even for a Windows line end: the carriage return has not been cut off yet here
            // and is kept as part of the line.
            s.keep(line, false);
            return;
        }
    }
    // The cache is searched with the line as it came in, carriage return included, so it must also
    // be filled with that text and not with the trimmed one.
    const std::string_view raw = line;
    if (number == 1) {
        if (line.starts_with(kByteOrderMark)) {
            line.remove_prefix(kByteOrderMark.size());
            s.byte_order_mark = true;
        }
        // The dialogue's transcript: its prompts stand before the first line.
        if (line.starts_with(kPrompts)) {
            line.remove_prefix(kPrompts.size());
            last = last || line == kClosingPrompt;
        }
    }
    const bool carriage_return = !line.empty() && line.back() == '\r';
    if (carriage_return) {
        line.remove_suffix(1);
    }
    // ... and its closing prompt after the last, with no line end.
    if (last && line == kClosingPrompt) {
        return;
    }
    const auto first = std::find_if(line.begin(), line.end(), [](char c) { return !is_blank(c); });
    // Lines that are empty, blank or start with '#' after any blanks are passed over before
    // `start`, so comments above the data do not decide its layout.
    if (first == line.end() || *first == '#') {
        return;
    }
    if (!s.started) {
        s.start(line, number);
        // The header is kept with the rows but gives no point, and it is not cached, so the same
        // text further down is parsed as a row.
        if (s.header) {
            s.keep(line, carriage_return);
            return;
        }
    }
    s.row(line, number);
    s.keep(line, carriage_return);
    // Reached only if `row` did not throw, so each cached text stands for a valid point.
    if (cacheable) {
        s.remember(raw, s.last_code);
    }
}

std::size_t TableReader::take_known(std::string_view text, std::size_t at, std::uint64_t& number) {
    // Returning `at` means that nothing was taken, and the caller goes on with `take`. Before the
    // first row the layout is unknown, and a report needs the cluster number of each line.
    return state_->started && !state_->options.report ? state_->take_known(text, at, number) : at;
}

// Moves the contents out, hence callable only on an rvalue; the reader is not to be used
// afterwards.
TablePoints TableReader::done() && {
    State& s = *state_;
    TablePoints result;
    // Must be the same limit as in push_code, or the empty one of the two vectors would be handed
    // over. 256 positions still fit a byte, and so does a file with no points.
    if (s.positions.size() > 256) {
        result.points = CodedPoints<std::uint32_t>{std::move(s.positions), std::move(s.wide)};
    } else {
        result.points = CodedPoints<std::uint8_t>{std::move(s.positions), std::move(s.narrow)};
    }
    result.decimals = s.decimals;
    result.table = s.table;
    result.delimiter = s.delimiter == kBlanks ? s.blank_written : s.delimiter;
    result.header = s.header;
    result.byte_order_mark = s.byte_order_mark;
    result.rows = std::move(s.rows);
    result.clusters = std::move(s.clusters);
    return result;
}

TablePoints read_table(const ReadSome& read_some, TableOptions options) {
    TableReader reader(std::move(options));
    std::uint64_t number = 0;
    split_lines(
        read_some, kLongestRow / 4,
        [&](std::string_view text, bool ends) {
            std::size_t taken = 0;
            for (;;) {
                taken = reader.take_known(text, taken, number);
                const std::size_t end = text.find('\n', taken);
                if (end == std::string_view::npos) {
                    // The remainder has no line end. Unless the input is over, it may be only the
                    // start of a row, so it is left and the number of bytes taken tells where it
                    // begins.
                    if (ends && taken < text.size()) {
                        reader.take(text.substr(taken), ++number, true);
                        taken = text.size();
                    }
                    return taken;
                }
                reader.take(text.substr(taken, end - taken), ++number, false);
                taken = end + 1;
            }
        },
        [&](std::span<char> line) {
            const std::string_view start(line.data(), line.size());
            if (start.find('\0') != std::string_view::npos || start.size() > kLongestRow) {
                // `number` counts the lines already taken, so the one at fault is the next.
                throw FormatFault(number + 1, "expected a line of text of at most " +
                                                  std::to_string(kLongestRow) + " bytes, found " +
                                                  quoted(start));
            }
            return line.size();
        });
    return std::move(reader).done();
}

// For text already in memory. A text that ends in '\n' has no last line in the sense of `take`: "1
// 2\n3 4\n" gives two lines, neither marked as last.
TablePoints read_table(std::string_view text, TableOptions options) {
    TableReader reader(std::move(options));
    std::uint64_t number = 0;
    while (!text.empty()) {
        text.remove_prefix(reader.take_known(text, 0, number));
        if (text.empty()) {
            break;
        }
        const std::size_t end = text.find('\n');
        const bool last = end == std::string_view::npos;
        reader.take(text.substr(0, last ? text.size() : end), ++number, last);
        text.remove_prefix(last ? text.size() : end + 1);
    }
    return std::move(reader).done();
}

}  // namespace gridmedoids::formats

namespace gridmedoids::formats {
namespace {

// Hands out `first`, then what `rest` reads.
ReadSome replaying(std::string first, const ReadSome& rest) {
    // `first` is owned by the closure, but `rest` is held by reference and must outlive it. The
    // closure is mutable because `at` moves on with each call.
    return [first = std::move(first), at = std::size_t{0}, &rest](std::span<char> room) mutable {
        if (at == first.size()) {
            return rest(room);
        }
        const std::size_t size = std::min(room.size(), first.size() - at);
        std::copy_n(first.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
}

template <class Code>
void append_codes(ReportCluster& cluster, Code code) {
    // Picks the vector by the width of the code, which agrees with the report's `wide` flag, as
    // both follow from whether there are more than 256 positions.
    if constexpr (sizeof(Code) == 1) {
        cluster.narrow.push_back(code);
    } else {
        cluster.wide.push_back(code);
    }
}

}  // namespace

ScaledReport read_scaled_report(const ReadSome& read_some) {
    // The first line tells: a report is written with the same decimals on
    // every line. Longer than any line of a report, the prompts in front.
    constexpr std::size_t kFirstLine = 256;
    std::string first;
    std::array<char, kFirstLine> block{};
    while (first.size() < kFirstLine && first.find('\n') == std::string::npos) {
        // Asks for no more than the room left up to 256 bytes. A source may hand out less at a
        // time, hence the loop.
        const std::size_t got = read_some(std::span(block).first(kFirstLine - first.size()));
        if (got == 0) {
            break;
        }
        first.append(block.data(), got);
    }
    // Only the text before the first line end counts, or all of it if there is none. This has to
    // come before `first` is moved into the replay below.
    const bool decimals = first.substr(0, first.find('\n')).find('.') != std::string::npos;
    const ReadSome input = replaying(std::move(first), read_some);
    // Whole numbers go to read_report with 0 decimals; a point in the first line sends the input
    // through the table reader, which scales the values.
    if (!decimals) {
        return {read_report(input), 0};
    }
    TableOptions options;
    options.report = true;
    TablePoints table = read_table(input, options);
    ScaledReport scaled;
    scaled.decimals = table.decimals;
    std::unordered_map<std::int32_t, std::size_t> index;
    std::visit(
        [&](auto& coded) {
            scaled.report.positions = std::move(coded.positions);
            scaled.report.wide = scaled.report.positions.size() > 256;
            scaled.report.points = coded.codes.size();
            for (std::size_t i = 0; i < coded.codes.size(); ++i) {
                // Clusters are listed in the order they first appear: numbers 7, 2, 7 get indices
                // 0, 1, 0. try_emplace leaves an existing entry alone, so the size passed matters
                // only for a new cluster.
                const auto [at, added] =
                    index.try_emplace(table.clusters[i], scaled.report.clusters.size());
                if (added) {
                    scaled.report.clusters.emplace_back().number = table.clusters[i];
                }
                append_codes(scaled.report.clusters[at->second], coded.codes[i]);
            }
        },
        table.points);
    return scaled;
}

}  // namespace gridmedoids::formats
