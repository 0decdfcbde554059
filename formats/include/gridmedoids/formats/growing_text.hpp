// SPDX-License-Identifier: MIT
// Text of unknown length kept in one block that grows by realloc, so that
// a large block is remapped rather than copied, and each page is touched
// once: the rows of a table kept for --labels.
#pragma once

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>  // madvise
#include <unistd.h>    // sysconf: the page size
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace gridmedoids::formats {

class GrowingText {
public:
    GrowingText() = default;
    GrowingText(const GrowingText&) = delete;
    GrowingText& operator=(const GrowingText&) = delete;
    GrowingText(GrowingText&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    GrowingText& operator=(GrowingText&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~GrowingText() { std::free(data_); }

    void append(std::string_view text) {
        reserve(size_ + text.size());
        std::copy(text.begin(), text.end(), data_ + size_);
        size_ += text.size();
    }
    // Appends the first `size` of the `Block` bytes at `text`, all of which
    // must be readable: a copy of a size known when compiled, for the many
    // short rows of a table.
    template <std::size_t Block>
    void append_short(const char* text, std::size_t size) {
        reserve(size_ + Block);
        std::memcpy(data_ + size_, text, Block);
        size_ += size;
    }
    void push_back(char c) {
        reserve(size_ + 1);
        data_[size_++] = c;
    }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::string_view view() const { return {data_, size_}; }

private:
    void reserve(std::size_t size) {
        if (size <= capacity_) {
            return;
        }
        const std::size_t capacity = std::max(size, capacity_ < 64 ? 64 : 2 * capacity_);
        void* const grown = std::realloc(data_, capacity);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
        ask_for_huge_pages();
    }

    // A block of megabytes is asked to lie on huge pages where the system
    // offers them on request: its text is written once, front to back, and
    // a small page's fault costs more than the rows written on it. Asked of
    // every page that the block touches, so that its mapping stays one
    // piece, which realloc can still move by remapping. Only a hint: it
    // changes no byte, and where it is unknown or refused nothing changes.
    void ask_for_huge_pages() const {
#if defined(MADV_HUGEPAGE)
        if (capacity_ < kHugeFrom) {
            return;
        }
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        // Addresses as numbers, to round them to whole pages.
        const auto first = reinterpret_cast<std::uintptr_t>(data_);
        const std::uintptr_t start = first & ~(page - 1);
        const std::uintptr_t end = (first + capacity_ + page - 1) & ~(page - 1);
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        static_cast<void>(madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE));
#endif
    }

    static constexpr std::size_t kHugeFrom = std::size_t{4} << 20U;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace gridmedoids::formats
