// SPDX-License-Identifier: MIT
// The engine's one way of counting keys and of sorting by them: a histogram
// of the keys, and a stable scatter to the places its counts give.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "progress.hpp"

namespace gridmedoids::detail {

// How many elements have each key below `width`. Successive keys go to
// `Lanes` tables in turn, so that a run of one key does not wait on one
// counter; the tables are added up at the end: integer counts, the same
// whatever the order of the additions.
template <class Count, std::size_t Lanes = 4>
class Histogram {
public:
    explicit Histogram(std::size_t width) : width_(width), lanes_(Lanes * width, 0) {}

    // Counts key(i) for every i in [first, last).
    template <class Key>
    void count(std::size_t first, std::size_t last, Key&& key) {
        Count* const lane = lanes_.data();
        const std::size_t width = width_;
        std::size_t i = first;
        for (; i + Lanes <= last; i += Lanes) {
            for (std::size_t l = 0; l < Lanes; ++l) {
                ++lane[l * width + key(i + l)];
            }
        }
        for (; i < last; ++i) {
            ++lane[key(i)];
        }
    }

    // Adds the counts to totals[key] and empties the tables, which can then
    // count again.
    template <class Total>
    void add_to(std::span<Total> totals) {
        for (std::size_t key = 0; key < width_; ++key) {
            Total total = 0;
            for (std::size_t l = 0; l < Lanes; ++l) {
                total += std::exchange(lanes_[l * width_ + key], Count{0});
            }
            totals[key] += total;
        }
    }

    // How many keys it counts: those below the constructor's `width`.
    [[nodiscard]] std::size_t keys() const { return width_; }

private:
    std::size_t width_;
    std::vector<Count> lanes_;
};

// Where each key's elements start when sorted stably by key, from their counts.
inline std::vector<std::size_t> starts_from(std::vector<std::size_t> counts) {
    std::exclusive_scan(counts.begin(), counts.end(), counts.begin(), std::size_t{0});
    return counts;
}

// The stable scatter of [0, count): element i goes to next[group_of(i)]++,
// by put(i, to). The places of a small block are taken first, then its
// elements put: each taking then waits only on the counter's last
// increment, not on a store whose address came from it.
template <class GroupOf, class Put>
void scatter(std::size_t count, std::span<std::size_t> next, ProgressThrottle* throttle,
             GroupOf&& group_of, Put&& put) {
    constexpr std::size_t kPlaces = 512;
    std::array<std::size_t, kPlaces> places{};
    std::size_t* const counters = next.data();
    for_each_block(count, throttle, [&](std::size_t first, std::size_t last) {
        // Copies of the callables and of the pointers, which no store can
        // reach. A store of a byte may change any object (a character type
        // aliases every other), so whatever is read through a reference
        // would be read again after each such store; a copy whose address
        // is never taken cannot change. The other loops that store bytes
        // refer here.
        const auto group = group_of;
        const auto place = put;
        std::size_t* const taken = places.data();
        for (std::size_t block = first; block < last; block += kPlaces) {
            const std::size_t size = std::min(kPlaces, last - block);
            for (std::size_t i = 0; i < size; ++i) {
                taken[i] = counters[group(block + i)]++;
            }
            for (std::size_t i = 0; i < size; ++i) {
                place(block + i, taken[i]);
            }
        }
    });
}

// The stable sort of [0, count) by group_of(i), below histogram.keys():
// counted in `histogram`, then scattered by put(i, place) from the
// places in `next`. The histogram and the places can serve one sort after
// another with no new allocation.
template <class Count, std::size_t Lanes, class GroupOf, class Put>
void counting_sort(std::size_t count, Histogram<Count, Lanes>& histogram,
                   std::vector<std::size_t>& next, ProgressThrottle* throttle, GroupOf&& group_of,
                   Put&& put) {
    histogram.count(0, count, group_of);
    next.assign(histogram.keys(), 0);
    histogram.add_to(std::span(next));
    std::exclusive_scan(next.begin(), next.end(), next.begin(), std::size_t{0});
    scatter(count, next, throttle, group_of, put);
}

// The same for one sort into `groups` groups.
template <class GroupOf, class Put>
void counting_sort(std::size_t count, std::size_t groups, ProgressThrottle* throttle,
                   GroupOf&& group_of, Put&& put) {
    Histogram<std::size_t> histogram(groups);
    std::vector<std::size_t> next;
    counting_sort(count, histogram, next, throttle, group_of, put);
}

}  // namespace gridmedoids::detail
