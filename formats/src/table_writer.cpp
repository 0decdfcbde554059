// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/table_writer.hpp"

#include <algorithm>
#include <array>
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

}  // namespace

template <PositionCodeType Code>
void put_labels(const TablePoints& input, std::span<const Code> codes,
                const CodedClusters<Code>& clusters, std::span<const ClusterCentre> medoids,
                const PutText& put) {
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
    // Each cluster's two endings, unmarked and marked, in a block of a
    // size known when compiled: a 32-bit cluster, two delimiters and the
    // mark take at most 14 bytes, the header's two names and delimiters 15.
    struct Ending {
        std::array<char, kShort> text{};
        std::uint8_t size = 0;
    };
    std::vector<std::array<Ending, 2>> endings(clusters.numbers.size());
    for (std::size_t i = 0; i < endings.size(); ++i) {
        for (int marked = 0; marked < 2; ++marked) {
            Ending& ending = endings[i][static_cast<std::size_t>(marked)];
            char* at = ending.text.data();
            *at++ = delimiter;
            at = put_whole(at, clusters.numbers[i]);
            *at++ = delimiter;
            *at++ = marked != 0 ? '1' : '0';
            ending.size = static_cast<std::uint8_t>(at - ending.text.data());
        }
    }
    const std::string_view rows = input.rows.view();
    std::size_t from = 0;  // where the next row starts
    // Puts the row at `from` with `ending` before its line end.
    const auto put_row = [&](const Ending& padded) {
        const std::string_view ending(padded.text.data(), padded.size);
        // Most rows are a few bytes: copied in one block of a size known
        // when compiled, found while they are, with no call.
        if (rows.size() - from >= kShort) {
            char* const line = blocks.room(2 * kShort + 2);
            const char* const row = rows.data() + from;
            std::memcpy(line, row, kShort);
            std::size_t length = 0;
            while (length < kShort && row[length] != '\n') {
                ++length;
            }
            if (length < kShort) {
                const bool carriage_return = length != 0 && row[length - 1] == '\r';
                char* at = line + length - (carriage_return ? 1 : 0);
                std::memcpy(at, padded.text.data(), kShort);
                at += ending.size();
                if (carriage_return) {
                    *at++ = '\r';
                }
                *at++ = '\n';
                from += length + 1;
                blocks.added(static_cast<std::size_t>(at - line));
                return;
            }
        }
        const std::size_t end = rows.find('\n', from);
        std::size_t length = end - from;
        const bool carriage_return = length != 0 && rows[end - 1] == '\r';
        length -= carriage_return ? 1 : 0;
        blocks.add(rows.substr(from, length));
        blocks.add(ending);
        blocks.add(carriage_return ? "\r\n" : "\n");
        from = end + 1;
    };
    if (input.byte_order_mark) {
        blocks.add("\xef\xbb\xbf");
    }
    if (input.header) {
        constexpr std::string_view kCluster = "cluster";
        constexpr std::string_view kMedoid = "medoid";
        Ending header;
        char* at = header.text.data();
        *at++ = delimiter;
        at = std::copy(kCluster.begin(), kCluster.end(), at);
        *at++ = delimiter;
        at = std::copy(kMedoid.begin(), kMedoid.end(), at);
        header.size = static_cast<std::uint8_t>(at - header.text.data());
        put_row(header);
    }
    const auto ending_of = [&](Code code) -> const Ending& {
        return endings[cluster_at[code]][mark(code) == '1' ? 1 : 0];
    };
    // The short rows in batches, each given room enough in the block at
    // once, so that the loop holds its place in registers; a long row, or
    // one among the last bytes, goes the general way.
    constexpr std::size_t kBatch = 1024;
    constexpr std::size_t kMostShort = 2 * kShort + 2;
    const std::size_t short_end = rows.size() >= kShort ? rows.size() - kShort + 1 : 0;
    for (std::size_t i = 0; i < codes.size() && blocks.wanted();) {
        const std::size_t stop = std::min(codes.size(), i + kBatch);
        char* const start = blocks.room(kBatch * kMostShort);
        char* at = start;
        for (; i < stop && from < short_end; ++i) {
            std::memcpy(at, rows.data() + from, kShort);
            std::size_t length = 0;
            while (length < kShort && at[length] != '\n') {
                ++length;
            }
            if (length == kShort) {
                break;
            }
            const bool carriage_return = length != 0 && at[length - 1] == '\r';
            at += length - (carriage_return ? 1 : 0);
            const Ending& ending = ending_of(codes[i]);
            std::memcpy(at, ending.text.data(), kShort);
            at += ending.size;
            *at = '\r';
            at += carriage_return ? 1 : 0;
            *at++ = '\n';
            from += length + 1;
        }
        blocks.added(static_cast<std::size_t>(at - start));
        if (i < stop) {
            put_row(ending_of(codes[i]));
            ++i;
        }
    }
    blocks.flush();
}

template void write_scaled_report(std::ostream&, const CodedClusters<std::uint8_t>&, int);
template void write_scaled_report(std::ostream&, const CodedClusters<std::uint32_t>&, int);
template void put_labels(const TablePoints&, std::span<const std::uint8_t>,
                         const CodedClusters<std::uint8_t>&, std::span<const ClusterCentre>,
                         const PutText&);
template void put_labels(const TablePoints&, std::span<const std::uint32_t>,
                         const CodedClusters<std::uint32_t>&, std::span<const ClusterCentre>,
                         const PutText&);

}  // namespace gridmedoids::formats
