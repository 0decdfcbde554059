// SPDX-License-Identifier: MIT
// The random partition: every point dealt into the cluster that its draw
// names. Two dealt forms serve the refinement, with the same operations
// (`DealtForm`): many clusters are sorted into cluster order; few keep the
// drawn order with their census taken.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "counting.hpp"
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
struct ManyClusters {
    using code_type = Code;

    std::vector<Packed<Code>> members;
    std::vector<std::size_t> bucket_bounds;  // bucket b: members [bounds[b], bounds[b + 1])
    unsigned low_bits = 0;

    static Code code_of(Packed<Code> member) { return static_cast<Code>(member); }

    [[nodiscard]] std::uint32_t number_of(std::size_t bucket, Packed<Code> member) const {
        return static_cast<std::uint32_t>((bucket << low_bits) | (member >> kCodeBits<Code>));
    }
};

// Few dealt clusters: the points in drawn order with the cluster each drew,
// and every cluster's census, taken while dealing. One scatter then takes
// the points straight to any later order, with no sort into clusters first.
template <class Code>
struct FewClusters {
    using code_type = Code;

    std::vector<Code> codes;
    std::vector<std::uint8_t> dealt_to;  // point i -> the cluster it drew
    std::size_t clusters = 0;
    std::size_t positions = 0;
    std::vector<std::uint32_t> counts;     // cluster * positions + code -> members
    std::vector<PositionCode> first_seen;  // cluster * positions + i -> its i-th distinct code
    std::vector<std::uint32_t> distinct;   // cluster -> distinct codes
};

// The dealt members of many clusters as the later passes keep them, to
// arrange them by rank: their codes in dealt order (cluster after cluster,
// each in drawn order) without the numbers, which are no longer needed: a
// quarter of the packed members' memory with byte codes, half with 32-bit
// ones. Few clusters stay as FewClusters holds them.
template <class Code>
struct InDealtOrder {
    using code_type = Code;

    std::vector<Code> codes;
};

// The type of the visits of `for_each_cluster`, for the concept below.
struct ClusterVisit {
    template <class MembersInOrder>
    bool operator()(std::uint32_t number, const Census<PositionCode>& census,
                    MembersInOrder&& members_in_order) const;
};

// Members kept for the later passes: sorted by rank on demand.
template <class Kept>
concept RankedMembers = requires(const Kept& kept, std::span<const std::uint32_t> rank,
                                 std::uint32_t ranks, std::span<typename Kept::code_type> members,
                                 ProgressThrottle* throttle) {
    members_by_rank(kept, rank, ranks, members, throttle);
};

// What the refinement needs of the dealt clusters: the first pass visits
// them one by one with their census, and counts by position the members of
// those it no longer needs to visit; the later passes keep the members in
// the form `dealt_order` gives and sort them by rank.
template <class Dealt>
concept DealtForm = PositionCodeType<typename Dealt::code_type> &&
    requires(const Dealt& dealt, Dealt&& taken, std::size_t positions, ClusterVisit visit,
             std::size_t first, std::span<std::uint32_t> points_at, ProgressThrottle& throttle) {
    { point_count(dealt) } -> std::same_as<std::size_t>;
    { first_pass_work(dealt) } -> std::same_as<std::uint64_t>;
    { for_each_cluster(dealt, positions, visit, throttle) } -> std::same_as<std::size_t>;
    count_members_from(dealt, first, points_at, throttle);
    { dealt_order(std::move(taken), throttle) } -> RankedMembers;
};

// Deals the points: point i goes to the end of cluster dealt_to[i], below k.
// Releases both vectors once read.
template <class Code, class Number>
ManyClusters<Code> deal(std::vector<Code>&& codes, std::vector<Number>&& dealt_to, std::uint32_t k);

// Whether k clusters of points at `positions` positions are dealt as few:
// a census table per cluster, their numbers in bytes.
inline bool deals_few(std::int32_t k, std::size_t positions) {
    return k <= kMostFewClusters && static_cast<std::size_t>(k) * positions <= kFewCensusCells;
}

// One of `values` modulo k per point, in order, names its cluster; codes are
// below `positions`. Draws and takes the census in one walk over the points.
template <class Code>
FewClusters<Code> deal_few(std::vector<Code>&& codes, std::size_t positions, std::int32_t k,
                           RandValues& values, ProgressThrottle& throttle);

// The same for any k, sorted into clusters.
template <class Code>
ManyClusters<Code> deal_many(std::vector<Code>&& codes, std::int32_t k, RandValues& values,
                             ProgressThrottle& throttle);

// use(dealt) of the points dealt as `deal_few` or `deal_many` deals them,
// whichever fits k.
template <class Code, class Use>
auto random_partition(std::vector<Code>&& codes, std::size_t positions, std::int32_t k,
                      RandValues& values, ProgressThrottle& throttle, Use&& use) {
    if (deals_few(k, positions)) {
        return use(deal_few(std::move(codes), positions, k, values, throttle));
    }
    return use(deal_many(std::move(codes), k, values, throttle));
}

template <class Code>
std::size_t point_count(const ManyClusters<Code>& dealt) {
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
std::uint64_t first_pass_work(const ManyClusters<Code>& dealt) {
    return 3 * std::uint64_t{point_count(dealt)};
}

template <class Code>
std::uint64_t first_pass_work(const FewClusters<Code>& dealt) {
    return 4 * std::uint64_t{point_count(dealt)};
}

// Visits every dealt cluster that holds points, in ascending number, as
// visit(number, census, members_in_order): the callable gives the cluster's
// members in order as a span of codes; codes are below `positions`. Many
// clusters are visited only while visit returns true; returns how many
// members the clusters visited hold, which are the first of
// `dealt.members`. Each cluster's members are copied on their own, so the
// throttle is told of nothing here.
template <class Code, class Visit>
std::size_t for_each_cluster(const ManyClusters<Code>& dealt, std::size_t positions, Visit&& visit,
                             ProgressThrottle& /*told of nothing*/) {
    // Made here, so that it goes before the first pass's counts and search.
    std::vector<std::uint32_t> slot(positions, kNone);
    Census<PositionCode> census;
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
            take_census(first, last, &ManyClusters<Code>::code_of, std::span(slot), census);
            const bool go_on = visit(number, census, [&] {
                members.clear();
                std::transform(first, last, std::back_inserter(members),
                               &ManyClusters<Code>::code_of);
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
std::size_t for_each_cluster(const FewClusters<Code>& dealt, std::size_t /*dealt.positions*/,
                             Visit&& visit, ProgressThrottle& throttle) {
    // Every cluster's members, in drawn order, grouped by cluster in one
    // scatter the first time exact sums need any of them, the census giving
    // the clusters' sizes: the throttle is told of each member's first touch
    // and of its place.
    std::vector<Code> grouped;
    std::vector<std::size_t> starts;
    const auto members_of = [&](std::size_t number) {
        if (grouped.empty()) {
            std::vector<std::size_t> sizes(dealt.clusters, 0);
            for (std::size_t cell = 0; cell < dealt.counts.size(); ++cell) {
                sizes[cell / dealt.positions] += dealt.counts[cell];
            }
            starts = starts_from(std::move(sizes));
            starts.push_back(dealt.codes.size());
            resize_told(grouped, dealt.codes.size(), throttle);
            std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
            scatter(
                dealt.codes.size(), next, &throttle,
                [dealt_to = dealt.dealt_to.data()](std::size_t i) {
                    return std::size_t{dealt_to[i]};
                },
                [out = grouped.data(), codes = dealt.codes.data()](std::size_t i, std::size_t to) {
                    out[to] = codes[i];
                });
        }
        return std::span<const Code>(grouped).subspan(starts[number],
                                                      starts[number + 1] - starts[number]);
    };
    Census<PositionCode> census;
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
// `for_each_cluster` leaves them. The counts take 32 bits, as the engine
// takes fewer than 2^32 - 1 points; the histogram is made only when there
// is something to count, as its tables are four times the positions.
template <class Code>
void count_members_from(const ManyClusters<Code>& dealt, std::size_t first,
                        std::span<std::uint32_t> points_at, ProgressThrottle& throttle) {
    if (first == dealt.members.size()) {
        return;
    }
    Histogram<std::uint32_t> counts(points_at.size());
    const Packed<Code>* const members = dealt.members.data() + first;
    for_each_block(dealt.members.size() - first, &throttle, [&](std::size_t from, std::size_t to) {
        counts.count(from, to, [members](std::size_t m) {
            return std::size_t{ManyClusters<Code>::code_of(members[m])};
        });
    });
    counts.add_to(points_at);
}

template <class Code>
void count_members_from(const FewClusters<Code>&, std::size_t, std::span<std::uint32_t>,
                        ProgressThrottle&) {}

// `throttle` is told of every member copied.
template <class Code>
InDealtOrder<Code> dealt_order(ManyClusters<Code>&& dealt, ProgressThrottle& throttle);

template <class Code>
FewClusters<Code> dealt_order(FewClusters<Code>&& dealt, ProgressThrottle& /*nothing to tell*/) {
    return std::move(dealt);
}

// Writes into `members`, as long as the dealt points, the members sorted by
// (rank[code], dealt cluster number), each group in drawn order, from either
// form; `ranks` bounds the ranks. `throttle` is told of every member placed.
template <class Code>
void members_by_rank(const InDealtOrder<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, ProgressThrottle* throttle);

template <class Code>
void members_by_rank(const FewClusters<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, ProgressThrottle* throttle);

static_assert(DealtForm<FewClusters<std::uint8_t>> && DealtForm<FewClusters<std::uint32_t>> &&
              DealtForm<ManyClusters<std::uint8_t>> && DealtForm<ManyClusters<std::uint32_t>>);

}  // namespace gridmedoids::detail
