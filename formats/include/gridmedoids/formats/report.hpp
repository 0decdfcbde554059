// SPDX-License-Identifier: MIT
// The report, "<cluster> : <x> <y>" a line, in both directions: written
// from the engine's clusters, and read in one streaming pass into position
// codes (one byte a member while the report has at most kMostByteCoded
// positions), no line kept as text, the report perhaps inside the
// dialogue's transcript. A person's points, in every dialect, are the table
// reader's (table_reader.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/fault.hpp"
#include "gridmedoids/formats/lines.hpp"

namespace gridmedoids::formats {

// A growing array of trivially copyable codes whose large blocks are
// remapped as they grow, not copied, so that its peak memory is close to
// its size; from a few megabytes on they lie on huge pages where the
// system offers them.
template <class Code>
class CodeBuffer {
public:
    CodeBuffer() = default;
    CodeBuffer(const CodeBuffer&) = delete;
    CodeBuffer& operator=(const CodeBuffer&) = delete;
    CodeBuffer(CodeBuffer&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    CodeBuffer& operator=(CodeBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~CodeBuffer() { release(); }

    void push_back(Code code) {
        if (size_ == capacity_) {
            grow();
        }
        data_[size_++] = code;
    }
    void append(std::span<const Code> codes) {
        while (capacity_ - size_ < codes.size()) {
            grow();
        }
        std::copy(codes.begin(), codes.end(), data_ + size_);
        size_ += codes.size();
    }
    // The room after the codes, grown first when there is none: a caller
    // writes codes at its front and then keeps them with kept(), so that a
    // loop need not push them one by one.
    std::span<Code> room() {
        if (size_ == capacity_) {
            grow();
        }
        return {data_ + size_, capacity_ - size_};
    }
    // The first `count` codes of the room, written.
    void kept(std::size_t count) { size_ += std::min(count, capacity_ - size_); }
    [[nodiscard]] std::span<const Code> codes() const { return {data_, size_}; }
    [[nodiscard]] std::size_t size() const { return size_; }
    void clear() {
        release();
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    void grow();
    void release() noexcept;

    Code* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

extern template class CodeBuffer<std::uint8_t>;
extern template class CodeBuffer<std::uint32_t>;

// One cluster of the report: its number, and its members' codes in report
// order, narrow or wide as the report's `wide` says.
struct ReportCluster {
    std::int32_t number = 0;
    CodeBuffer<std::uint8_t> narrow;
    CodeBuffer<std::uint32_t> wide;
};

struct Report {
    std::vector<Point> positions;         // code -> position, by first appearance
    std::vector<ReportCluster> clusters;  // by first appearance
    std::uint64_t points = 0;
    bool wide = false;  // more than kMostByteCoded positions: every cluster's codes are wide
};

// Reads a whole report: lines "<cluster> : <x> <y>" of 32-bit decimal
// numbers, each ended by a line end but perhaps the last. The program's two
// prompts may stand in front of the first line and its closing prompt after
// the last, as they come through a pipe. Throws FormatFault for anything
// else (for a line that has no end yet, as soon as what it holds rules it
// out), std::system_error when the input cannot be read and std::bad_alloc
// when memory runs out.
Report read_report(const ReadSome& read_some);

// The same from text in memory, read where it lies.
Report read_report(std::string_view text);

// Told how many units of a step's work are done.
using Progressed = std::function<void(std::uint64_t done)>;

// One line per member, "<cluster> : <x> <y>", clusters in increasing number
// and members in order, written in large blocks and flushed once;
// `progressed` is told the lines written after each block.
template <PositionCodeType Code>
void write_report(std::ostream& out, const CodedClusters<Code>& clusters,
                  const Progressed& progressed = {});

extern template void write_report(std::ostream&, const CodedClusters<std::uint8_t>&,
                                  const Progressed&);
extern template void write_report(std::ostream&, const CodedClusters<std::uint32_t>&,
                                  const Progressed&);

}  // namespace gridmedoids::formats
