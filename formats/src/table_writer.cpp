// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/table_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gridmedoids/formats/decimal.hpp"
#include "gridmedoids/formats/lines.hpp"
#include "gridmedoids/formats/report_text.hpp"

namespace gridmedoids::formats {
namespace {

// Longer than any line written here but a row's own text: a 32-bit
// cluster, two values and the separators.
constexpr std::size_t kLongestLine = 96;

// The rows that labels copy in one block of this size, and the block
// of their endings.
constexpr std::size_t kShort = 16;

char* put(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

char* put_whole(char* at, std::int64_t value) { return put_scaled(at, value, 0); }

}  // namespace

template <PositionCodeType Code>
void write_scaled_report(std::ostream& out, const CodedClusters<Code>& clusters, int decimals) {
    std::vector<char> block(kBlock + kLongestLine);
    char* at = block.data();
    for (std::size_t i = 0; i + 1 < clusters.bounds.size(); ++i) {
        std::array<char, 32> prefix{};
        char* const prefix_end = put(put_whole(prefix.data(), clusters.numbers[i]), kAfterCluster);
        const std::string_view before(prefix.data(),
                                      static_cast<std::size_t>(prefix_end - prefix.data()));
        for (std::size_t m = clusters.bounds[i]; m < clusters.bounds[i + 1]; ++m) {
            const Point& p = clusters.positions[clusters.members[m]];
            at = put(at, before);
            at = put_scaled(at, p.x, decimals);
            at = put(at, kBetweenCoordinates);
            at = put_scaled(at, p.y, decimals);
            *at++ = '\n';
            if (static_cast<std::size_t>(at - block.data()) >= kBlock) {
                out.write(block.data(), at - block.data());
                at = block.data();
            }
        }
    }
    out.write(block.data(), at - block.data());
    out.flush();
}

namespace {

// The output of put_labels, gathered into blocks of about kBlock bytes.
class Blocks {
public:
    explicit Blocks(const PutText& put) : put_(put), block_(2 * kBlock) {}
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    // Room for `size` bytes at the end of the block, put on first when it
    // would not fit; nothing when it is longer than a block can hold.
    char* room(std::size_t size) {
        if (used_ + size > block_.size()) {
            flush();
        }
        return size <= block_.size() ? block_.data() + used_ : nullptr;
    }
    // The block holds `size` more bytes, from where room() gave them.
    void added(std::size_t size) {
        used_ += size;
        if (used_ >= kBlock) {
            flush();
        }
    }
    void add(std::string_view text) {
        if (char* const at = room(text.size())) {
            std::copy(text.begin(), text.end(), at);
            added(text.size());
        } else if (wanted_) {
            wanted_ = put_(text);
        }
    }
    void flush() {
        if (used_ != 0 && wanted_) {
            wanted_ = put_(std::string_view(block_.data(), used_));
        }
        used_ = 0;
    }
    [[nodiscard]] bool wanted() const { return wanted_; }

private:
    const PutText& put_;
    std::vector<char> block_;
    std::size_t used_ = 0;
    bool wanted_ = true;
};

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
constexpr std::string_view kPrompts = Joined<kPointsPrompt, kClustersPrompt>::text;

// The bytes that one mask of line ends covers.
constexpr std::size_t kMasked = 64;

// Bit j set where byte j of the kMasked bytes at `at` is a line end: each
// word's bytes that equal '\n' found at once (exactly: no carry crosses a
// byte), their top bits gathered by a multiplication into one byte.
std::uint64_t line_ends_at(const char* at) {
    constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7fU;
    constexpr std::uint64_t kLineEnds = 0x0a0a0a0a0a0a0a0aU;
    constexpr std::uint64_t kGather = 0x0102040810204080U;
    std::uint64_t ends = 0;
    for (std::size_t w = 0; w < kMasked / 8; ++w) {
        std::uint64_t word = 0;
        std::memcpy(&word, at + 8 * w, sizeof word);
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word);
        }
        const std::uint64_t differs = word ^ kLineEnds;
        const std::uint64_t equal = ~(((differs & kLow) + kLow) | differs | kLow);
        ends |= ((equal >> 7U) * kGather >> 56U) << (8U * w);
    }
    return ends;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What a row of a table gets after its own text, in a block of a size
// known when compiled: a 32-bit cluster, two delimiters, the mark and a
// Windows line end take at most 16 bytes; the header's two names and
// delimiters, without the line end, 15.
struct Ending {
    std::array<char, kShort> text{};
    std::uint8_t size = 0;
};

// Where a cluster's endings keep the one of a row marked or not, with a
// Windows line end or not.
constexpr std::size_t ending_index(bool marked, bool carriage_return) {
    return (marked ? 2U : 0U) + (carriage_return ? 1U : 0U);
}

// The rows of a table, each put with its cluster's ending, from texts of
// whole lines handed on in order.
template <PositionCodeType Code>
class RowLabels {
public:
    RowLabels(Blocks& blocks, std::span<const Code> codes,
              const std::vector<std::array<Ending, 4>>& endings,
              const std::vector<std::uint32_t>& cluster_at, std::vector<std::uint8_t>& at_medoid)
        : blocks_(blocks),
          codes_(codes),
          endings_(endings),
          cluster_at_(cluster_at),
          at_medoid_(at_medoid) {}

    // The header's ending, when the table has a header.
    const Ending* header = nullptr;
    // The text is the input's own, lines that held no row among its rows
    // (else only the rows, as reading kept them).
    bool raw = false;

    // Puts the rows of `text`'s whole lines, and of the rest too when it
    // `ends`; returns how many bytes it took.
    std::size_t take(std::string_view text, bool ends) {
        std::size_t from = 0;
        if (!blocks_.wanted()) {
            // Nothing more is written: the rest is read only to its end.
            return ends ? text.size() : text.rfind('\n') + 1;
        }
        while (from < text.size()) {
            from = take_short(text, from);
            if (from == text.size()) {
                break;
            }
            const std::size_t end = text.find('\n', from);
            if (end == std::string_view::npos) {
                if (!ends) {
                    break;
                }
                take_line(text.substr(from), true);
                from = text.size();
            } else {
                take_line(text.substr(from, end - from), false);
                from = end + 1;
            }
        }
        return from;
    }

    // Throws InputChanged when the rows taken are not those read first.
    void finish() const {
        if (header != nullptr) {
            throw InputChanged("its header is gone");
        }
        if (next_ < codes_.size()) {
            throw InputChanged("it holds fewer rows");
        }
    }

private:
    const Ending& ending_of(Code code, bool carriage_return) {
        const bool marked = at_medoid_[code] != 0;
        at_medoid_[code] = 0;
        return endings_[cluster_at_[code]][ending_index(marked, carriage_return)];
    }

    // The common rows, short ones with a row of the table from their first
    // byte on, a mask of line ends at a time: the rows that start in the
    // kMasked bytes of a mask are given room enough in the block at once,
    // so that the loop holds its place in registers, and each row's end is
    // the mask's next bit, so that rows of varying lengths cost no branch
    // that guesses wrong. Each row is copied in one block of a size known
    // when compiled, and so is its ending. Returns where the first row not
    // taken starts.
    std::size_t take_short(std::string_view text, std::size_t from) {
        if (header != nullptr || first_line_) {
            return from;
        }
        constexpr std::size_t kMostShort = 2 * kShort;
        // A mask starts only where every row that starts in it can be
        // copied whole.
        const std::size_t masked_end =
            text.size() >= kMasked + kShort ? text.size() - kMasked - kShort + 1 : 0;
        // Held here, where no byte written can be one of them, so that the
        // loop need not load them again after each.
        const bool raw_text = raw;
        const std::size_t rows = codes_.size();
        const Code* const codes = codes_.data();
        const std::array<Ending, 4>* const endings = endings_.data();
        const std::uint32_t* const cluster_at = cluster_at_.data();
        std::uint8_t* const marks = at_medoid_.data();
        // The last lines of the text, a row of kMasked bytes or more and
        // the rows below go the general way.
        while (from < masked_end && blocks_.wanted()) {
            const std::size_t base = from;
            std::uint64_t ends = line_ends_at(text.data() + base);
            if (ends == 0) {
                break;
            }
            char* const start = blocks_.room(kMasked * kMostShort);
            char* at = start;
            std::size_t i = next_;
            bool general = false;
            do {
                const std::size_t length =
                    base + static_cast<std::size_t>(std::countr_zero(ends)) - from;
                // A long row, a row that the codes do not count, and a
                // line that the reading may have skipped: it starts with
                // a blank, '#', a line end or a carriage return, all below
                // '$'.
                general = length >= kShort || i == rows ||
                          (raw_text && static_cast<unsigned char>(text[from]) < '$');
                if (general) {
                    break;
                }
                ends &= ends - 1;
                std::memcpy(at, text.data() + from, kShort);
                const bool carriage_return = length != 0 && text[from + length - 1] == '\r';
                at += length - (carriage_return ? 1 : 0);
                const Code code = codes[i];
                // Marked rows are few, one a cluster: the branch is
                // guessed right.
                std::size_t index = ending_index(false, carriage_return);
                if (marks[code] != 0) [[unlikely]] {
                    marks[code] = 0;
                    index = ending_index(true, carriage_return);
                }
                const Ending& ending = endings[cluster_at[code]][index];
                std::memcpy(at, ending.text.data(), kShort);
                at += ending.size;
                from += length + 1;
                ++i;
            } while (ends != 0);
            blocks_.added(static_cast<std::size_t>(at - start));
            next_ = i;
            if (general) {
                break;
            }
        }
        return from;
    }

    // One line of the text, without its '\n'; `last` when the text ends
    // with it and no line end.
    void take_line(std::string_view line, bool last) {
        if (raw) {
            // Read again, as the first reading took its lines.
            if (first_line_) {
                first_line_ = false;
                if (line.starts_with(kByteOrderMark)) {
                    line.remove_prefix(kByteOrderMark.size());
                }
                if (line.starts_with(kPrompts)) {
                    line.remove_prefix(kPrompts.size());
                    last = last || line == kClosingPrompt;
                }
            }
            const std::string_view content =
                line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
            if (last && content == kClosingPrompt) {
                return;
            }
            const auto first =
                std::find_if(content.begin(), content.end(), [](char c) { return !is_blank(c); });
            if (first == content.end() || *first == '#') {
                return;
            }
        }
        first_line_ = false;
        const bool carriage_return = line.ends_with('\r');
        const std::string_view own = line.substr(0, line.size() - (carriage_return ? 1 : 0));
        if (header != nullptr) {
            blocks_.add(own);
            blocks_.add(std::string_view(header->text.data(), header->size));
            blocks_.add(carriage_return ? "\r\n" : "\n");
            header = nullptr;
        } else if (next_ < codes_.size()) {
            const Ending& ending = ending_of(codes_[next_++], carriage_return);
            blocks_.add(own);
            blocks_.add(std::string_view(ending.text.data(), ending.size));
        } else {
            throw InputChanged("it holds more rows");
        }
    }

    Blocks& blocks_;
    std::span<const Code> codes_;
    const std::vector<std::array<Ending, 4>>& endings_;
    const std::vector<std::uint32_t>& cluster_at_;
    std::vector<std::uint8_t>& at_medoid_;
    std::size_t next_ = 0;  // the code of the next row
    bool first_line_ = true;
};

}  // namespace

template <PositionCodeType Code>
void put_labels(const TablePoints& input, std::span<const Code> codes,
                const CodedClusters<Code>& clusters, std::span<const ClusterCentre> medoids,
                const PutText& put, const ReadSome* reread) {
    // Every member at one position ends in one cluster: the last pass
    // moves each point to the centre nearest to its position. Each
    // position's cluster by its index in `clusters`.
    std::vector<std::uint32_t> cluster_at(clusters.positions.size(), 0);
    for (std::size_t i = 0; i + 1 < clusters.bounds.size(); ++i) {
        for (std::size_t m = clusters.bounds[i]; m < clusters.bounds[i + 1]; ++m) {
            cluster_at[clusters.members[m]] = static_cast<std::uint32_t>(i);
        }
    }
    const auto number_at = [&](Code code) { return clusters.numbers[cluster_at[code]]; };
    std::unordered_map<std::int32_t, Point> centre_of;
    for (const ClusterCentre& centre : medoids) {
        centre_of.emplace(centre.cluster, centre.position);
    }
    // Which positions are a medoid's: the first point there, in input
    // order, is marked, and the position is then marked no more.
    std::vector<std::uint8_t> at_medoid(clusters.positions.size(), 0);
    for (std::size_t code = 0; code < at_medoid.size(); ++code) {
        const auto centre = centre_of.find(number_at(static_cast<Code>(code)));
        const Point& p = clusters.positions[code];
        at_medoid[code] =
            centre != centre_of.end() && centre->second.x == p.x && centre->second.y == p.y ? 1 : 0;
    }
    const auto mark = [&](Code code) {
        const bool marked = at_medoid[code] != 0;
        at_medoid[code] = 0;
        return marked ? '1' : '0';
    };
    Blocks blocks(put);
    if (!input.table) {
        for (std::size_t i = 0; i < codes.size() && blocks.wanted(); ++i) {
            const Code code = codes[i];
            const Point& p = clusters.positions[code];
            char* const line = blocks.room(kLongestLine);
            char* at = put_scaled(line, p.x, input.decimals);
            *at++ = ' ';
            at = put_scaled(at, p.y, input.decimals);
            *at++ = ' ';
            at = put_whole(at, number_at(code));
            *at++ = ' ';
            *at++ = mark(code);
            *at++ = '\n';
            blocks.added(static_cast<std::size_t>(at - line));
        }
        blocks.flush();
        return;
    }
    // A table's rows as they were, each with "<delimiter><cluster><delimiter>"
    // and its medoid mark before its line end (and before the carriage
    // return of a Windows line end).
    const char delimiter = input.delimiter;
    std::vector<std::array<Ending, 4>> endings(clusters.numbers.size());
    for (std::size_t i = 0; i < endings.size(); ++i) {
        for (const bool marked : {false, true}) {
            for (const bool carriage_return : {false, true}) {
                Ending& ending = endings[i][ending_index(marked, carriage_return)];
                char* at = ending.text.data();
                *at++ = delimiter;
                at = put_whole(at, clusters.numbers[i]);
                *at++ = delimiter;
                *at++ = marked ? '1' : '0';
                at = formats::put(at, carriage_return ? "\r\n" : "\n");
                ending.size = static_cast<std::uint8_t>(at - ending.text.data());
            }
        }
    }
    Ending header;
    if (input.header) {
        constexpr std::string_view kCluster = "cluster";
        constexpr std::string_view kMedoid = "medoid";
        char* at = header.text.data();
        *at++ = delimiter;
        at = std::copy(kCluster.begin(), kCluster.end(), at);
        *at++ = delimiter;
        at = std::copy(kMedoid.begin(), kMedoid.end(), at);
        header.size = static_cast<std::uint8_t>(at - header.text.data());
    }
    if (input.byte_order_mark) {
        blocks.add(kByteOrderMark);
    }
    RowLabels<Code> labels(blocks, codes, endings, cluster_at, at_medoid);
    labels.header = input.header ? &header : nullptr;
    labels.raw = reread != nullptr;
    if (reread == nullptr) {
        labels.take(input.rows.view(), true);
        blocks.flush();
        return;
    }
    split_lines(
        *reread, kLongestRow,
        [&](std::string_view text, bool ends) { return labels.take(text, ends); },
        // A line is taken however long it is: the first reading allowed
        // it, and what a changed file may add is for `reread` to bound.
        [](std::span<char> line) { return line.size(); });
    // After a failed write the rows left were not taken: the failure is
    // the write's, for flush to tell.
    if (blocks.wanted()) {
        labels.finish();
    }
    blocks.flush();
}

template void write_scaled_report(std::ostream&, const CodedClusters<std::uint8_t>&, int);
template void write_scaled_report(std::ostream&, const CodedClusters<std::uint32_t>&, int);
template void put_labels(const TablePoints&, std::span<const std::uint8_t>,
                         const CodedClusters<std::uint8_t>&, std::span<const ClusterCentre>,
                         const PutText&, const ReadSome*);
template void put_labels(const TablePoints&, std::span<const std::uint32_t>,
                         const CodedClusters<std::uint32_t>&, std::span<const ClusterCentre>,
                         const PutText&, const ReadSome*);

}  // namespace gridmedoids::formats
