// SPDX-License-Identifier: MIT
// Arrays of many megabytes on huge pages where the system offers them: a
// hint that changes no contents, for far fewer page faults and misses of
// the address translation caches. Where the hint is unknown or refused, the
// pages are ordinary ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace gridmedoids {

// Asks for huge pages under the whole huge pages that [data, data + bytes)
// covers.
inline void advise_huge_pages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21U;
    // Addresses as numbers, to round them to whole huge pages.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
    }
#else
    static_cast<void>(data);
    static_cast<void>(bytes);
#endif
}

// Resizes `values`, a vector that holds none yet, to `size`
// value-initialised elements, allocated and advised before any of them is
// touched.
template <class T>
void resize_on_huge_pages(std::vector<T>& values, std::size_t size) {
    values.reserve(size);
    advise_huge_pages(values.data(), size * sizeof(T));
    values.resize(size);
}

// A vector of `size` value-initialised elements, made the same way.
template <class T>
std::vector<T> huge_vector(std::size_t size) {
    std::vector<T> values;
    resize_on_huge_pages(values, size);
    return values;
}

}  // namespace gridmedoids
