// SPDX-License-Identifier: MIT
// The random partition: every point dealt into the cluster that its draw
// names. Two forms serve the refinement: many clusters are sorted into
// cluster order; few keep the drawn order with their census taken.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/huge_pages.hpp"
#include "positions.hpp"
#include "progress.hpp"

namespace gridmedoids::detail {

// x mod d for x below 2^31 through a precomputed multiplier: the same
// remainder as `%` for every such x and every d from 1 to 2^32 - 1, without
// a division per draw. With l = ceil(log2 d) and m = ceil(2^(31 + l) / d),
// floor(x / d) = floor(x m / 2^(31 + l)) (Granlund and Montgomery, "Division
// by invariant integers using multiplication", Theorem 4.2, as
// 2^(31 + l) <= m d < 2^(31 + l) + 2^l); m is below 2^32 + 1, so x m fits in
// 64 bits.
class Remainder {
public:
    explicit Remainder(std::uint32_t divisor)
        : divisor_(divisor),
          shift_(31U + static_cast<unsigned>(std::bit_width(divisor - 1U))),
          multiplier_(((std::uint64_t{1} << shift_) + divisor - 1U) / divisor) {}

    std::uint32_t operator()(std::uint32_t x) const {
        const auto quotient =
            static_cast<std::uint32_t>((std::uint64_t{x} * multiplier_) >> shift_);
        return x - quotient * divisor_;
    }

private:
    std::uint32_t divisor_;
    unsigned shift_;
    std::uint64_t multiplier_;
};

// The stable scatter of [0, count): element i goes to next[group_of(i)]++,
// by put(i, to). The places of a small block are taken first, then its
// elements put: each taking then waits only on the counter's last
// increment, not on a store whose address came from it.
template <class GroupOf, class Put>
void scatter(std::size_t count, std::span<std::size_t> next, Watch* watch, GroupOf&& group_of,
             Put&& put) {
    constexpr std::size_t kPlaces = 512;
    std::array<std::size_t, kPlaces> places{};
    std::size_t* const counters = next.data();
    for_each_block(count, watch, [&](std::size_t first, std::size_t last) {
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

// Counts of keys below `width`, taken in four tables in turn, so that a run
// of one key does not wait on one counter, and added up at the end: integer
// counts, the same whatever the order of the additions.
template <class Count>
class FourCounts {
public:
    explicit FourCounts(std::size_t width) : width_(width), lanes_(4 * width, 0) {}

    // Counts key(i) for every i in [first, last).
    template <class Key>
    void count(std::size_t first, std::size_t last, Key&& key) {
        Count* const lane = lanes_.data();
        std::size_t i = first;
        for (; i + 4 <= last; i += 4) {
            ++lane[key(i)];
            ++lane[width_ + key(i + 1)];
            ++lane[2 * width_ + key(i + 2)];
            ++lane[3 * width_ + key(i + 3)];
        }
        for (; i < last; ++i) {
            ++lane[key(i)];
        }
    }

    // Adds the counts to totals[key].
    template <class Total>
    void add_to(std::span<Total> totals) const {
        for (std::size_t key = 0; key < width_; ++key) {
            totals[key] += lanes_[key] + lanes_[width_ + key] + lanes_[2 * width_ + key] +
                           lanes_[3 * width_ + key];
        }
    }

private:
    std::size_t width_;
    std::vector<Count> lanes_;
};

// Stored cluster numbers take the narrowest type that holds every number
// below k: bytes up to this many clusters...
inline constexpr std::int32_t kMostClustersInBytes = 1 << 8;
// ...16 bits up to this many, else 32 bits.
inline constexpr std::int32_t kMostClustersIn16Bits = 1 << 16;
// The census of few clusters stores their numbers in bytes.
inline constexpr std::int32_t kMostFewClusters = kMostClustersInBytes;
// Few enough clusters by positions for a census table per cluster.
inline constexpr std::size_t kFewCensusCells = std::size_t{1} << 14U;

// A member's code with the low bits of its cluster number above it.
template <class Code>
using Packed = std::conditional_t<sizeof(Code) == 1, std::uint32_t, std::uint64_t>;

template <class Code>
inline constexpr unsigned kCodeBits = 8 * sizeof(Code);

// Many dealt clusters: the members in ascending cluster number, each
// cluster's in drawn order. The clusters are grouped in buckets of
// 2^low_bits consecutive numbers; a member carries the low bits of its
// cluster number, its bucket the high bits. No table is sized by the
// clusters: most of them may be empty, or hold one point.
template <class Code>
struct Partition {
    std::vector<Packed<Code>> members;
    std::vector<std::size_t> bucket_bounds;  // bucket b: members [bounds[b], bounds[b + 1])
    unsigned low_bits = 0;

    static Code code_of(Packed<Code> member) { return static_cast<Code>(member); }

    [[nodiscard]] std::uint32_t number_of(std::size_t bucket, Packed<Code> member) const {
        return static_cast<std::uint32_t>((bucket << low_bits) | (member >> kCodeBits<Code>));
    }
};

// Few dealt clusters: the points in drawn order with the number each drew,
// and every cluster's census, taken while dealing. One scatter then takes
// the points straight to any later order, with no sort into clusters first.
template <class Code>
struct FewClusters {
    std::vector<Code> codes;
    std::vector<std::uint8_t> numbers;
    std::size_t clusters = 0;
    std::size_t positions = 0;
    std::vector<std::uint32_t> counts;     // cluster * positions + code -> members
    std::vector<PositionCode> first_seen;  // cluster * positions + i -> its i-th distinct code
    std::vector<std::uint32_t> distinct;   // cluster -> distinct codes
};

template <class Code>
using Dealt = std::variant<FewClusters<Code>, Partition<Code>>;

template <class Code>
std::size_t point_count(const Partition<Code>& dealt) {
    return dealt.members.size();
}

template <class Code>
std::size_t point_count(const FewClusters<Code>& dealt) {
    return dealt.codes.size();
}

// The most work the first pass can do: every member counted and walked once
// for exact sums; few clusters' members are also grouped for that walk,
// touched and placed, and many clusters' copied into dealt order.
template <class Code>
std::uint64_t first_pass_work(const Partition<Code>& dealt) {
    return 3 * std::uint64_t{point_count(dealt)};
}

template <class Code>
std::uint64_t first_pass_work(const FewClusters<Code>& dealt) {
    return 4 * std::uint64_t{point_count(dealt)};
}

// Deals the points: point i goes to the end of cluster numbers[i], below k.
// Releases both vectors once read.
template <class Code, class Number>
Partition<Code> deal(std::vector<Code>&& codes, std::vector<Number>&& numbers, std::uint32_t k);

// One of `values` modulo k per point, in order, names its cluster; codes are
// below `positions`.
template <class Code>
Dealt<Code> random_partition(std::vector<Code>&& codes, std::size_t positions, std::int32_t k,
                             RandValues& values, Watch& watch);

// Visits every dealt cluster that holds points, in ascending number, as
// visit(number, census, members_in_order): the callable gives the cluster's
// members in order as a span of codes. Many clusters are visited only while
// visit returns true; returns how many members the clusters visited hold,
// which are the first of `dealt.members`. Each cluster's members are copied
// on their own, so the watch is told of nothing here.
template <class Code, class Visit>
std::size_t for_each_cluster(const Partition<Code>& dealt, Census& census, Visit&& visit,
                             Watch& /*told of nothing*/) {
    std::vector<Code> members;
    for (std::size_t bucket = 0; bucket + 1 < dealt.bucket_bounds.size(); ++bucket) {
        const auto end =
            dealt.members.begin() + static_cast<std::ptrdiff_t>(dealt.bucket_bounds[bucket + 1]);
        auto first =
            dealt.members.begin() + static_cast<std::ptrdiff_t>(dealt.bucket_bounds[bucket]);
        while (first != end) {
            const std::uint32_t number = dealt.number_of(bucket, *first);
            const auto last = std::find_if(first, end, [&](Packed<Code> member) {
                return dealt.number_of(bucket, member) != number;
            });
            take_census(first, last, &Partition<Code>::code_of, census);
            const bool go_on = visit(number, census, [&] {
                members.clear();
                std::transform(first, last, std::back_inserter(members), &Partition<Code>::code_of);
                return std::span<const Code>(members);
            });
            first = last;
            if (!go_on) {
                return static_cast<std::size_t>(first - dealt.members.begin());
            }
        }
    }
    return dealt.members.size();
}

// Few clusters are all visited: their census is at hand.
template <class Code, class Visit>
std::size_t for_each_cluster(const FewClusters<Code>& dealt, Census& census, Visit&& visit,
                             Watch& watch) {
    // Every cluster's members, in drawn order, grouped by cluster in one
    // scatter the first time exact sums need any of them: the watch is told
    // of each member's first touch and of its place.
    std::vector<Code> grouped;
    std::vector<std::size_t> starts;
    const auto members_of = [&](std::size_t number) {
        if (grouped.empty()) {
            starts.assign(dealt.clusters + 1, 0);
            for (std::size_t i = 0; i < dealt.numbers.size(); ++i) {
                ++starts[std::size_t{dealt.numbers[i]} + 1];
            }
            std::partial_sum(starts.begin(), starts.end(), starts.begin());
            resize_watched(grouped, dealt.codes.size(), watch);
            std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
            for_each_block(dealt.codes.size(), &watch, [&](std::size_t first, std::size_t last) {
                for (std::size_t i = first; i < last; ++i) {
                    grouped[next[dealt.numbers[i]]++] = dealt.codes[i];
                }
            });
        }
        return std::span<const Code>(grouped).subspan(starts[number],
                                                      starts[number + 1] - starts[number]);
    };
    for (std::size_t number = 0; number < dealt.clusters; ++number) {
        const std::size_t row = number * dealt.positions;
        census.codes.assign(
            dealt.first_seen.begin() + static_cast<std::ptrdiff_t>(row),
            dealt.first_seen.begin() + static_cast<std::ptrdiff_t>(row + dealt.distinct[number]));
        if (census.codes.empty()) {
            continue;
        }
        census.counts.clear();
        for (const PositionCode code : census.codes) {
            census.counts.push_back(dealt.counts[row + code]);
        }
        visit(static_cast<std::uint32_t>(number), census, [&] { return members_of(number); });
    }
    return dealt.codes.size();
}

// Adds to points_at[code] every dealt member from the `first` on, as
// `for_each_cluster` leaves them.
template <class Code>
void count_members_from(const Partition<Code>& dealt, std::size_t first,
                        std::span<std::size_t> points_at, Watch& watch) {
    FourCounts<std::size_t> counts(points_at.size());
    const Packed<Code>* const members = dealt.members.data() + first;
    for_each_block(dealt.members.size() - first, &watch, [&](std::size_t from, std::size_t to) {
        counts.count(from, to, [members](std::size_t m) {
            return std::size_t{Partition<Code>::code_of(members[m])};
        });
    });
    counts.add_to(points_at);
}

template <class Code>
void count_members_from(const FewClusters<Code>&, std::size_t, std::span<std::size_t>, Watch&) {}

// The dealt members of many clusters as the later passes keep them, to
// arrange them by rank: their codes in dealt order (cluster after cluster,
// each in drawn order) without the numbers, which are no longer needed: a
// quarter of the packed members' memory with byte codes, half with 32-bit
// ones. Few clusters stay as FewClusters holds them.
template <class Code>
struct InDealtOrder {
    std::vector<Code> codes;
};

// `watch` is told of every member copied.
template <class Code>
InDealtOrder<Code> dealt_order(Partition<Code>&& dealt, Watch& watch);

template <class Code>
FewClusters<Code> dealt_order(FewClusters<Code>&& dealt, Watch& /*nothing to tell*/) {
    return std::move(dealt);
}

// Writes into `members`, as long as the dealt points, the members sorted by
// (rank[code], dealt cluster number), each group in drawn order, from either
// form; `ranks` bounds the ranks. `watch` is told of every member placed.
template <class Code>
void members_by_rank(const InDealtOrder<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, Watch* watch = nullptr);

template <class Code>
void members_by_rank(const FewClusters<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, Watch* watch = nullptr);

}  // namespace gridmedoids::detail
