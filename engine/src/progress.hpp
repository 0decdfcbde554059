// SPDX-License-Identifier: MIT
// Telling an observer how far the work has come, seldom enough to cost
// nothing that counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/huge_pages.hpp"

namespace gridmedoids::detail {

class Watch {
public:
    Watch() = default;
    explicit Watch(const ProgressObserver& observer) : observer_(observer ? &observer : nullptr) {}

    void start(Progress::Step step, std::uint32_t pass, std::uint64_t total) {
        progress_ = {step, pass, 0, total};
        told_ = 0;
        tell();
    }

    void advance(std::uint64_t units) {
        progress_.done += units;
        if (progress_.done - told_ >= kEvery) {
            told_ = progress_.done;
            tell();
        }
    }

    static constexpr std::uint64_t kEvery = std::uint64_t{1} << 16U;

private:
    void tell() const {
        if (observer_ != nullptr) {
            (*observer_)(progress_);
        }
    }

    const ProgressObserver* observer_ = nullptr;
    Progress progress_;
    std::uint64_t told_ = 0;
};

// Visits [0, count) as ranges [first, last) of kEvery at most, telling the
// watch of each: a long walk is heard from without a test per element.
template <class Visit>
void for_each_block(std::size_t count, Watch* watch, Visit&& visit) {
    for (std::size_t first = 0; first < count; first += Watch::kEvery) {
        const std::size_t last = std::min<std::size_t>(count, first + Watch::kEvery);
        visit(first, last);
        if (watch != nullptr) {
            watch->advance(last - first);
        }
    }
}

// Grows `values` to `size` value-initialised elements on huge pages, as
// resize_on_huge_pages does, but a block at a time, telling the watch of
// each element added: the first touch of a large array's pages takes long
// enough to be seen.
template <class T>
void resize_watched(std::vector<T>& values, std::size_t size, Watch& watch) {
    if (values.capacity() < size) {
        values.reserve(size);
        advise_huge_pages(values.data(), size * sizeof(T));
    }
    for (std::size_t first = values.size(); first < size; first += Watch::kEvery) {
        const std::size_t last = std::min<std::size_t>(size, first + Watch::kEvery);
        values.resize(last);
        watch.advance(last - first);
    }
}

}  // namespace gridmedoids::detail
