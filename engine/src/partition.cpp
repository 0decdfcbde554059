// SPDX-License-Identifier: MIT
// The random partition: one draw per point, then, for many clusters, a
// stable sort of the points by the cluster each drew; few clusters keep the
// drawn order and take their census while dealt.
#include "partition.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

namespace gridmedoids::detail {
namespace {

// The first scatter goes to at most 2^kTopBits buckets: few enough write
// streams for the caches, whatever k is.
constexpr unsigned kTopBits = 10;

// Within a bucket, a radix sort with digits of at most this many bits, so
// that its counters stay in the first-level cache.
constexpr unsigned kDigitBits = 11;

// Buckets this small are sorted by insertion instead.
constexpr std::size_t kInsertionSortMembers = 32;

template <class Code>
std::uint32_t low_number(Packed<Code> member) {
    return static_cast<std::uint32_t>(member >> kCodeBits<Code>);
}

// A stable sort of one bucket's members by the low bits of their cluster
// numbers: least significant digit first, through `spare`.
template <class Code>
void sort_bucket(std::span<Packed<Code>> members, unsigned low_bits,
                 std::vector<Packed<Code>>& spare, std::vector<std::size_t>& counts) {
    if (members.size() <= kInsertionSortMembers) {
        for (std::size_t i = 1; i < members.size(); ++i) {
            const Packed<Code> member = members[i];
            std::size_t j = i;
            for (; j > 0 && low_number<Code>(members[j - 1]) > low_number<Code>(member); --j) {
                members[j] = members[j - 1];
            }
            members[j] = member;
        }
        return;
    }
    const unsigned passes = (low_bits + kDigitBits - 1) / kDigitBits;
    const unsigned digit_bits = (low_bits + passes - 1) / passes;
    const Packed<Code> digit_mask = (Packed<Code>{1} << digit_bits) - 1;
    std::span<Packed<Code>> from = members;
    std::span<Packed<Code>> to(spare.data(), members.size());
    for (unsigned pass = 0; pass < passes; ++pass) {
        const unsigned shift = kCodeBits<Code> + pass * digit_bits;
        counts.assign((std::size_t{1} << digit_bits) + 1, 0);
        for (const Packed<Code> member : from) {
            ++counts[static_cast<std::size_t>((member >> shift) & digit_mask) + 1];
        }
        std::partial_sum(counts.begin(), counts.end(), counts.begin());
        scatter(
            from.size(), counts, nullptr,
            [in = from.data(), shift, digit_mask](std::size_t i) {
                return static_cast<std::size_t>((in[i] >> shift) & digit_mask);
            },
            [in = from.data(), out = to.data()](std::size_t i, std::size_t place) {
                out[place] = in[i];
            });
        std::swap(from, to);
    }
    if (from.data() != members.data()) {
        std::copy(from.begin(), from.end(), members.begin());
    }
}

// Calls take(first, numbers) for the next `count` values modulo k, in
// blocks: numbers[i] is that of value first + i.
template <class Take>
void for_each_draw_block(std::size_t count, std::int32_t k, RandValues& values, Watch& watch,
                         Take&& take) {
    if (count == 0) {
        return;  // k may be 0 then
    }
    const Remainder below_k(static_cast<std::uint32_t>(k));
    std::array<std::int32_t, kValueBlock> drawn{};
    std::array<std::uint32_t, kValueBlock> numbers{};
    const auto taken = take;  // a copy, as in `scatter`
    for (std::size_t first = 0; first < count; first += drawn.size()) {
        const std::size_t block = std::min(drawn.size(), count - first);
        values.fill(std::span(drawn).first(block));
        for (std::size_t i = 0; i < block; ++i) {
            numbers[i] = below_k(static_cast<std::uint32_t>(drawn[i]));
        }
        taken(first, std::span<const std::uint32_t>(numbers).first(block));
        watch.advance(block);
    }
}

template <class Number>
std::vector<Number> drawn_numbers(std::size_t count, std::int32_t k, RandValues& values,
                                  Watch& watch) {
    auto numbers = huge_vector<Number>(count);
    for_each_draw_block(count, k, values, watch,
                        [&](std::size_t first, std::span<const std::uint32_t> drawn) {
                            std::copy(drawn.begin(), drawn.end(),
                                      numbers.begin() + static_cast<std::ptrdiff_t>(first));
                        });
    return numbers;
}

// Draws and takes the census in one walk over the points.
template <class Code>
FewClusters<Code> deal_few(std::vector<Code>&& codes, std::size_t positions, std::int32_t k,
                           RandValues& values, Watch& watch) {
    FewClusters<Code> dealt;
    dealt.clusters = static_cast<std::size_t>(k);
    dealt.positions = positions;
    dealt.counts.assign(dealt.clusters * positions, 0);
    dealt.first_seen.resize(dealt.clusters * positions);
    dealt.distinct.assign(dealt.clusters, 0);
    resize_watched(dealt.numbers, codes.size(), watch);
    // Until every (cluster, code) cell has been seen, each count also asks
    // whether it is the cell's first, in order. From then on nothing is
    // first: the counts go to four tables in turn, so that a run of one
    // cell does not wait on one counter, and are added up at the end.
    const std::size_t cells = dealt.clusters * positions;
    std::size_t unseen = cells;
    FourCounts<std::uint32_t> lanes(cells);
    std::array<std::uint32_t, kValueBlock> block_cells{};
    // Raw pointers, captured by value, as in `scatter`.
    for_each_draw_block(
        codes.size(), k, values, watch,
        [&unseen, numbers = dealt.numbers.data(), counts = dealt.counts.data(),
         first_seen = dealt.first_seen.data(), distinct = dealt.distinct.data(),
         codes = codes.data(), cell = block_cells.data(), &lanes,
         positions](std::size_t first, std::span<const std::uint32_t> drawn) {
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                numbers[first + i] = static_cast<std::uint8_t>(drawn[i]);
                cell[i] = static_cast<std::uint32_t>(drawn[i] * positions + codes[first + i]);
            }
            std::size_t i = 0;
            for (; i < drawn.size() && unseen > 0; ++i) {
                if (counts[cell[i]]++ == 0) {
                    first_seen[drawn[i] * positions + distinct[drawn[i]]++] = codes[first + i];
                    --unseen;
                }
            }
            lanes.count(i, drawn.size(), [cell](std::size_t at) { return cell[at]; });
        });
    lanes.add_to(std::span(dealt.counts));
    dealt.codes = std::move(codes);
    return dealt;
}

// The stable sort of the points into clusters. `for_each_number` calls
// visit(first, numbers) for blocks of the points' numbers in order, numbers[i]
// that of point first + i; it is walked twice, once to size the buckets and
// once to fill them.
template <class Code, class ForEachNumber>
Partition<Code> sort_into_clusters(std::vector<Code>&& codes, std::uint32_t k, Watch& watch,
                                   ForEachNumber&& for_each_number) {
    Partition<Code> dealt;
    const unsigned bits = k > 1 ? static_cast<unsigned>(std::bit_width(k - 1)) : 0U;
    dealt.low_bits = bits > kTopBits ? bits - kTopBits : 0U;
    const std::size_t buckets = k > 0 ? ((k - 1) >> dealt.low_bits) + 1 : 0;
    const std::uint32_t low_mask = (std::uint32_t{1} << dealt.low_bits) - 1;

    // A stable scatter into the buckets. The members are allocated before
    // the first walk, so that too little memory shows before the draws.
    resize_watched(dealt.members, codes.size(), watch);
    dealt.bucket_bounds.assign(buckets + 1, 0);
    for_each_number([&](std::size_t, std::span<const std::uint32_t> numbers) {
        for (const std::uint32_t number : numbers) {
            ++dealt.bucket_bounds[(number >> dealt.low_bits) + 1U];
        }
    });
    std::partial_sum(dealt.bucket_bounds.begin(), dealt.bucket_bounds.end(),
                     dealt.bucket_bounds.begin());
    std::vector<std::size_t> next(dealt.bucket_bounds.begin(), dealt.bucket_bounds.end() - 1);
    for_each_number([&, members = dealt.members.data(), code = codes.data(),
                     low_bits = dealt.low_bits](std::size_t first,
                                                std::span<const std::uint32_t> numbers) {
        scatter(
            numbers.size(), next, nullptr,
            [number = numbers.data(), low_bits](std::size_t i) { return number[i] >> low_bits; },
            [number = numbers.data(), code = code + first, members, low_mask](std::size_t i,
                                                                              std::size_t to) {
                members[to] = (Packed<Code>{number[i] & low_mask} << kCodeBits<Code>) | code[i];
            });
    });
    codes = {};

    // Then each bucket by the low bits of the numbers, also stably.
    if (dealt.low_bits > 0) {
        std::size_t largest = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            largest = std::max(largest, dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]);
        }
        auto spare = huge_vector<Packed<Code>>(largest);
        std::vector<std::size_t> counts;
        for (std::size_t b = 0; b < buckets; ++b) {
            sort_bucket<Code>(std::span(dealt.members)
                                  .subspan(dealt.bucket_bounds[b],
                                           dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]),
                              dealt.low_bits, spare, counts);
            watch.advance(dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]);
        }
    } else {
        watch.advance(dealt.members.size());  // one level: the buckets are the clusters
    }
    return dealt;
}

// The sort of draws already stored.
template <class Code, class Number>
Partition<Code> deal_stored(std::vector<Code>&& codes, std::vector<Number>&& numbers,
                            std::uint32_t k, Watch& watch) {
    auto dealt = sort_into_clusters(std::move(codes), k, watch, [&](auto&& visit) {
        std::array<std::uint32_t, kValueBlock> block{};
        for (std::size_t first = 0; first < numbers.size(); first += block.size()) {
            const std::size_t size = std::min(block.size(), numbers.size() - first);
            std::copy_n(numbers.begin() + static_cast<std::ptrdiff_t>(first), size, block.begin());
            visit(first, std::span<const std::uint32_t>(block).first(size));
        }
        watch.advance(numbers.size());
    });
    numbers = {};
    return dealt;
}

}  // namespace

template <class Code, class Number>
Partition<Code> deal(std::vector<Code>&& codes, std::vector<Number>&& numbers, std::uint32_t k) {
    Watch unwatched;
    return deal_stored(std::move(codes), std::move(numbers), k, unwatched);
}

template <class Code>
Dealt<Code> random_partition(std::vector<Code>&& codes, std::size_t positions, std::int32_t k,
                             RandValues& values, Watch& watch) {
    const auto n = codes.size();
    if (k <= kMostFewClusters && static_cast<std::size_t>(k) * positions <= kFewCensusCells) {
        // The numbers' first touch, then the draws and the census.
        watch.start(Progress::Step::dealing, 0, 2 * std::uint64_t{n});
        return deal_few(std::move(codes), positions, k, values, watch);
    }
    // The members' first touch, two walks over the draws and the sort of
    // the buckets; stored draws take a walk more.
    const auto unsigned_k = static_cast<std::uint32_t>(k);
    const bool replayed = values.library_rand() == nullptr;
    watch.start(Progress::Step::dealing, 0, (replayed ? 4 : 5) * std::uint64_t{n});
    if (replayed) {
        // A generator reproduced here can give the same values twice, so the
        // draws need not be stored.
        return sort_into_clusters(std::move(codes), unsigned_k, watch,
                                  [&, start = values](auto&& visit) {
                                      values = start;
                                      for_each_draw_block(n, k, values, watch, visit);
                                  });
    }
    // Else the draws are kept, in the narrowest type that holds them: less
    // memory to touch on the way to the clusters.
    if (k <= kMostClustersInBytes) {
        return deal_stored(std::move(codes), drawn_numbers<std::uint8_t>(n, k, values, watch),
                           unsigned_k, watch);
    }
    if (k <= kMostClustersIn16Bits) {
        return deal_stored(std::move(codes), drawn_numbers<std::uint16_t>(n, k, values, watch),
                           unsigned_k, watch);
    }
    return deal_stored(std::move(codes), drawn_numbers<std::uint32_t>(n, k, values, watch),
                       unsigned_k, watch);
}

template <class Code>
InDealtOrder<Code> dealt_order(Partition<Code>&& dealt, Watch& watch) {
    InDealtOrder<Code> order;
    const std::size_t size = dealt.members.size();
    order.codes.reserve(size);
    advise_huge_pages(order.codes.data(), size * sizeof(Code));
    // Grown a block at a time, so that each block's pages are first touched
    // just before it is written.
    for_each_block(size, &watch, [&](std::size_t first, std::size_t last) {
        order.codes.resize(last);
        std::transform(dealt.members.begin() + static_cast<std::ptrdiff_t>(first),
                       dealt.members.begin() + static_cast<std::ptrdiff_t>(last),
                       order.codes.begin() + static_cast<std::ptrdiff_t>(first),
                       &Partition<Code>::code_of);
    });
    dealt = {};
    return order;
}

template <class Code>
void members_by_rank(const InDealtOrder<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, Watch* watch) {
    const std::vector<Code>& codes = dealt.codes;
    // Stable within a rank, so each group stays in cluster order.
    std::vector<std::size_t> next(std::size_t{ranks} + 1, 0);
    for (const Code code : codes) {
        ++next[rank[code] + 1];
    }
    std::partial_sum(next.begin(), next.end(), next.begin());
    // Raw pointers, captured by value, as in `scatter`.
    scatter(
        codes.size(), next, watch,
        [rank = rank.data(), codes = codes.data()](std::size_t i) { return rank[codes[i]]; },
        [out = members.data(), codes = codes.data()](std::size_t i, std::size_t to) {
            out[to] = codes[i];
        });
}

template <class Code>
void members_by_rank(const FewClusters<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, Watch* watch) {
    // Where each (rank, cluster) group starts, from the census counts, and
    // the group of each (cluster, code) cell.
    const std::size_t k = dealt.clusters;
    std::vector<std::size_t> next(std::size_t{ranks} * k, 0);
    std::vector<std::uint32_t> group(k * dealt.positions, 0);
    for (std::size_t number = 0; number < k; ++number) {
        const std::size_t row = number * dealt.positions;
        for (std::size_t i = 0; i < dealt.distinct[number]; ++i) {
            const PositionCode code = dealt.first_seen[row + i];
            group[row + code] = static_cast<std::uint32_t>(rank[code] * k + number);
            next[group[row + code]] += dealt.counts[row + code];
        }
    }
    std::exclusive_scan(next.begin(), next.end(), next.begin(), std::size_t{0});
    scatter(
        dealt.codes.size(), next, watch,
        [group = group.data(), numbers = dealt.numbers.data(), codes = dealt.codes.data(),
         positions = dealt.positions](std::size_t i) {
            return group[std::size_t{numbers[i]} * positions + codes[i]];
        },
        [out = members.data(), codes = dealt.codes.data()](std::size_t i, std::size_t to) {
            out[to] = codes[i];
        });
}

template Dealt<std::uint8_t> random_partition(std::vector<std::uint8_t>&&, std::size_t,
                                              std::int32_t, RandValues&, Watch&);
template Dealt<std::uint32_t> random_partition(std::vector<std::uint32_t>&&, std::size_t,
                                               std::int32_t, RandValues&, Watch&);
template Partition<std::uint8_t> deal(std::vector<std::uint8_t>&&, std::vector<std::uint32_t>&&,
                                      std::uint32_t);
template Partition<std::uint32_t> deal(std::vector<std::uint32_t>&&, std::vector<std::uint32_t>&&,
                                       std::uint32_t);
template InDealtOrder<std::uint8_t> dealt_order(Partition<std::uint8_t>&&, Watch&);
template InDealtOrder<std::uint32_t> dealt_order(Partition<std::uint32_t>&&, Watch&);
template void members_by_rank(const InDealtOrder<std::uint8_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint8_t>, Watch*);
template void members_by_rank(const InDealtOrder<std::uint32_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint32_t>, Watch*);
template void members_by_rank(const FewClusters<std::uint8_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint8_t>, Watch*);
template void members_by_rank(const FewClusters<std::uint32_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint32_t>, Watch*);

}  // namespace gridmedoids::detail
