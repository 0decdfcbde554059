// SPDX-License-Identifier: MIT
#include "report.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quoting.hpp"

namespace gridmedoids::map {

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

constexpr std::string_view kPrompts = "Enter number of poins Enter number of clasters ";
constexpr std::string_view kClosing = "type any char";
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kGridWidth = 20;
constexpr std::int32_t kGridHeight = 5;

// Input is read in blocks of this size.
constexpr std::size_t kBlock = std::size_t{1} << 20U;

// Longer than any line of a report, the prompts in front of the first one
// included ("-2147483648 : -2147483648 -2147483648" has 37 characters): a
// line is parsed only once this much of it, or the rest of the input, is
// in the buffer.
constexpr std::size_t kLongestLine = 128;

// A faulty line is quoted up to this many bytes.
constexpr std::size_t kExcerpt = 40;

// The fast path finds line ends this many bytes at a time.
constexpr std::size_t kPiece = 4096;

// A grid position that has no code yet.
constexpr std::uint16_t kUnknown = 0xffff;

// Codes positions by first appearance and keeps each cluster's members.
class Tally {
public:
    Tally() { grid_.fill(kNone); }

    void add(std::int32_t number, Point position) {
        const std::uint32_t code = code_of(position);
        ReportCluster& cluster = cluster_of(number);
        if (report_.wide) {
            cluster.wide.push_back(code);
        } else {
            cluster.narrow.push_back(static_cast<std::uint8_t>(code));
        }
    }

    // The cluster of the line before, when it is `number`, and whether a
    // grid position's code fits its narrow codes: the common case, added
    // by `add_known`.
    CodeBuffer<std::uint8_t>* known(std::int32_t number) {
        if (report_.wide || last_ == kNone || report_.clusters[last_].number != number) {
            return nullptr;
        }
        return &report_.clusters[last_].narrow;
    }

    [[nodiscard]] std::size_t position_count() const { return report_.positions.size(); }

    // A grid position's code, once it has one.
    [[nodiscard]] std::uint32_t grid_code(std::int32_t x, std::int32_t y) const {
        return grid_[static_cast<std::size_t>(y * kGridWidth + x)];
    }

    static void add_known(CodeBuffer<std::uint8_t>& members, std::uint32_t code) {
        members.push_back(static_cast<std::uint8_t>(code));
    }

    Report done() && {
        report_.points = 0;
        for (const ReportCluster& cluster : report_.clusters) {
            report_.points += report_.wide ? cluster.wide.size() : cluster.narrow.size();
        }
        return std::move(report_);
    }

private:
    std::uint32_t code_of(Point p) {
        std::uint32_t* slot = nullptr;
        if (p.x >= 0 && p.x < kGridWidth && p.y >= 0 && p.y < kGridHeight) {
            slot = &grid_[static_cast<std::size_t>(p.y * kGridWidth + p.x)];
        } else {
            const auto key = (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32U) |
                             static_cast<std::uint32_t>(p.y);
            slot = &far_.try_emplace(key, kNone).first->second;
        }
        if (*slot == kNone) {
            *slot = static_cast<std::uint32_t>(report_.positions.size());
            report_.positions.push_back(p);
            if (report_.positions.size() == 257) {
                widen();
            }
        }
        return *slot;
    }

    // Past 256 positions a byte no longer holds a code.
    void widen() {
        for (ReportCluster& cluster : report_.clusters) {
            for (const std::uint8_t code : cluster.narrow.codes()) {
                cluster.wide.push_back(code);
            }
            cluster.narrow.clear();
        }
        report_.wide = true;
    }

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
    std::array<std::uint32_t, kGridWidth * kGridHeight> grid_{};
    std::unordered_map<std::uint64_t, std::uint32_t> far_;
    std::unordered_map<std::int32_t, std::uint32_t> index_;
    std::uint32_t last_ = kNone;  // the cluster of the line before
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint64_t newlines_in_64_portable(const char* at) {
    // Eight bytes at a time, each found exactly (no borrow crosses a byte),
    // then the eight flags gathered into a byte by one multiplication.
    constexpr std::uint64_t kEach = 0x0a0a0a0a0a0a0a0aULL;
    constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7fULL;
    constexpr std::uint64_t kGather = 0x0102040810204080ULL;
    std::uint64_t mask = 0;
    for (unsigned word = 0; word < 8; ++word) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, at + 8 * word, sizeof bytes);
        const std::uint64_t zero_where_newline = bytes ^ kEach;
        const std::uint64_t high_where_newline =
            ~(((zero_where_newline & kLow) + kLow) | zero_where_newline | kLow);
        mask |= (((high_where_newline >> 7U) * kGather) >> 56U) << (8 * word);
    }
    return mask;
}

std::uint64_t newlines_in_64(const char* at) {
#if defined(__SSE2__)
    // Every amd64 processor has SSE2: sixteen bytes compared at a time.
    std::uint64_t mask = 0;
    const __m128i newline = _mm_set1_epi8('\n');
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));  // NOLINT
        const auto found =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
        mask |= std::uint64_t{found} << (16 * part);
    }
    return mask;
#else
    return newlines_in_64_portable(at);
#endif
}

namespace {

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

    // Whether the 16 bytes at `at` start with it.
    bool starts(const char* at) const {
        if (size_ == 0) {
            return false;
        }
        std::array<std::uint64_t, 2> words{};
        std::memcpy(words.data(), at, sizeof words);
        return ((words[0] ^ words_[0]) & masks_[0]) == 0 &&
               ((words[1] ^ words_[1]) & masks_[1]) == 0;
    }

    [[nodiscard]] std::size_t size() const { return size_; }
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

// The lines of one cluster at the grid positions that have codes, known
// by their whole text: a line's last digits name the one text it can be,
// and one comparison of its 16 bytes then checks all of it.
class KnownLines {
public:
    // `prefix` is the lines' "<cluster> : "; `code_at(x, y)` a position's
    // code, or kNone.
    template <class CodeAt>
    static std::optional<KnownLines> of(const std::string& prefix, CodeAt&& code_at) {
        KnownLines known;
        known.prefix_size_ = prefix.size();
        for (std::int32_t y = 0; y < kGridHeight; ++y) {
            for (std::int32_t x = 0; x < kGridWidth; ++x) {
                const std::uint32_t code = code_at(x, y);
                const std::string text = prefix + std::to_string(x) + ' ' + std::to_string(y);
                if (code == kNone) {
                    continue;
                }
                if (text.size() > 16) {
                    return std::nullopt;
                }
                const auto [low, high] = words(text.data(), text.size());
                known.slots_[slot_of(x, y)] = {low, high, static_cast<std::uint8_t>(text.size()),
                                               static_cast<std::uint8_t>(code)};
            }
        }
        return known;
    }

    // The code of the line [start, end), when it is one of the texts. Reads
    // 16 bytes from `start` whatever its length.
    std::optional<std::uint8_t> code_of(const char* start, const char* end) const {
        const auto length = static_cast<std::size_t>(end - start);
        // x has one digit or two, y one: the last three bytes are "x y" or
        // "x y" after the tens of x.
        const std::size_t two = length - prefix_size_ - 3;
        if (length > 16 || two > 1) {
            return std::nullopt;
        }
        const unsigned y = static_cast<unsigned char>(end[-1]) - unsigned{'0'};
        const unsigned ones = static_cast<unsigned char>(end[-3]) - unsigned{'0'};
        const std::size_t slot = y + kGridHeight * (ones + 10 * two);
        if (y >= kGridHeight || ones >= 10 || slot >= kSlots) {
            return std::nullopt;
        }
        const auto [low, high] = words(start, length);
        const Slot& known = slots_[slot];
        if (known.low != low || known.high != high || known.length != length) {
            return std::nullopt;
        }
        return known.code;
    }

private:
    struct Slot {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::uint8_t length = 0;  // 0: no line
        std::uint8_t code = 0;
    };

    static constexpr std::size_t kSlots = kGridWidth * kGridHeight;

    static std::size_t slot_of(std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y + kGridHeight * x);
    }

    // The text's 16 bytes as two words, bytes past its length (at most 16)
    // cleared.
    static std::pair<std::uint64_t, std::uint64_t> words(const char* text, std::size_t length) {
        static constexpr auto kKeep = [] {
            std::array<std::array<std::uint64_t, 2>, 17> keep{};
            for (std::size_t n = 0; n <= 16; ++n) {
                for (std::size_t byte = 0; byte < n; ++byte) {
                    keep[n][byte / 8] |= std::uint64_t{0xff} << (8 * (byte % 8));
                }
            }
            return keep;
        }();
        std::array<std::uint64_t, 2> pair{};
        std::memcpy(pair.data(), text, sizeof pair);
        return {pair[0] & kKeep[length][0], pair[1] & kKeep[length][1]};
    }

    std::array<Slot, kSlots> slots_{};
    std::size_t prefix_size_ = 0;
};

// Parses the lines of [begin, end) and tallies them. `ends` says that the
// input ends at `end`; otherwise only lines that start at least kLongestLine
// before it are taken. Returns where the first line not taken starts.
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
            ++line_;
            line_start_ = at;
            line_end_ =
                static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            ended_ = line_end_ != nullptr;
            if (!ended_) {
                line_end_ = end;
                if (!ends) {
                    fault("expected \"<cluster> : <x> <y>\", found ");
                }
            }
            if (line_ == 1 && starts_with(at, line_end_, kPrompts)) {
                at += kPrompts.size();
                line_start_ = at;
            }
            if (ends && std::string_view(at, static_cast<std::size_t>(end - at)) == kClosing) {
                return end;
            }
            at = take_line(at);
        }
        return at;
    }

    [[nodiscard]] std::uint64_t lines() const { return line_; }

private:
    static bool starts_with(const char* at, const char* end, std::string_view text) {
        return static_cast<std::size_t>(end - at) >= text.size() &&
               std::memcmp(at, text.data(), text.size()) == 0;
    }

    // Common lines, fast: the cluster of the line before, written as it
    // was, and a position on the grid whose code is known. Each such line
    // is one of at most 100 texts of 16 bytes or fewer, so it is looked up
    // whole, its length and bytes checked in one comparison. Takes lines
    // while they start at or before `last`, so that each has kLongestLine
    // bytes to read; returns where the first other line starts, which goes
    // the general way.
    const char* take_common_lines(const char* at, const char* last) {
        if (known_positions_ != tally_.position_count() || known_prefix_ != prefix_.text()) {
            known_positions_ = tally_.position_count();
            known_prefix_ = prefix_.text();
            known_ = known_lines();
        }
        if (!known_) {
            return at;
        }
        const KnownLines& known = *known_;
        std::array<std::uint8_t, 1024> batch{};
        std::size_t taken = 0;
        std::uint64_t lines = 0;
        const auto flush = [&] {
            members_->append(std::span(batch).first(taken));
            lines += taken;
            taken = 0;
        };
        // Where the lines end is found first, 64 bytes at a time, so that
        // where a line starts never waits for the parse of the line before.
        const char* start = at;
        std::array<std::uint32_t, kPiece / 8 + 8> ends{};
        for (const char* piece = at; piece <= last; piece += kPiece) {
            const char* const piece_end = std::min(piece + kPiece, last + 64);
            std::size_t found = 0;
            for (const char* chunk = piece; chunk < piece_end; chunk += 64) {
                std::uint64_t mask = newlines_in_64(chunk);
                const auto base = static_cast<std::uint32_t>(chunk - piece);
                // A common line has 8 bytes at least, so a chunk of them
                // holds at most 8 line ends.
                if (std::popcount(mask) > 8) {
                    mask = 0;
                }
                const auto count = static_cast<std::size_t>(std::popcount(mask));
                for (std::size_t i = 0; i < 8; ++i) {
                    ends[found + i] = base + static_cast<std::uint32_t>(std::countr_zero(mask));
                    mask &= mask - 1;
                }
                found += count;
            }
            for (std::size_t i = 0; i < found; ++i) {
                const char* const end = piece + ends[i];
                const std::optional<std::uint8_t> code =
                    start <= last ? known.code_of(start, end) : std::nullopt;
                if (!code) {
                    flush();
                    line_ += lines;
                    return start;
                }
                batch[taken++] = *code;
                if (taken == batch.size()) {
                    flush();
                }
                start = end + 1;
            }
            if (start < piece) {
                break;  // no line end in the whole piece
            }
        }
        flush();
        line_ += lines;
        return start;
    }

    std::optional<KnownLines> known_lines() const {
        return KnownLines::of(
            prefix_.text(), [&](std::int32_t x, std::int32_t y) { return tally_.grid_code(x, y); });
    }

    // One line from `at`, which starts it; returns the start of the next.
    const char* take_line(const char* at) {
        const std::int32_t number = number_at(at);
        expect(at, " : ");
        prefix_.set(std::string_view(line_start_, static_cast<std::size_t>(at - line_start_)));
        const std::int32_t x = number_at(at);
        expect(at, " ");
        const std::int32_t y = number_at(at);
        if (at != line_end_) {
            fault("expected \"<cluster> : <x> <y>\", found ");
        }
        tally_.add(number, {x, y});
        members_ = tally_.known(number);
        return ended_ ? at + 1 : at;
    }

    void expect(const char*& at, std::string_view text) {
        for (const char c : text) {
            if (at == line_end_) {
                cut_short();
            }
            if (*at != c) {
                fault("expected \"<cluster> : <x> <y>\", found ");
            }
            ++at;
        }
    }

    std::int32_t number_at(const char*& at) {
        const bool negative = at != line_end_ && *at == '-';
        if (negative) {
            ++at;
        }
        const std::int64_t limit = negative ? std::int64_t{1} << 31U : (std::int64_t{1} << 31U) - 1;
        std::int64_t magnitude = 0;
        bool fits = true;
        const char* const digits = at;
        for (; at != line_end_ && is_digit(*at); ++at) {
            magnitude = std::min(magnitude * 10 + (*at - '0'), limit + 1);
            fits = fits && magnitude <= limit;
        }
        if (at == digits) {
            if (at == line_end_) {
                cut_short();
            }
            fault("expected \"<cluster> : <x> <y>\", found ");
        }
        if (!fits) {
            fault("a number does not fit in 32 bits: ");
        }
        return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    }

    [[noreturn]] void cut_short() const {
        if (ended_) {
            fault("expected \"<cluster> : <x> <y>\", found ");
        }
        fault("the input ends within a line: ");
    }

    [[noreturn]] void fault(const char* what) const {
        const auto length = static_cast<std::size_t>(line_end_ - line_start_);
        std::string found =
            common::in_quotes(std::string_view(line_start_, std::min(length, kExcerpt)));
        if (length > kExcerpt) {
            found += "...";
        }
        throw ReportFault(line_, what + found);
    }

    Tally& tally_;
    Prefix prefix_;  // "<cluster> : " as the line before wrote it
    // The lines known for that prefix and the positions coded so far.
    std::optional<KnownLines> known_;
    std::string known_prefix_;
    std::size_t known_positions_ = 0;
    CodeBuffer<std::uint8_t>* members_ = nullptr;  // its cluster's, when common lines may follow
    std::uint64_t line_ = 0;
    const char* line_start_ = nullptr;
    const char* line_end_ = nullptr;  // the line's '\n', or the end of the input
    bool ended_ = false;              // whether the line has its '\n'
};

}  // namespace

Report read_report(const ReadSome& read_some) {
    Tally tally;
    LineParser parser(tally);
    std::vector<char> buffer(kBlock + kLongestLine);
    std::size_t begin = 0;
    std::size_t end = 0;
    for (;;) {
        // What is left of a line moves to the front, and a block follows it.
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(begin),
                  buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin());
        end -= begin;
        begin = 0;
        const std::size_t got = read_some(std::span(buffer).subspan(end, kBlock));
        end += got;
        const char* const start = buffer.data();
        const char* const next = parser.take(start, start + end, got == 0);
        begin = static_cast<std::size_t>(next - start);
        if (got == 0) {
            return std::move(tally).done();
        }
    }
}

Report read_report(std::string_view text) {
    return read_report([text](std::span<char> room) mutable {
        const std::size_t size = std::min(room.size(), text.size());
        std::copy_n(text.begin(), size, room.begin());
        text.remove_prefix(size);
        return size;
    });
}

}  // namespace gridmedoids::map
