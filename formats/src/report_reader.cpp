// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "checked.hpp"
#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/report_text.hpp"
#include "gridmedoids/formats/whole_number.hpp"
#include "gridmedoids/grid.hpp"

namespace gridmedoids::formats {

template <class Code>
void CodeBuffer<Code>::grow() {
    const std::size_t capacity = capacity_ == 0 ? 16 : 2 * capacity_;
    void* const grown = std::realloc(data_, capacity * sizeof(Code));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<Code*>(grown);
    capacity_ = capacity;
}

template class CodeBuffer<std::uint8_t>;
template class CodeBuffer<std::uint32_t>;

namespace {

// The dialogue's first two prompts, which stand in front of the first line.
constexpr std::string_view kPrompts = Joined<kPointsPrompt, kClustersPrompt>::text;
constexpr std::string_view kClosing = kClosingPrompt;

// Longer than any line of a report, the prompts in front of the first one
// included ("-2147483648 : -2147483648 -2147483648" has 37 characters): a
// line is parsed only once this much of it, or the rest of the input, is
// in the buffer.
constexpr std::size_t kLongestLine = 128;

// What a faulty line is told, before it is quoted.
constexpr std::string_view kExpected = "expected \"";
constexpr std::string_view kFound = "\", found ";
constexpr std::string_view kNotALine = Joined<kExpected, kReportLine, kFound>::text;
constexpr std::string_view kOr = "\" or \"";
constexpr std::string_view kNotAPoint =
    Joined<kExpected, kPositionForm, kOr, kReportLine, kFound>::text;
constexpr std::string_view kTooLarge = "a number does not fit in 32 bits: ";

// A grid position that has no code yet.
constexpr std::uint16_t kUnknown = 0xffff;

// Codes positions by first appearance: a table for the grid, a hash for
// the rest. `widen()` is called once, when the codes no longer fit a byte.
class PositionCodes {
public:
    PositionCodes() { grid_.fill(kNone); }

    template <class Widen>
    std::uint32_t code_of(Point p, Widen&& widen) {
        std::uint32_t* slot = nullptr;
        if (grid::on_grid(p)) {
            slot = &grid_[grid::code_of(p.x, p.y)];
        } else {
            slot = &far_.try_emplace(position_key(p), kNone).first->second;
        }
        if (*slot == kNone) {
            *slot = static_cast<std::uint32_t>(positions_.size());
            positions_.push_back(p);
            if (positions_.size() == kMostByteCoded + 1) {
                widen();
            }
        }
        return *slot;
    }

    [[nodiscard]] std::size_t count() const { return positions_.size(); }
    [[nodiscard]] bool wide() const { return positions_.size() > kMostByteCoded; }

    // A grid position's code, once it has one.
    [[nodiscard]] std::uint32_t grid_code(std::int32_t x, std::int32_t y) const {
        return grid_[grid::code_of(x, y)];
    }

    std::vector<Point> done() && { return std::move(positions_); }

private:
    std::vector<Point> positions_;
    std::array<std::uint32_t, grid::kPositions> grid_{};
    std::unordered_map<std::uint64_t, std::uint32_t> far_;
};

// Widens byte codes once a byte no longer holds them.
void widen_codes(CodeBuffer<std::uint8_t>& narrow, CodeBuffer<std::uint32_t>& wide) {
    for (const std::uint8_t code : narrow.codes()) {
        wide.push_back(code);
    }
    narrow.clear();
}

// A report's lines kept cluster by cluster.
class ReportTally {
public:
    void add(std::int32_t number, Point position) {
        const std::uint32_t code = codes_.code_of(position, [this] {
            for (ReportCluster& cluster : report_.clusters) {
                widen_codes(cluster.narrow, cluster.wide);
            }
        });
        ReportCluster& cluster = cluster_of(number);
        if (codes_.wide()) {
            cluster.wide.push_back(code);
        } else {
            GRIDMEDOIDS_INVARIANT(code < kMostByteCoded);
            cluster.narrow.push_back(static_cast<std::uint8_t>(code));
        }
    }

    // Where the byte codes of cluster `number`'s lines go when it is the
    // cluster of the line before: the common case, which KnownLines adds
    // to.
    CodeBuffer<std::uint8_t>* known(std::int32_t number) {
        if (codes_.wide() || last_ == kNone || report_.clusters[last_].number != number) {
            return nullptr;
        }
        return &report_.clusters[last_].narrow;
    }

    [[nodiscard]] const PositionCodes& codes() const { return codes_; }

    Report done() && {
        report_.wide = codes_.wide();
        report_.positions = std::move(codes_).done();
        report_.points = 0;
        for (const ReportCluster& cluster : report_.clusters) {
            report_.points += report_.wide ? cluster.wide.size() : cluster.narrow.size();
        }
        return std::move(report_);
    }

private:
    ReportCluster& cluster_of(std::int32_t number) {
        if (last_ == kNone || report_.clusters[last_].number != number) {
            const auto [at, added] =
                index_.try_emplace(number, static_cast<std::uint32_t>(report_.clusters.size()));
            if (added) {
                report_.clusters.emplace_back().number = number;
            }
            last_ = at->second;
        }
        return report_.clusters[last_];
    }

    Report report_;
    PositionCodes codes_;
    std::unordered_map<std::int32_t, std::uint32_t> index_;
    std::uint32_t last_ = kNone;  // the cluster of the line before
};

// A person's points kept in input order, their clusters, if any, dropped.
// Byte codes grow in a CodeBuffer, which the fast way appends to; wide
// ones, which never go the fast way, in the vector they are handed on in.
class PointsTally {
public:
    void add(std::int32_t /*cluster*/, Point position) {
        const std::uint32_t code = codes_.code_of(position, [this] {
            wide_.assign(narrow_.codes().begin(), narrow_.codes().end());
            narrow_.clear();
        });
        if (codes_.wide()) {
            wide_.push_back(code);
        } else {
            GRIDMEDOIDS_INVARIANT(code < kMostByteCoded);
            narrow_.push_back(static_cast<std::uint8_t>(code));
        }
    }

    CodeBuffer<std::uint8_t>* known(std::int32_t /*cluster*/) {
        return codes_.wide() ? nullptr : &narrow_;
    }

    [[nodiscard]] const PositionCodes& codes() const { return codes_; }

    ReadPoints done() && {
        if (codes_.wide()) {
            return CodedPoints<std::uint32_t>{std::move(codes_).done(), std::move(wide_)};
        }
        CodedPoints<std::uint8_t> points{std::move(codes_).done(), {}};
        points.codes.assign(narrow_.codes().begin(), narrow_.codes().end());
        narrow_.clear();
        return points;
    }

private:
    PositionCodes codes_;
    CodeBuffer<std::uint8_t> narrow_;
    std::vector<std::uint32_t> wide_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A line's first bytes, compared in two words: "-2147483648 : ", the
// longest the program writes, has 14. A longer one (leading zeros) is never
// matched.
class Prefix {
public:
    void set(std::string_view text) {
        if (text.size() > 16) {
            size_ = 0;
            return;
        }
        size_ = text.size();
        std::array<char, 16> bytes{};
        std::array<char, 16> mask{};
        std::copy(text.begin(), text.end(), bytes.begin());
        std::fill_n(mask.begin(), size_, '\xff');
        std::memcpy(words_.data(), bytes.data(), bytes.size());
        std::memcpy(masks_.data(), mask.data(), mask.size());
    }

    // Whether the 16 bytes at `at` start with it; the second word is read
    // only for a prefix that reaches into it.
    bool starts(const char* at) const {
        if (size_ == 0) {
            return false;
        }
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if (((word ^ words_[0]) & masks_[0]) != 0) {
            return false;
        }
        if (size_ <= 8) {
            return true;
        }
        std::memcpy(&word, at + 8, sizeof word);
        return ((word ^ words_[1]) & masks_[1]) == 0;
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    friend bool operator==(const Prefix&, const Prefix&) = default;
    [[nodiscard]] std::string text() const {
        std::string text(size_, '\0');
        std::memcpy(text.data(), words_.data(), size_);
        return text;
    }

private:
    std::array<std::uint64_t, 2> words_{};
    std::array<std::uint64_t, 2> masks_{};
    std::size_t size_ = 0;
};

// The lines of one cluster at the grid positions that have codes: a line
// is "<prefix>x y", and its last digits name the one text it can be, whose
// prefix and last four bytes are then compared whole.
class KnownLines {
public:
    // `prefix` is the lines' "<cluster> : ", at most 16 bytes; `code_at(x, y)`
    // a position's code, or kNone.
    template <class CodeAt>
    KnownLines(const Prefix& prefix, CodeAt&& code_at) : prefix_(prefix) {
        GRIDMEDOIDS_INVARIANT(prefix.size() > 0 && prefix.size() <= 16);
        tails_.fill(0);
        codes_.fill(kUnknown);
        const std::string before = prefix.text();
        for (std::int32_t y = 0; y < grid::kHeight; ++y) {
            for (std::int32_t x = 0; x < grid::kWidth; ++x) {
                const std::uint32_t code = code_at(x, y);
                if (code == kNone) {
                    continue;
                }
                const std::string text = before + std::to_string(x) +
                                         std::string(kBetweenCoordinates) + std::to_string(y);
                const std::size_t slot =
                    slot_of(static_cast<unsigned>(x), static_cast<unsigned>(y));
                std::memcpy(&tails_[slot], text.data() + text.size() - 4, 4);
                codes_[slot] = static_cast<std::uint16_t>(code);
            }
        }
    }

    [[nodiscard]] const Prefix& prefix() const { return prefix_; }

    // Takes lines from `start` while they are known and start at or before
    // `last` (so that each pair has kLongestLine bytes to read: two lines of
    // a 16-byte prefix and "xx y\n", and 16 bytes of the second's prefix
    // compared whole), appending
    // their codes to `members`; returns where the first other line starts.
    const char* take(const char* start, const char* last, CodeBuffer<std::uint8_t>& members,
                     std::uint64_t& lines) const {
        static_assert(2 * (16 + 5) + 16 <= kLongestLine);
        const auto add = [&](std::span<const std::uint8_t> codes) {
            members.append(codes);
            lines += codes.size();
        };
        std::array<std::uint8_t, 1024> batch{};
        std::size_t taken = 0;
        const std::size_t prefix_size = prefix_.size();
        const std::size_t shortest = prefix_size + 4;  // "<prefix>x y\n"
        while (start <= last) {
            // Where a line starts hangs on whether x had one digit or two
            // in the line before. Two lines at a time, the second's width
            // read at both places it may be, keep that chain short; all
            // else checks the lines on the side.
            const unsigned first_two = start[prefix_size + 1] != ' ' ? 1U : 0U;
            const char* const second = start + shortest + first_two;
            const unsigned second_two = (first_two != 0 ? start[shortest + 1 + prefix_size + 1]
                                                        : start[shortest + prefix_size + 1]) != ' '
                                            ? 1U
                                            : 0U;
            const std::uint16_t first_code = code_of(start, prefix_size, first_two);
            if (first_code == kUnknown) {
                break;
            }
            batch[taken++] = static_cast<std::uint8_t>(first_code);
            const std::uint16_t second_code = code_of(second, prefix_size, second_two);
            if (second_code == kUnknown) {
                start = second;
                break;
            }
            batch[taken++] = static_cast<std::uint8_t>(second_code);
            start = second + shortest + second_two;
            if (taken + 2 > batch.size()) {
                add(std::span(batch).first(taken));
                taken = 0;
            }
        }
        add(std::span(batch).first(taken));
        return start;
    }

private:
    // The code of the line at `start` whose x has two digits or not, when
    // it is one of the known lines; else kUnknown.
    [[nodiscard]] std::uint16_t code_of(const char* start, std::size_t prefix_size,
                                        unsigned two) const {
        const char* const end = start + prefix_size + 3 + two;
        // The last four bytes, little end first or not: y and the ones of x
        // are read from the same word.
        std::array<unsigned char, 4> last{};
        std::memcpy(last.data(), end - 4, last.size());
        std::uint32_t tail = 0;
        std::memcpy(&tail, last.data(), sizeof tail);
        const unsigned y = last[3] - unsigned{'0'};
        const unsigned ones = last[1] - unsigned{'0'};
        const std::size_t slot = slot_of(ones + 10 * two, y);
        const bool known = (y < grid::kHeight) & (ones < 10) & (*end == '\n') &
                           (tails_[std::min(slot, kSlots - 1)] == tail);
        return known && prefix_.starts(start) ? codes_[std::min(slot, kSlots - 1)] : kUnknown;
    }

    static constexpr std::size_t kSlots = (std::size_t{grid::kWidth} + 1) * grid::kHeight;

    static std::size_t slot_of(unsigned x, unsigned y) {
        return std::min<std::size_t>(x, grid::kWidth) * grid::kHeight + y;
    }

    Prefix prefix_;
    // By slot, a slot more for any x past the grid: a line's last four
    // bytes, and its position's code.
    std::array<std::uint32_t, kSlots> tails_{};
    std::array<std::uint16_t, kSlots> codes_{};
};

// The two dialects the reader takes.
enum class Dialect {
    report,  // "<cluster> : <x> <y>" exactly, perhaps inside the dialogue's transcript
    points,  // "<x> <y>" or a report line, blanks around the numbers
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line's content.
struct Line {
    std::int32_t cluster = 0;  // 0 for "<x> <y>"
    // cppcheck-suppress unusedStructMember ; read by the tallies' add
    Point position;
    // The length of the line's "<cluster> : " when the line is written as
    // the program writes it, so that the lines after it may be its like;
    // else 0.
    std::size_t prefix = 0;
};

// Thrown by a parse that ran out of a line that has no end yet: what
// follows may still make it a line of the format.
struct CutShort {};

// Parses the lines of [begin, end) and tallies them. `ends` says that the
// input ends at `end`; otherwise only lines that start at least kLongestLine
// before it are taken. Returns where the first line not taken starts.
template <Dialect Form, class Tally>
class LineParser {
public:
    explicit LineParser(Tally& tally) : tally_(tally) {}

    const char* take(const char* at, const char* end, bool ends) {
        while (at != end && (ends || static_cast<std::size_t>(end - at) >= kLongestLine)) {
            if (static_cast<std::size_t>(end - at) >= kLongestLine && members_ != nullptr) {
                at = take_common_lines(at, end - kLongestLine);
            }
            if (at == end || (!ends && static_cast<std::size_t>(end - at) < kLongestLine)) {
                break;
            }
            const char* const line_end =
                static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            // A line longer than kLongestLine (leading zeros) waits for its end
            // like any other.
            if (line_end == nullptr && !ends) {
                break;
            }
            ++line_;
            start_line(at, line_end != nullptr ? line_end : end, line_end != nullptr);
            // The closing prompt ends the report, a line end after it too.
            if (const std::string_view rest(line_start_,
                                            static_cast<std::size_t>(end - line_start_));
                Form == Dialect::report && ends &&
                (rest == kClosing || (rest.size() == kClosing.size() + 1 &&
                                      rest.starts_with(kClosing) && rest.back() == '\n'))) {
                return end;
            }
            at = take_line();
        }
        return at;
    }

    // Throws the fault of the line at `start`, which has no end yet, once
    // it can no longer become a line of the format.
    void check_viable(std::string_view start) {
        ++line_;
        start_line(start.data(), start.data() + start.size(), false);
        probing_ = true;
        try {
            static_cast<void>(parse());
        } catch (const CutShort&) {
        }
        probing_ = false;
        --line_;
    }

private:
    void start_line(const char* at, const char* line_end, bool ended) {
        text_start_ = line_start_ = at;
        ended_ = ended;
        line_end_ = line_end;
        if (Form == Dialect::report && line_ == 1 && starts_with(at, line_end_, kPrompts)) {
            line_start_ = at + kPrompts.size();
        }
    }

    static bool starts_with(const char* at, const char* end, std::string_view text) {
        return static_cast<std::size_t>(end - at) >= text.size() &&
               std::memcmp(at, text.data(), text.size()) == 0;
    }

    // Common lines, fast: of the cluster of the line before, written as it
    // was, at a grid position that has a code. Takes them while they start
    // at or before `last`; returns where the first other line starts, which
    // goes the general way.
    const char* take_common_lines(const char* at, const char* last) {
        const PositionCodes& codes = tally_.codes();
        if (!known_ || known_positions_ != codes.count() || !(known_->prefix() == prefix_)) {
            known_positions_ = codes.count();
            known_.emplace(prefix_,
                           [&](std::int32_t x, std::int32_t y) { return codes.grid_code(x, y); });
        }
        return known_->take(at, last, *members_, line_);
    }

    // The line set by start_line; returns the start of the next.
    const char* take_line() {
        const Line line = parse();
        tally_.add(line.cluster, line.position);
        prefix_.set(std::string_view(line_start_, line.prefix));
        // The fast way pays for its table only in a run: from the second
        // line of a cluster in a row on. A prefix too long for it (leading
        // zeros) never matches, and its lines would be read short of their
        // start.
        const bool in_run =
            line_ > 1 && line.prefix != 0 && line.cluster == last_number_ && prefix_.size() != 0;
        last_number_ = line.cluster;
        members_ = in_run ? tally_.known(line.cluster) : nullptr;
        return ended_ ? line_end_ + 1 : line_end_;
    }

    // While probing, the line has no end yet: running out of it throws
    // CutShort unless what was read already rules it out.
    Line parse() {
        if constexpr (Form == Dialect::report) {
            return parse_report_line();
        } else {
            return parse_points_line();
        }
    }

    Line parse_report_line() {
        const char* at = line_start_;
        Line line;
        line.cluster = number_at(at);
        expect(at, kAfterCluster);
        line.prefix = static_cast<std::size_t>(at - line_start_);
        line.position.x = number_at(at);
        expect(at, kBetweenCoordinates);
        line.position.y = number_at(at);
        if (at != line_end_) {
            fault(kNotALine);
        }
        return line;
    }

    void expect(const char*& at, std::string_view text) const {
        for (const char c : text) {
            if (at == line_end_) {
                cut_short();
            }
            if (*at != c) {
                fault(kNotALine);
            }
            ++at;
        }
    }

    std::int32_t number_at(const char*& at) const {
        const char* const first = at;
        if (at != line_end_ && *at == '-') {
            ++at;
        }
        const char* const digits = at;
        while (at != line_end_ && is_digit(*at)) {
            ++at;
        }
        if (at == digits) {
            if (at == line_end_) {
                cut_short();
            }
            fault(kNotALine);
        }
        return number_of(std::string_view(first, static_cast<std::size_t>(at - first)), kNotALine);
    }

    [[nodiscard]] std::int32_t number_of(std::string_view text, std::string_view not_one) const {
        const WholeNumber number = parse_whole(text, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max());
        if (number.fault == NumberFault::not_a_number) {
            fault(not_one);
        }
        if (number.fault == NumberFault::out_of_range) {
            fault(kTooLarge);
        }
        return static_cast<std::int32_t>(number.value);
    }

    // "<x> <y>" or "<cluster> : <x> <y>", the fields split at blanks. The
    // faults come in one order whatever the line: the cluster's number,
    // then the line's form, then x, then y. A line without its end yet is
    // ruled out only where that order already fixes the fault.
    Line parse_points_line() {
        const std::string_view text(line_start_, static_cast<std::size_t>(line_end_ - line_start_));
        std::array<std::string_view, 5> fields{};
        std::size_t count = 0;
        for (std::size_t at = 0; count < fields.size();) {
            while (at < text.size() && is_blank(text[at])) {
                ++at;
            }
            const std::size_t start = at;
            while (at < text.size() && !is_blank(text[at])) {
                ++at;
            }
            if (start == at) {
                break;
            }
            fields[count++] = text.substr(start, at - start);
        }
        // How many fields are final: the last may still grow unless a blank
        // follows it.
        const char* const text_end = text.data() + text.size();
        const auto ends_text = [&](std::string_view field) {
            return field.data() + field.size() == text_end;
        };
        const bool last_open = probing_ && count != 0 && ends_text(fields[count - 1]);
        const std::size_t final_fields = count - (last_open ? 1 : 0);
        const bool report_form = count >= 2 && fields[1] == ":";
        if (probing_) {
            const bool first_lost = count != 0 && !could_start_number(fields[0]);
            const bool form_lost =
                final_fields >= 2 && ((report_form && count == 5) || (!report_form && count >= 3));
            // A cluster's number is read before the line's form is known.
            const bool cluster_lost =
                final_fields >= 2 && report_form &&
                parse_whole(fields[0], std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max())
                        .fault != NumberFault::none;
            if (!first_lost && !form_lost && !cluster_lost) {
                throw CutShort{};
            }
            // Beyond the line's form the first field's fault, if any, comes
            // first; when it is still open, any end gives kNotAPoint.
            if (first_lost && final_fields == 0) {
                fault(kNotAPoint);
            }
        }
        Line line;
        std::string_view x = fields[0];
        std::string_view y = fields[1];
        if (report_form) {
            line.cluster = number_of(fields[0], kNotAPoint);
            x = fields[2];
            y = fields[3];
        }
        if (x.empty() || y.empty() || count != (report_form ? 4 : 2)) {
            fault(kNotAPoint);
        }
        line.position = {number_of(x, kNotAPoint), number_of(y, kNotAPoint)};
        // Written as the program writes it: the lines after it may be its
        // like, read the fast way.
        const std::size_t cluster_end = fields[0].size() + kAfterCluster.size();
        if (report_form && fields[0].data() == text.data() &&
            text.substr(fields[0].size(), kAfterCluster.size()) == kAfterCluster &&
            x.data() == text.data() + cluster_end && y.data() == x.data() + x.size() + 1 &&
            x.data()[x.size()] == ' ' && ends_text(y)) {
            line.prefix = cluster_end;
        }
        return line;
    }

    // Whether `field` can begin a 32-bit number: a sign, digits or both.
    static bool could_start_number(std::string_view field) {
        const std::string_view digits = field.substr(!field.empty() && field[0] == '-' ? 1 : 0);
        return std::all_of(digits.begin(), digits.end(), is_digit);
    }

    [[noreturn]] void cut_short() const {
        if (ended_) {
            fault(kNotALine);
        }
        if (probing_) {
            throw CutShort{};
        }
        fault("the input ends within a line: ");
    }

    // Quotes the line from its first byte, the prompts included: a line of
    // the prompts alone is shown as what it is.
    [[noreturn]] void fault(std::string_view what) const {
        throw FormatFault(line_,
                          std::string(what) +
                              excerpt(std::string_view(
                                  text_start_, static_cast<std::size_t>(line_end_ - text_start_))));
    }

    Tally& tally_;
    Prefix prefix_;  // "<cluster> : " as the line before wrote it
    // The lines known for that prefix and the positions coded so far.
    std::optional<KnownLines> known_;
    std::size_t known_positions_ = 0;
    CodeBuffer<std::uint8_t>* members_ = nullptr;  // where common lines go, when they may follow
    std::int32_t last_number_ = 0;                 // the cluster of the line before
    std::uint64_t line_ = 0;
    const char* text_start_ = nullptr;  // the line's first byte
    const char* line_start_ = nullptr;  // the same, past the prompts
    const char* line_end_ = nullptr;    // the line's '\n', or the end of the input
    bool ended_ = false;                // whether the line has its '\n'
    bool probing_ = false;              // the line has no end yet: check_viable
};

// Squeezes out of `line`, a line without its end yet, every leading zero
// of a number but its first and, with `blanks`, every blank that follows a
// blank: the number and the fields are those of the line as it was. Its
// first kExcerpt + 1 bytes, all that a fault quotes, stay as they are.
// Returns the length left.
std::size_t squeezed(std::span<char> line, bool blanks) {
    std::size_t kept = 0;
    bool leading_zeros = false;  // the digits of a number so far are all zeros
    char before = '\n';
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool zero_after_zeros = c == '0' && leading_zeros;
        const bool blank_after_blank = blanks && is_blank(c) && is_blank(before);
        leading_zeros = c == '0' && (leading_zeros || !is_digit(before));
        before = c;
        if (i <= kExcerpt || !(zero_after_zeros || blank_after_blank)) {
            line[kept++] = c;
        }
    }
    return kept;
}

template <Dialect Form, class Tally>
auto read_all(const ReadSome& read_some) {
    Tally tally;
    LineParser<Form, Tally> parser(tally);
    // Longer than the excerpt: a fault found before the line's end reads
    // as it would at the end.
    static_assert(kLongestLine > kExcerpt);
    split_lines(
        read_some, kLongestLine,
        [&](std::string_view text, bool ends) {
            const char* const next = parser.take(text.data(), text.data() + text.size(), ends);
            return static_cast<std::size_t>(next - text.data());
        },
        [&](std::span<char> start) {
            parser.check_viable(std::string_view(start.data(), start.size()));
            return squeezed(start, Form == Dialect::points);
        });
    return std::move(tally).done();
}

template <Dialect Form, class Tally>
auto read_all(std::string_view text) {
    // Parsed where it lies: the whole input is there, so every line may be
    // taken.
    Tally tally;
    LineParser<Form, Tally> parser(tally);
    parser.take(text.data(), text.data() + text.size(), true);
    return std::move(tally).done();
}

}  // namespace

Report read_report(const ReadSome& read_some) {
    return read_all<Dialect::report, ReportTally>(read_some);
}

Report read_report(std::string_view text) { return read_all<Dialect::report, ReportTally>(text); }

ReadPoints read_points(const ReadSome& read_some) {
    return read_all<Dialect::points, PointsTally>(read_some);
}

ReadPoints read_points(std::string_view text) {
    return read_all<Dialect::points, PointsTally>(text);
}

}  // namespace gridmedoids::formats
