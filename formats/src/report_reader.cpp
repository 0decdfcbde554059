// SPDX-License-Identifier: MIT
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>  // mmap, mremap, madvise
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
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

namespace {

// From this many bytes on a block is mapped on its own, at a huge page's
// boundary and asked to lie on huge pages: its codes are written once,
// front to back, and a small page's fault costs more than the lines coded
// on it. A block realloc remaps is placed at any page, where the huge
// pages cover only its middle.
constexpr std::size_t kHugeFrom = std::size_t{4} << 20U;

#if defined(MADV_HUGEPAGE) && defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED)
constexpr bool kMapsHuge = true;
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21U;

// `bytes`, a whole number of huge pages, mapped at a huge page's boundary
// and advised; nullptr when the system refuses.
void* map_huge(std::size_t bytes) {
    if (bytes > SIZE_MAX - kHugePage) {
        return nullptr;
    }
    void* const mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    // Addresses as numbers, to round them to huge pages.
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = start + bytes;
    // NOLINTBEGIN(performance-no-int-to-ptr)
    if (start > first) {
        munmap(mapped, start - first);
    }
    munmap(reinterpret_cast<void*>(end), first + bytes + kHugePage - end);
    static_cast<void>(madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE));
    return reinterpret_cast<void*>(start);
    // NOLINTEND(performance-no-int-to-ptr)
}

// The pages of a mapped block of `bytes` moved, not copied, to the front of
// a mapped block of `larger`; nullptr when the system refuses.
void* moved_huge(void* block, std::size_t bytes, std::size_t larger) {
    void* const fresh = map_huge(larger);
    if (fresh == nullptr) {
        return nullptr;
    }
    if (mremap(block, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, fresh) == MAP_FAILED) {
        std::memcpy(fresh, block, bytes);
        munmap(block, bytes);
    }
    return fresh;
}
#else
constexpr bool kMapsHuge = false;
#endif

// Whether a block of `capacity` codes is mapped on its own rather than
// allocated by the C library.
template <class Code>
bool mapped(std::size_t capacity) {
    return kMapsHuge && capacity * sizeof(Code) >= kHugeFrom;
}

}  // namespace

template <class Code>
void CodeBuffer<Code>::grow() {
    // On 32-bit machines the doubled size in bytes could wrap round.
    if (capacity_ > std::numeric_limits<std::size_t>::max() / 2 / sizeof(Code)) {
        throw std::bad_alloc();
    }
    const std::size_t capacity = capacity_ == 0 ? 16 : 2 * capacity_;
    void* grown = nullptr;
    if (!mapped<Code>(capacity)) {
        grown = std::realloc(data_, capacity * sizeof(Code));
    } else {
#if defined(MADV_HUGEPAGE) && defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED)
        if (mapped<Code>(capacity_)) {
            grown = moved_huge(data_, capacity_ * sizeof(Code), capacity * sizeof(Code));
        } else {
            grown = map_huge(capacity * sizeof(Code));
            if (grown != nullptr) {
                std::copy_n(data_, size_, static_cast<Code*>(grown));
                std::free(data_);
            }
        }
#endif
    }
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<Code*>(grown);
    capacity_ = capacity;
}

template <class Code>
void CodeBuffer<Code>::release() noexcept {
#if defined(MADV_HUGEPAGE) && defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED)
    if (mapped<Code>(capacity_)) {
        munmap(data_, capacity_ * sizeof(Code));
        return;
    }
#endif
    std::free(data_);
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
constexpr std::string_view kTooLarge = "a number does not fit in 32 bits: ";

// A grid position that has no code yet.
constexpr std::uint16_t kUnknown = 0xffff;

// Codes positions by first appearance: a table for the grid, a table of
// the square around the first position off it, a hash for the rest. A
// person's points mostly lie close together, and a table costs no hash a
// line. `widen()` is called once, when the codes no longer fit a byte.
class PositionCodes {
public:
    PositionCodes() { grid_.fill(kNone); }

    template <class Widen>
    std::uint32_t code_of(Point p, Widen&& widen) {
        if (grid::on_grid(p)) {
            std::uint32_t& slot = grid_[grid::code_of(p.x, p.y)];
            if (slot == kNone) {
                slot = new_code(p, widen);
                mirror(p, slot);
            }
            return slot;
        }
        if (!near_) {
            near_.open(p);
            for (std::size_t code = 0; code < grid::kPositions; ++code) {
                if (grid_[code] != kNone) {
                    mirror(grid::position_of(code), grid_[code]);
                }
            }
        }
        if (std::uint32_t* const near = near_.slot(p); near != nullptr) {
            if (*near == 0) {
                *near = new_code(p, widen) + 1;
            }
            return *near - 1;
        }
        std::uint32_t& slot = far_.try_emplace(position_key(p), kNone).first->second;
        if (slot == kNone) {
            slot = new_code(p, widen);
        }
        return slot;
    }

    // The code of a position coded already on the grid or near the first
    // position off it, or kNone.
    [[nodiscard]] std::uint32_t known_code(Point p) const {
        // An empty slot's 0 less one is kNone.
        if (const std::uint32_t* const near = near_.slot(p); near != nullptr) {
            return *near - 1;
        }
        return grid::on_grid(p) ? grid_[grid::code_of(p.x, p.y)] : kNone;
    }

    [[nodiscard]] std::size_t count() const { return positions_.size(); }
    [[nodiscard]] bool wide() const { return positions_.size() > kMostByteCoded; }

    // The codes near the first position off the grid, as a value that a
    // loop over many lines keeps at hand; it reads the codes as they are
    // written, and stays right until the square opens.
    class NearCodes {
    public:
        NearCodes(const std::uint32_t* codes, std::int64_t left, std::int64_t bottom,
                  std::uint64_t side)
            : codes_(codes), left_(left), bottom_(bottom), side_(side) {}

        // The code of `p` when it lies in the square and has one, else kNone.
        [[nodiscard]] std::uint32_t code(Point p) const {
            const std::uint64_t at = index_of(p);
            // An empty slot's 0 less one is kNone.
            return at != kOutside ? codes_[at] - 1 : kNone;
        }

        static constexpr std::uint64_t kSide = 1024;
        static constexpr std::uint64_t kOutside = std::numeric_limits<std::uint64_t>::max();

        // Where `p` lies in the square, or kOutside.
        [[nodiscard]] std::uint64_t index_of(Point p) const {
            const auto dx = static_cast<std::uint64_t>(std::int64_t{p.x} - left_);
            const auto dy = static_cast<std::uint64_t>(std::int64_t{p.y} - bottom_);
            return (dx | dy) < side_ ? dy * kSide + dx : kOutside;
        }

    private:
        const std::uint32_t* codes_;
        std::int64_t left_;
        std::int64_t bottom_;
        std::uint64_t side_;  // the square's
    };

    [[nodiscard]] NearCodes near_codes() const { return near_.codes(); }

    // A grid position's code, once it has one.
    [[nodiscard]] std::uint32_t grid_code(std::int32_t x, std::int32_t y) const {
        return grid_[grid::code_of(x, y)];
    }

    std::vector<Point> done() && { return std::move(positions_); }

private:
    // Grid positions inside the square have their codes there too, so that
    // known_code, which reads the square first, finds them at once; the
    // grid's table, which code_of reads first, stays where they are given.
    void mirror(Point p, std::uint32_t code) {
        if (std::uint32_t* const near = near_.slot(p); near != nullptr) {
            *near = code + 1;
        }
    }

    template <class Widen>
    std::uint32_t new_code(Point p, Widen& widen) {
        const auto code = static_cast<std::uint32_t>(positions_.size());
        positions_.push_back(p);
        if (positions_.size() == kMostByteCoded + 1) {
            widen();
        }
        return code;
    }

    // The codes, plus one, of a square of kSide by kSide positions centred
    // where it is opened, 0 where none is given yet. Its memory is zeroed
    // by the system as it is first touched, so a report pays for the part
    // its points reach.
    class Square {
    public:
        static constexpr std::uint64_t kSide = NearCodes::kSide;

        Square() = default;
        Square(const Square&) = delete;
        Square& operator=(const Square&) = delete;
        ~Square() { std::free(codes_); }

        explicit operator bool() const { return codes_ != nullptr; }

        void open(Point centre) {
            codes_ = static_cast<std::uint32_t*>(std::calloc(kSide * kSide, sizeof(std::uint32_t)));
            if (codes_ == nullptr) {
                throw std::bad_alloc();
            }
            left_ = std::int64_t{centre.x} - std::int64_t{kSide / 2};
            bottom_ = std::int64_t{centre.y} - std::int64_t{kSide / 2};
            side_ = kSide;
        }

        // The slot of `p`, or nullptr outside the square.
        [[nodiscard]] std::uint32_t* slot(Point p) const {
            const std::uint64_t at = codes().index_of(p);
            return at != NearCodes::kOutside ? codes_ + at : nullptr;
        }

        [[nodiscard]] NearCodes codes() const { return {codes_, left_, bottom_, side_}; }

    private:
        std::uint32_t* codes_ = nullptr;
        std::int64_t left_ = 0;
        std::int64_t bottom_ = 0;
        std::uint64_t side_ = 0;  // kSide once open: nothing lies in a square not opened
    };

    std::vector<Point> positions_;
    std::array<std::uint32_t, grid::kPositions> grid_{};
    Square near_;
    std::unordered_map<std::uint64_t, std::uint32_t> far_;
};

// Widens byte codes once a byte no longer holds them.
void widen_codes(CodeBuffer<std::uint8_t>& narrow, CodeBuffer<std::uint32_t>& wide) {
    for (const std::uint8_t code : narrow.codes()) {
        wide.push_back(code);
    }
    narrow.clear();
}

// Appends codes, each already given, to one cluster's narrow or wide ones.
void append_all(CodeBuffer<std::uint8_t>& narrow, CodeBuffer<std::uint32_t>& wide, bool is_wide,
                std::span<const std::uint32_t> codes) {
    if (is_wide) {
        wide.append(codes);
        return;
    }
    for (const std::uint32_t code : codes) {
        GRIDMEDOIDS_INVARIANT(code < kMostByteCoded);
        narrow.push_back(static_cast<std::uint8_t>(code));
    }
}

// A report's lines kept cluster by cluster.
class ReportTally {
public:
    void add(std::int32_t number, Point position) {
        const std::uint32_t code = code_of(position);
        append(cluster_of(number), code);
    }

    // A line of the cluster of the line before.
    void add_to_last(Point position) {
        const std::uint32_t code = code_of(position);
        append(report_.clusters[last_], code);
    }

    // Lines of the cluster of the line before, at positions coded already.
    void append_to_last(std::span<const std::uint32_t> codes) {
        append_all(report_.clusters[last_].narrow, report_.clusters[last_].wide, codes_.wide(),
                   codes);
    }

    // Where the codes of the lines of the cluster of the line before go,
    // once codes are wide.
    CodeBuffer<std::uint32_t>& last_wide() { return report_.clusters[last_].wide; }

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
    std::uint32_t code_of(Point position) {
        return codes_.code_of(position, [this] {
            for (ReportCluster& cluster : report_.clusters) {
                widen_codes(cluster.narrow, cluster.wide);
            }
        });
    }

    void append(ReportCluster& cluster, std::uint32_t code) {
        if (codes_.wide()) {
            cluster.wide.push_back(code);
        } else {
            GRIDMEDOIDS_INVARIANT(code < kMostByteCoded);
            cluster.narrow.push_back(static_cast<std::uint8_t>(code));
        }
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
    PositionCodes codes_;
    std::unordered_map<std::int32_t, std::uint32_t> index_;
    std::uint32_t last_ = kNone;  // the cluster of the line before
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

    // The same for a prefix known to reach the second word or not, of a
    // size other than 0.
    template <bool kLong>
    [[nodiscard]] bool starts_as(const char* at) const {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if constexpr (!kLong) {
            return ((word ^ words_[0]) & masks_[0]) == 0;
        } else {
            std::uint64_t second = 0;
            std::memcpy(&second, at + 8, sizeof second);
            return (((word ^ words_[0]) & masks_[0]) | ((second ^ words_[1]) & masks_[1])) == 0;
        }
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

// One line's content.
struct Line {
    std::int32_t cluster = 0;
    // cppcheck-suppress unusedStructMember ; read by the tally's add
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
template <class Tally>
class LineParser {
public:
    explicit LineParser(Tally& tally) : tally_(tally) {}

    const char* take(const char* at, const char* end, bool ends) {
        while (at != end && (ends || static_cast<std::size_t>(end - at) >= kLongestLine)) {
            if (static_cast<std::size_t>(end - at) >= kLongestLine) {
                const char* const before = at;
                if (members_ != nullptr) {
                    at = take_common_lines(at, end - kLongestLine);
                }
                if (prefix_.size() != 0) {
                    at = take_plain_lines(at, end - kLongestLine);
                }
                if (at != before) {
                    continue;
                }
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
                ends && (rest == kClosing || (rest.size() == kClosing.size() + 1 &&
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
        if (line_ == 1 && starts_with(at, line_end_, kPrompts)) {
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

    // Lines of the cluster of the line before, written as it was, at any
    // position, "<prefix><x> <y>\n" with at most nine digits a number, read
    // straight where they lie; the codes of positions already coded are
    // gathered and handed on in batches. Takes them while they start at or
    // before `last`, and stops after one on the grid while the codes are
    // bytes: the lines after it are likely the grid's, which
    // take_common_lines reads faster. Returns where the first other line
    // starts.
    const char* take_plain_lines(const char* at, const char* last) {
        if (at > last || !prefix_.starts(at)) {
            return at;
        }
        const std::size_t prefix_size = prefix_.size();
        const char* const first = at;
        // Only its first `taken` are read.
        std::array<std::uint32_t, 512> batch;
        std::size_t taken = 0;
        const auto hand_on = [&] {
            tally_.append_to_last(std::span(batch).first(taken));
            line_ += taken;
            taken = 0;
        };
        const Prefix prefix = prefix_;
        const PositionCodes& codes = tally_.codes();
        // Kept at hand, and taken again only when a position gets its code.
        bool wide = codes.wide();
        PositionCodes::NearCodes near = codes.near_codes();
        while (at <= last && prefix.starts(at)) {
            if (wide) {
                hand_on();
                at = take_near_lines(at, last, prefix, near);
                if (at > last || !prefix.starts(at)) {
                    break;
                }
            }
            const char* next = at + prefix_size;
            Point position;
            if (!short_position(next, position) &&
                (!plain_number(next, ' ', position.x) || !plain_number(next, '\n', position.y))) {
                break;
            }
            at = next;
            const std::uint32_t code = codes.known_code(position);
            if (code != kNone) {
                batch[taken++] = code;
                if (taken == batch.size()) {
                    hand_on();
                }
            } else {
                hand_on();
                ++line_;
                tally_.add_to_last(position);
                wide = codes.wide();
                near = codes.near_codes();
            }
            if (!wide && grid::on_grid(position)) {
                break;
            }
        }
        hand_on();
        if (at != first) {
            members_ = tally_.known(last_number_);
        }
        return at;
    }

    // The common line once a person's points are many and their codes
    // wide: short numbers at a position near the first that has its code.
    // Takes such lines of the cluster of the line before while they start at
    // or before `last`, their codes written straight after the cluster's;
    // returns where the first other line starts.
    const char* take_near_lines(const char* at, const char* last, const Prefix& prefix,
                                const PositionCodes::NearCodes& near) {
        return prefix.size() <= 8 ? take_near_lines<false>(at, last, prefix, near)
                                  : take_near_lines<true>(at, last, prefix, near);
    }

    template <bool kLongPrefix>
    const char* take_near_lines(const char* at, const char* last, const Prefix& prefix,
                                const PositionCodes::NearCodes& near) {
        CodeBuffer<std::uint32_t>& members = tally_.last_wide();
        const std::size_t prefix_size = prefix.size();
        if (seen_.empty()) {
            seen_.resize(std::size_t{1} << kSeenBits);
        }
        // No line is shorter than "<prefix>x y\n": the room's codes are
        // those of lines that start before `room.size()` such lines from
        // `at`, so the loop needs one bound.
        SeenLine* const seen_lines = seen_.data();
        const std::size_t shortest = prefix_size + 4;
        // The line ends in the 64 bytes from `window` not passed yet, one
        // bit a byte: a line's start is then found from the line before's
        // end alone, not from the bytes it holds, so that lines are read
        // side by side rather than one after the other. A line is taken
        // this way only when its text equals one seen, through that one's
        // only line end, so the bits cannot make it read wrong.
        const char* window = at;
        std::uint64_t ends = 0;
        for (;;) {
            const std::span<std::uint32_t> room = members.room();
            const auto left = static_cast<std::size_t>(last - at);
            const char* const bound =
                left / shortest < room.size() ? last : at + (room.size() * shortest - 1);
            std::uint32_t* out = room.data();
            while (at <= bound && prefix.starts_as<kLongPrefix>(at)) {
                if (ends == 0) {
                    window = at;
                    ends = line_ends(at);
                }
                // With no line end in the window, 64 bytes past it: too far.
                const char* const end = window + std::countr_zero(ends);
                const char* next = at + prefix_size;
                // The text's length less one; before `next` wraps round.
                const auto gap = static_cast<std::size_t>(end - next);
                std::uint64_t text = 0;
                if (gap < 8) {
                    text = little_endian_word(next) & (~std::uint64_t{0} >> (56 - 8 * gap));
                    const SeenLine& seen = seen_lines[seen_slot(text)];
                    if (seen.text == text) {
                        *out++ = seen.code;
                        at = end + 1;
                        ends &= ends - 1;
                        continue;
                    }
                }
                ends = 0;
                Point position;
                if (!short_position(next, position)) {
                    break;
                }
                const std::uint32_t code = near.code(position);
                if (code == kNone) {
                    break;
                }
                if (text != 0) {
                    seen_lines[seen_slot(text)] = {text, code};
                }
                *out++ = code;
                at = next;
            }
            const auto taken = static_cast<std::size_t>(out - room.data());
            GRIDMEDOIDS_INVARIANT(taken <= room.size());
            members.kept(taken);
            line_ += taken;
            if (at <= bound || at > last) {
                return at;
            }
        }
    }

    // Where the text of a line after its prefix, through its line end, is
    // looked for among the lines seen: the text read as a number, hashed.
    static std::size_t seen_slot(std::uint64_t text) {
        return static_cast<std::size_t>((text * 0x9e3779b97f4a7c15U) >> (64 - kSeenBits));
    }

    // The line ends among the 64 bytes from `at`, a bit each, the first
    // byte's the lowest.
    static std::uint64_t line_ends(const char* at) {
        // A line taken starts kLongestLine bytes or more before the bytes end.
        static_assert(64 <= kLongestLine);
        constexpr std::uint64_t kBytes = 0x0101010101010101U;
        std::uint64_t ends = 0;
        for (std::size_t word = 0; word < 8; ++word) {
            const std::uint64_t apart = little_endian_word(at + 8 * word) ^ (kBytes * '\n');
            // The top bit of each byte that is 0: with the top bits masked
            // first, no sum carries into the next byte.
            const std::uint64_t zeros =
                ~(((apart & (kBytes * 0x7fU)) + kBytes * 0x7fU) | apart) & (kBytes * 0x80U);
            // Byte i's bit moved to bit 56 + i by the product, no two
            // products meeting in one bit.
            ends |= (((zeros >> 7U) * 0x0102040810204080U) >> 56U) << (8 * word);
        }
        return ends;
    }

    // Reads "<x> <y>\n" of one to four digits each, no sign, from the eight
    // bytes at `at` at once: a person's points and their blobs mostly look
    // so. Moves `at` past them and returns true; false for anything else,
    // which plain_number then reads.
    static bool short_position(const char*& at, Point& position) {
        constexpr std::uint64_t kBytes = 0x0101010101010101U;
        const std::uint64_t word = little_endian_word(at);
        const std::uint64_t digits = word ^ (kBytes * '0');
        // The top bit of every byte that is no digit; a digit's byte is
        // below 10, and masking the top bit first keeps the sum in its byte.
        const std::uint64_t others =
            ((((digits & (kBytes * 0x7fU)) + kBytes * 0x76U) | digits) & (kBytes * 0x80U));
        const std::uint64_t after_first = others & (others - 1);
        if (after_first == 0) {
            return false;  // no two separators within the eight bytes
        }
        // Where the two separators' bytes start, in bits.
        const auto blank = static_cast<unsigned>(std::countr_zero(others)) - 7;
        const auto end = static_cast<unsigned>(std::countr_zero(after_first)) - 7;
        const unsigned y_bits = end - blank - 8;
        // One to four digits each (8 to 32 bits; less wraps round), a blank
        // between them and a line end after.
        const bool sizes = ((blank - 8) | (y_bits - 8)) < 32;
        const bool separators =
            ((((word >> blank) & 0xffU) ^ ' ') | (((word >> end) & 0xffU) ^ '\n')) == 0;
        if (!(sizes && separators)) {
            return false;
        }
        // x's digits to the end of the low four bytes, y's to the end of the
        // high four, each an up to four-digit number with leading zeros;
        // then pairs of digits, and pairs of pairs, are joined in place.
        const std::uint64_t placed =
            ((digits << (32 - blank)) & 0xffffffffU) | ((digits >> (blank + 8)) << (64 - y_bits));
        const std::uint64_t pairs = (placed * 10 + (placed >> 8)) & 0x00ff00ff00ff00ffU;
        const std::uint64_t numbers = pairs * 100 + (pairs >> 16);
        position.x = static_cast<std::int32_t>(numbers & 0xffffU);
        position.y = static_cast<std::int32_t>((numbers >> 32) & 0xffffU);
        at += end / 8 + 1;
        return true;
    }

    // The eight bytes at `at`, the first in the lowest.
    static std::uint64_t little_endian_word(const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if constexpr (std::endian::native == std::endian::big) {
            std::uint64_t swapped = 0;
            for (unsigned i = 0; i < 8; ++i) {
                swapped = (swapped << 8) | ((word >> (8 * i)) & 0xffU);
            }
            word = swapped;
        }
        return word;
    }

    // Reads an optional '-', one to nine digits and `then` from `at`, the
    // number into `value`, and moves `at` past them; false for anything
    // else (no digit, or a tenth, which may not fit 32 bits).
    static bool plain_number(const char*& at, char then, std::int32_t& value) {
        const bool negative = *at == '-';
        const char* const digits = at + (negative ? 1 : 0);
        std::int32_t magnitude = 0;
        std::size_t count = 0;
        for (; count < 9; ++count) {
            const auto digit = static_cast<unsigned>(digits[count] - '0');
            if (digit > 9) {
                break;
            }
            magnitude = 10 * magnitude + static_cast<std::int32_t>(digit);
        }
        if (count == 0 || digits[count] != then) {
            return false;
        }
        value = negative ? -magnitude : magnitude;
        at = digits + count + 1;
        return true;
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

    // The texts of lines read the way of take_near_lines, by a hash of
    // them, with the codes of their positions: a person's points come back
    // to the same positions, whose lines need not be read again. A code
    // once given stays, so a text's entry stays right; one that another
    // text's takes is read again.
    struct SeenLine {
        std::uint64_t text = 0;
        std::uint32_t code = 0;
    };
    static constexpr unsigned kSeenBits = 15;
    std::vector<SeenLine> seen_;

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
// of a number but its first: the numbers are those of the line as it was.
// Its first kExcerpt + 1 bytes, all that a fault quotes, stay as they are.
// Returns the length left.
std::size_t squeezed(std::span<char> line) {
    std::size_t kept = 0;
    bool leading_zeros = false;  // the digits of a number so far are all zeros
    char before = '\n';
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool zero_after_zeros = c == '0' && leading_zeros;
        leading_zeros = c == '0' && (leading_zeros || !is_digit(before));
        before = c;
        if (i <= kExcerpt || !zero_after_zeros) {
            line[kept++] = c;
        }
    }
    return kept;
}

template <class Tally>
auto read_all(const ReadSome& read_some) {
    Tally tally;
    LineParser<Tally> parser(tally);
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
            return squeezed(start);
        });
    return std::move(tally).done();
}

template <class Tally>
auto read_all(std::string_view text) {
    // Parsed where it lies: the whole input is there, so every line may be
    // taken.
    Tally tally;
    LineParser<Tally> parser(tally);
    parser.take(text.data(), text.data() + text.size(), true);
    return std::move(tally).done();
}

}  // namespace

Report read_report(const ReadSome& read_some) { return read_all<ReportTally>(read_some); }

Report read_report(std::string_view text) { return read_all<ReportTally>(text); }

}  // namespace gridmedoids::formats
