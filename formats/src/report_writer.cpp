// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <ostream>
#include <span>
#include <vector>

#include "checked.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/report_text.hpp"

namespace gridmedoids::formats {
namespace {

// The report goes out in blocks of kBlock bytes: small enough to stay in
// the cache while the kernel copies them.

// Texts are copied as whole slots whatever their length, so that a copy
// needs no loop. A position's text, "-2147483648 -2147483648\n" at the
// longest, fits a slot of 32; a cluster's prefix, "-2147483648 : ", one of
// 16; a line one of 16, 32 or 48, the least that holds every line.
constexpr std::size_t kPositionSlot = 32;
constexpr std::size_t kPrefixSlot = 16;
constexpr std::size_t kMostLine = kPrefixSlot + kPositionSlot;
constexpr std::size_t kMostDigits = 11;  // "-2147483648"
static_assert(kPositionSlot >= 2 * kMostDigits + kBetweenCoordinates.size() + 1);
static_assert(kPrefixSlot >= kMostDigits + kAfterCluster.size());

template <class Integer>
char* put_decimal(char* at, Integer value) {
    return std::to_chars(at, at + 11, value).ptr;
}

// A position's text, "<x> <y>\n", from `at`; returns its end.
char* put_position(char* at, const Point& p) {
    at = put_decimal(at, p.x);
    at = std::copy(kBetweenCoordinates.begin(), kBetweenCoordinates.end(), at);
    at = put_decimal(at, p.y);
    *at++ = '\n';
    return at;
}

// A table of texts pays where each text serves this many lines or more:
// with fewer, as with distinct points of one's own, the lines are made
// one by one, and the tables, 32 bytes a position for their texts and up
// to kMostLine for whole lines, would be several times the report's
// own memory.
constexpr std::size_t kLinesPerText = 4;

// `count` elements of `size` bytes, or std::bad_alloc where no vector can
// be that long.
std::size_t bytes_of(std::size_t count, std::size_t size) {
    if (count > std::vector<char>().max_size() / size) {
        throw std::bad_alloc();
    }
    return count * size;
}

// The report's text as it is made: it goes out, and the progress is told,
// once it holds kBlock bytes or more.
class ReportBlock {
public:
    ReportBlock(std::ostream& out, const Progressed& progressed)
        : out_(out), progressed_(progressed), text_(kBlock + kMostLine), at_(text_.data()) {}

    [[nodiscard]] char* at() const { return at_; }

    // How many lines of `slot` bytes, each copied whole, surely fit from
    // here; at least one for a slot of kMostLine or less.
    [[nodiscard]] std::size_t room(std::size_t slot) const {
        return static_cast<std::size_t>(text_.data() + text_.size() - at_) / slot;
    }

    // Takes `lines` lines of `bytes` bytes in all, put at at().
    void advance(std::size_t bytes, std::size_t lines) {
        at_ += bytes;
        lines_ += lines;
        if (at_ >= text_.data() + kBlock) {
            write();
        }
    }

    void write() {
        if (at_ == text_.data()) {
            return;
        }
        out_.write(text_.data(), at_ - text_.data());
        at_ = text_.data();
        if (progressed_) {
            progressed_(lines_);
        }
    }

private:
    std::ostream& out_;
    const Progressed& progressed_;
    std::vector<char> text_;
    char* at_;
    std::uint64_t lines_ = 0;
};

// The report's text by the code of each position, each cluster's prefix
// formatted once. Where the report has kLinesPerText lines or more per
// position, each position's text is formatted once too: a cluster with
// fewer than kLinesPerText members per position has each line put together
// from it as it goes; a larger one has the line of every position made
// first, then copied line by line. In a report with fewer lines per
// position, each line is formatted as it goes.
class ReportLines {
public:
    ReportLines(std::span<const Point> positions, std::size_t lines) : points_(positions) {
        if (lines / kLinesPerText < positions.size()) {
            return;
        }
        positions_.resize(bytes_of(positions.size(), kPositionSlot));
        position_length_.resize(positions.size());
        std::size_t longest = 0;
        for (std::size_t code = 0; code < positions.size(); ++code) {
            char* const slot = positions_.data() + code * kPositionSlot;
            position_length_[code] =
                static_cast<std::uint8_t>(put_position(slot, positions[code]) - slot);
            longest = std::max(longest, std::size_t{position_length_[code]});
        }
        longest_position_ = longest;
    }

    // Writes the lines of cluster `number`, whose members' codes are
    // `members`, in order.
    template <class Code>
    void put_cluster(std::int32_t number, std::span<const Code> members, ReportBlock& out) {
        std::array<char, kPrefixSlot> prefix{};
        const auto prefix_length =
            static_cast<std::size_t>(std::copy(kAfterCluster.begin(), kAfterCluster.end(),
                                               put_decimal(prefix.data(), number)) -
                                     prefix.data());
        if (position_length_.empty()) {
            for (const Code code : members) {
                char* const at = out.at();
                std::memcpy(at, prefix.data(), kPrefixSlot);
                out.advance(
                    static_cast<std::size_t>(put_position(at + prefix_length, points_[code]) - at),
                    1);
            }
            return;
        }
        if (members.size() / kLinesPerText < position_length_.size()) {
            for (const Code code : members) {
                char* at = out.at();
                std::memcpy(at, prefix.data(), kPrefixSlot);
                std::memcpy(at + prefix_length, positions_.data() + code * kPositionSlot,
                            kPositionSlot);
                out.advance(prefix_length + position_length_[code], 1);
            }
            return;
        }
        const std::size_t longest = prefix_length + longest_position_;
        if (longest <= 16) {
            put_all<16>(prefix, prefix_length, members, out);
        } else if (longest <= 32) {
            put_all<32>(prefix, prefix_length, members, out);
        } else {
            put_all<kMostLine>(prefix, prefix_length, members, out);
        }
    }

private:
    template <std::size_t Slot, class Code>
    void put_all(const std::array<char, kPrefixSlot>& prefix, std::size_t prefix_length,
                 std::span<const Code> members, ReportBlock& out) {
        if (lines_.size() < bytes_of(position_length_.size(), Slot)) {
            lines_.resize(bytes_of(position_length_.size(), Slot));
            line_length_.resize(position_length_.size());
        }
        char* const lines = lines_.data();
        std::uint8_t* const lengths = line_length_.data();
        for (std::size_t code = 0; code < line_length_.size(); ++code) {
            char* const line = lines + code * Slot;
            std::copy_n(prefix.data(), prefix_length, line);
            std::copy_n(positions_.data() + code * kPositionSlot, position_length_[code],
                        line + prefix_length);
            lengths[code] = static_cast<std::uint8_t>(prefix_length + position_length_[code]);
        }
        // As many lines at a time as surely fit.
        const Code* const codes = members.data();
        for (std::size_t first = 0; first < members.size();) {
            GRIDMEDOIDS_INVARIANT(out.room(Slot) >= 1);
            const std::size_t last = std::min(members.size(), first + out.room(Slot));
            char* at = out.at();
            for (std::size_t m = first; m < last; ++m) {
                // Read before the copy, whose bytes could alias them (see
                // `scatter` in engine/src/counting.hpp).
                const std::size_t code = codes[m];
                const std::size_t length = lengths[code];
                std::memcpy(at, lines + code * Slot, Slot);
                at += length;
            }
            out.advance(static_cast<std::size_t>(at - out.at()), last - first);
            first = last;
        }
    }

    std::span<const Point> points_;
    std::vector<char> positions_;
    std::vector<std::uint8_t> position_length_;  // empty: no table of texts
    std::size_t longest_position_ = 0;
    std::vector<char> lines_;
    std::vector<std::uint8_t> line_length_;
};

}  // namespace

template <PositionCodeType Code>
void write_report(std::ostream& out, const CodedClusters<Code>& clusters,
                  const Progressed& progressed) {
    ReportBlock block(out, progressed);
    ReportLines lines(clusters.positions, clusters.members.size());
    for (std::size_t i = 0; i < clusters.numbers.size(); ++i) {
        const auto members =
            std::span(clusters.members)
                .subspan(clusters.bounds[i], clusters.bounds[i + 1] - clusters.bounds[i]);
        lines.put_cluster(clusters.numbers[i], members, block);
    }
    block.write();
    out.flush();
}

template void write_report(std::ostream&, const CodedClusters<std::uint8_t>&, const Progressed&);
template void write_report(std::ostream&, const CodedClusters<std::uint32_t>&, const Progressed&);

}  // namespace gridmedoids::formats
