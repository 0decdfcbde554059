// SPDX-License-Identifier: MIT
#include "points_input.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "gridmedoids/coded_positions.hpp"
#include "quoting.hpp"
#include "report_text.hpp"

namespace gridmedoids::run {
namespace {

// Turns a stream of bytes into coded points. Blocks are appended to a buffer and cut at line ends;
// each line is split into fields and read as a point, and the point becomes an index into the list
// of distinct positions. A bad line ends the reading with an exception that carries its number and
// an excerpt. A separate step copies the finished codes into bytes when there are few enough
// positions.
constexpr std::size_t kBlock = std::size_t{1} << 16U;

// How much of a bad line its message shows, as gridmedoids-map shows it.
constexpr std::size_t kExcerpt = 40;

// The quotation marks are split between neighbouring pieces: each piece closes the form before it
// and opens the next. The text ends in "found ", ready for the excerpt that fault() adds.
constexpr std::string_view kExpected = "expected \"";
constexpr std::string_view kOr = "\" or \"";
constexpr std::string_view kFound = "\", found ";
constexpr std::string_view kNotAPoint =
    common::Joined<kExpected, common::kPositionForm, kOr, common::kReportLine, kFound>::text;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The fields of one line, the blanks between them skipped.
class LineFields {
public:
    LineFields(std::string_view line, std::uint64_t number) : line_(line), number_(number) {}

    // The next field; empty at the end of the line.
    std::string_view next() {
        while (at_ < line_.size() && is_blank(line_[at_])) {
            ++at_;
        }
        const std::size_t start = at_;
        while (at_ < line_.size() && !is_blank(line_[at_])) {
            ++at_;
        }
        return line_.substr(start, at_ - start);
    }

    // Takes an optional minus and then digits only. An empty field, a lone "-", a leading "+" and
    // a trailing carriage return are all refused as no point.
    [[nodiscard]] std::int32_t number(std::string_view field) const {
        const bool negative = !field.empty() && field.front() == '-';
        const std::string_view digits = field.substr(negative ? 1 : 0);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                           [](char c) { return c >= '0' && c <= '9'; })) {
            fault(kNotAPoint);
        }
        // The negative side reaches one further: -2147483648 is read, 2147483648 is refused.
        const std::int64_t limit = negative ? std::int64_t{1} << 31U : (std::int64_t{1} << 31U) - 1;
        std::int64_t magnitude = 0;
        for (const char c : digits) {
            magnitude = magnitude * 10 + (c - '0');
            // Tested after each digit, so the magnitude never passes ten times the limit plus
            // nine, and 64 bits are enough however many digits the field has.
            if (magnitude > limit) {
                fault("a number does not fit in 32 bits: ");
            }
        }
        return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    }

    [[noreturn]] void fault(std::string_view what) const {
        throw InputFault(number_, std::string(what) + common::excerpt_in_quotes(line_, kExcerpt));
    }

private:
    std::string_view line_;
    std::uint64_t number_;
    std::size_t at_ = 0;
};

// A lone ":" as second field marks a report line: "3 : 10 20" gives (10, 20), as "10 20" does. The
// colon needs its blanks: "3: 10 20" is three fields of a plain line and is refused.
Point point_of(std::string_view line, std::uint64_t number) {
    LineFields fields(line, number);
    const std::string_view first = fields.next();
    const std::string_view second = fields.next();
    std::string_view x = first;
    std::string_view y = second;
    if (second == ":") {
        static_cast<void>(fields.number(first));  // the cluster: a number, but not kept
        x = fields.next();
        y = fields.next();
    }
    // next() goes on returning empty fields at the end of the line, so a short or blank line shows
    // as an empty x or y, and one more call finds anything left over.
    if (x.empty() || y.empty() || !fields.next().empty()) {
        fields.fault(kNotAPoint);
    }
    return {fields.number(x), fields.number(y)};
}

}  // namespace

CodedPoints<std::uint32_t> read_points(const ReadSome& read_some) {
    CodedPoints<std::uint32_t> points;
    std::unordered_map<std::uint64_t, std::uint32_t> code_of;
    // A new position's code is the index it is about to get in positions, so both must grow
    // together. Points (5, 5), (1, 1), (5, 5) get codes 0, 1, 0.
    const auto add = [&](const Point& p) {
        const auto [at, added] = code_of.try_emplace(
            position_key(p), static_cast<std::uint32_t>(points.positions.size()));
        if (added) {
            points.positions.push_back(p);
        }
        points.codes.push_back(at->second);
    };
    std::string pending;  // the start of a line that a later read ends
    std::vector<char> block(kBlock);
    std::uint64_t line = 0;
    for (;;) {
        const std::size_t got = read_some(block);
        // A read of nothing is the end of the input. What is still pending is then a last line
        // without a line end; after a final line end nothing is pending and no empty line is made
        // up.
        if (got == 0) {
            if (!pending.empty()) {
                add(point_of(pending, ++line));
            }
            return points;
        }
        // Only the bytes just read can end the line: the search starts there,
        // so that a long line costs its length once, not once per read.
        const std::size_t seen = pending.size();
        pending.append(block.data(), got);
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n', seen); end != std::string::npos;
             end = pending.find('\n', start)) {
            add(point_of(std::string_view(pending).substr(start, end - start), ++line));
            start = end + 1;
        }
        // The finished lines are dropped together once the block is done, which moves the
        // unfinished rest to the front only once per read.
        pending.erase(0, start);
    }
}

// The positions are moved and keep their order, so every code keeps its meaning. A code above 255
// would wrap to another position's, hence the bound on the positions.
CodedPoints<std::uint8_t> narrowed(CodedPoints<std::uint32_t>&& points) {
    CodedPoints<std::uint8_t> narrow{std::move(points.positions),
                                     {points.codes.begin(), points.codes.end()}};
    points.codes = {};
    return narrow;
}

}  // namespace gridmedoids::run
