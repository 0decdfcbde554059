// SPDX-License-Identifier: MIT
// A report as the program writes it, read in one streaming pass: each
// cluster keeps its members' position codes in report order (one byte a
// member while the report has at most 256 positions), and no line is kept
// as text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "named_input.hpp"

namespace gridmedoids::map {

// A growing array of trivially copyable codes that is enlarged in place by
// realloc where the C library can (large blocks are remapped, not copied),
// so that its peak memory is close to its size.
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
    ~CodeBuffer() { std::free(data_); }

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
    [[nodiscard]] std::span<const Code> codes() const { return {data_, size_}; }
    [[nodiscard]] std::size_t size() const { return size_; }
    void clear() {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    void grow();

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
    bool wide = false;  // more than 256 positions: every cluster's codes are wide
};

// A line that is not part of a report; `line` counts from 1.
class ReportFault : public std::runtime_error {
public:
    ReportFault(std::uint64_t line, const std::string& what)
        : std::runtime_error(what), line_(line) {}
    [[nodiscard]] std::uint64_t line() const { return line_; }

private:
    std::uint64_t line_;
};

using common::ReadSome;

// Reads a whole report: lines "<cluster> : <x> <y>" of 32-bit decimal
// numbers, each ended by a line end but perhaps the last. The program's two
// prompts may stand in front of the first line and its closing prompt after
// the last, as they come through a pipe. Throws ReportFault for anything
// else, std::system_error when the input cannot be read and std::bad_alloc
// when memory runs out.
Report read_report(const ReadSome& read_some);

// The same from text in memory, read where it lies.
Report read_report(std::string_view text);

}  // namespace gridmedoids::map
