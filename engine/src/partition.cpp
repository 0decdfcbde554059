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

// The radix passes over `low_bits` bits.
unsigned digit_passes(unsigned low_bits) { return (low_bits + kDigitBits - 1) / kDigitBits; }

// The bits of each pass's digit: `low_bits` shared as evenly as the passes
// allow.
unsigned digit_bits(unsigned low_bits) {
    const unsigned passes = digit_passes(low_bits);
    return (low_bits + passes - 1) / passes;
}

// One table: the digits are spread over up to 2^kDigitBits counters, and
// one sort per bucket is too short to pay for more tables.
using DigitHistogram = Histogram<std::size_t, 1>;

template <class Code>
std::uint32_t low_number(Packed<Code> member) {
    return static_cast<std::uint32_t>(member >> kCodeBits<Code>);
}

// A stable sort of one bucket's members by the low bits of their cluster
// numbers: least significant digit first, through `spare`, with `digits`
// and `next` kept from bucket to bucket.
template <class Code>
void sort_bucket(std::span<Packed<Code>> members, unsigned low_bits,
                 std::vector<Packed<Code>>& spare, DigitHistogram& digits,
                 std::vector<std::size_t>& next) {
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
    const unsigned passes = digit_passes(low_bits);
    const unsigned bits = digit_bits(low_bits);
    const Packed<Code> digit_mask = (Packed<Code>{1} << bits) - 1;
    std::span<Packed<Code>> from = members;
    std::span<Packed<Code>> to(spare.data(), members.size());
    for (unsigned pass = 0; pass < passes; ++pass) {
        const unsigned shift = kCodeBits<Code> + pass * bits;
        counting_sort(
            from.size(), digits, next, nullptr,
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

// Calls take(first, dealt_to) for the next `count` values modulo k, in
// blocks: dealt_to[i], that of value first + i, is point first + i's
// cluster.
template <class Take>
void for_each_draw_block(std::size_t count, std::int32_t k, RandValues& values,
                         ProgressThrottle& throttle, Take&& take) {
    if (count == 0) {
        return;  // k may be 0 then
    }
    const Remainder below_k(static_cast<std::uint32_t>(k));
    std::array<std::int32_t, kValueBlock> drawn{};
    std::array<std::uint32_t, kValueBlock> dealt_to{};
    const auto taken = take;  // a copy, as in `scatter`
    for (std::size_t first = 0; first < count; first += drawn.size()) {
        const std::size_t block = std::min(drawn.size(), count - first);
        values.fill(std::span(drawn).first(block));
        for (std::size_t i = 0; i < block; ++i) {
            dealt_to[i] = below_k(static_cast<std::uint32_t>(drawn[i]));
        }
        taken(first, std::span<const std::uint32_t>(dealt_to).first(block));
        throttle.advance(block);
    }
}

template <class Number>
std::vector<Number> drawn_numbers(std::size_t count, std::int32_t k, RandValues& values,
                                  ProgressThrottle& throttle) {
    auto dealt_to = huge_vector<Number>(count);
    for_each_draw_block(count, k, values, throttle,
                        [&](std::size_t first, std::span<const std::uint32_t> drawn) {
                            std::copy(drawn.begin(), drawn.end(),
                                      dealt_to.begin() + static_cast<std::ptrdiff_t>(first));
                        });
    return dealt_to;
}

// The stable sort of the points into clusters. `for_each_number` calls
// visit(first, dealt_to) for blocks of the points' cluster numbers in
// order, dealt_to[i] that of point first + i; it is walked twice, once to
// size the buckets and once to fill them.
template <class Code, class ForEachNumber>
ManyClusters<Code> sort_into_clusters(std::vector<Code>&& codes, std::uint32_t k,
                                      ProgressThrottle& throttle, ForEachNumber&& for_each_number) {
    ManyClusters<Code> dealt;
    const unsigned bits = k > 1 ? static_cast<unsigned>(std::bit_width(k - 1)) : 0U;
    dealt.low_bits = bits > kTopBits ? bits - kTopBits : 0U;
    const std::size_t buckets = k > 0 ? ((k - 1) >> dealt.low_bits) + 1 : 0;
    const std::uint32_t low_mask = (std::uint32_t{1} << dealt.low_bits) - 1;

    // A stable scatter into the buckets. The members are allocated before
    // the first walk, so that too little memory shows before the draws.
    resize_told(dealt.members, codes.size(), throttle);
    // One table: the draws are spread over the buckets, and four tables of
    // up to 1024 buckets would crowd the first-level cache.
    Histogram<std::size_t, 1> sizes(buckets);
    for_each_number(
        [&, low_bits = dealt.low_bits](std::size_t, std::span<const std::uint32_t> dealt_to) {
            sizes.count(0, dealt_to.size(), [cluster = dealt_to.data(), low_bits](std::size_t i) {
                return std::size_t{cluster[i] >> low_bits};
            });
        });
    dealt.bucket_bounds.assign(buckets + 1, 0);
    sizes.add_to(std::span(dealt.bucket_bounds).subspan(1));
    std::partial_sum(dealt.bucket_bounds.begin(), dealt.bucket_bounds.end(),
                     dealt.bucket_bounds.begin());
    std::vector<std::size_t> next(dealt.bucket_bounds.begin(), dealt.bucket_bounds.end() - 1);
    for_each_number([&, members = dealt.members.data(), code = codes.data(),
                     low_bits = dealt.low_bits](std::size_t first,
                                                std::span<const std::uint32_t> dealt_to) {
        scatter(
            dealt_to.size(), next, nullptr,
            [cluster = dealt_to.data(), low_bits](std::size_t i) { return cluster[i] >> low_bits; },
            [cluster = dealt_to.data(), code = code + first, members, low_mask](std::size_t i,
                                                                                std::size_t to) {
                members[to] = (Packed<Code>{cluster[i] & low_mask} << kCodeBits<Code>) | code[i];
            });
    });
    // Released, not only emptied: `= {}` would keep the capacity.
    codes = std::vector<Code>();

    // Then each bucket by the low bits of the numbers, also stably.
    if (dealt.low_bits > 0) {
        std::size_t largest = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            largest = std::max(largest, dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]);
        }
        auto spare = huge_vector<Packed<Code>>(largest);
        DigitHistogram digits(std::size_t{1} << digit_bits(dealt.low_bits));
        std::vector<std::size_t> places;
        for (std::size_t b = 0; b < buckets; ++b) {
            sort_bucket<Code>(std::span(dealt.members)
                                  .subspan(dealt.bucket_bounds[b],
                                           dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]),
                              dealt.low_bits, spare, digits, places);
            throttle.advance(dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]);
        }
    } else {
        throttle.advance(dealt.members.size());  // one level: the buckets are the clusters
    }
    return dealt;
}

// The sort of draws already stored.
template <class Code, class Number>
ManyClusters<Code> deal_stored(std::vector<Code>&& codes, std::vector<Number>&& dealt_to,
                               std::uint32_t k, ProgressThrottle& throttle) {
    auto dealt = sort_into_clusters(std::move(codes), k, throttle, [&](auto&& visit) {
        std::array<std::uint32_t, kValueBlock> block{};
        for (std::size_t first = 0; first < dealt_to.size(); first += block.size()) {
            const std::size_t size = std::min(block.size(), dealt_to.size() - first);
            std::copy_n(dealt_to.begin() + static_cast<std::ptrdiff_t>(first), size, block.begin());
            visit(first, std::span<const std::uint32_t>(block).first(size));
        }
        throttle.advance(dealt_to.size());
    });
    dealt_to = std::vector<Number>();
    return dealt;
}

}  // namespace

template <class Code, class Number>
ManyClusters<Code> deal(std::vector<Code>&& codes, std::vector<Number>&& dealt_to,
                        std::uint32_t k) {
    ProgressThrottle unobserved;
    return deal_stored(std::move(codes), std::move(dealt_to), k, unobserved);
}

template <class Code>
FewClusters<Code> deal_few(std::vector<Code>&& codes, std::size_t positions, std::int32_t k,
                           RandValues& values, ProgressThrottle& throttle) {
    // The first touch of `dealt_to`, then the draws and the census.
    throttle.start(Progress::Step::dealing, 0, 2 * std::uint64_t{codes.size()});
    FewClusters<Code> dealt;
    dealt.clusters = static_cast<std::size_t>(k);
    dealt.positions = positions;
    dealt.counts.assign(dealt.clusters * positions, 0);
    dealt.first_seen.resize(dealt.clusters * positions);
    dealt.distinct.assign(dealt.clusters, 0);
    resize_told(dealt.dealt_to, codes.size(), throttle);
    // Until every (cluster, code) cell has been seen, each count also asks
    // whether it is the cell's first, in order. From then on nothing is
    // first, and the counts go to a histogram.
    const std::size_t cells = dealt.clusters * positions;
    std::size_t unseen = cells;
    Histogram<std::uint32_t> later(cells);
    std::array<std::uint32_t, kValueBlock> block_cells{};
    // Raw pointers, captured by value, as in `scatter`.
    for_each_draw_block(
        codes.size(), k, values, throttle,
        [&unseen, dealt_to = dealt.dealt_to.data(), counts = dealt.counts.data(),
         first_seen = dealt.first_seen.data(), distinct = dealt.distinct.data(),
         codes = codes.data(), cell = block_cells.data(), &later,
         positions](std::size_t first, std::span<const std::uint32_t> drawn) {
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                dealt_to[first + i] = static_cast<std::uint8_t>(drawn[i]);
                cell[i] = static_cast<std::uint32_t>(drawn[i] * positions + codes[first + i]);
            }
            std::size_t i = 0;
            for (; i < drawn.size() && unseen > 0; ++i) {
                if (counts[cell[i]]++ == 0) {
                    first_seen[drawn[i] * positions + distinct[drawn[i]]++] = codes[first + i];
                    --unseen;
                }
            }
            later.count(i, drawn.size(), [cell](std::size_t at) { return cell[at]; });
        });
    later.add_to(std::span(dealt.counts));
    dealt.codes = std::move(codes);
    return dealt;
}

template <class Code>
ManyClusters<Code> deal_many(std::vector<Code>&& codes, std::int32_t k, RandValues& values,
                             ProgressThrottle& throttle) {
    const auto n = codes.size();
    // The members' first touch, two walks over the draws and the sort of
    // the buckets; stored draws take a walk more.
    const auto unsigned_k = static_cast<std::uint32_t>(k);
    const bool replayed = values.library_rand() == nullptr;
    throttle.start(Progress::Step::dealing, 0, (replayed ? 4 : 5) * std::uint64_t{n});
    if (replayed) {
        // A generator reproduced here can give the same values twice, so the
        // draws need not be stored.
        return sort_into_clusters(std::move(codes), unsigned_k, throttle,
                                  [&, start = values](auto&& visit) {
                                      values = start;
                                      for_each_draw_block(n, k, values, throttle, visit);
                                  });
    }
    // Else the draws are kept, in the narrowest type that holds them: less
    // memory to touch on the way to the clusters.
    if (k <= kMostClustersInBytes) {
        return deal_stored(std::move(codes), drawn_numbers<std::uint8_t>(n, k, values, throttle),
                           unsigned_k, throttle);
    }
    if (k <= kMostClustersIn16Bits) {
        return deal_stored(std::move(codes), drawn_numbers<std::uint16_t>(n, k, values, throttle),
                           unsigned_k, throttle);
    }
    return deal_stored(std::move(codes), drawn_numbers<std::uint32_t>(n, k, values, throttle),
                       unsigned_k, throttle);
}

template <class Code>
InDealtOrder<Code> dealt_order(ManyClusters<Code>&& dealt, ProgressThrottle& throttle) {
    InDealtOrder<Code> order;
    const std::size_t size = dealt.members.size();
    order.codes.reserve(size);
    advise_huge_pages(order.codes.data(), size * sizeof(Code));
    // Grown a block at a time, so that each block's pages are first touched
    // just before it is written.
    for_each_block(size, &throttle, [&](std::size_t first, std::size_t last) {
        order.codes.resize(last);
        std::transform(dealt.members.begin() + static_cast<std::ptrdiff_t>(first),
                       dealt.members.begin() + static_cast<std::ptrdiff_t>(last),
                       order.codes.begin() + static_cast<std::ptrdiff_t>(first),
                       &ManyClusters<Code>::code_of);
    });
    dealt = {};
    return order;
}

template <class Code>
void members_by_rank(const InDealtOrder<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, ProgressThrottle* throttle) {
    // Stable within a rank, so each group stays in cluster order. Raw
    // pointers, captured by value, as in `scatter`.
    counting_sort(
        dealt.codes.size(), ranks, throttle,
        [rank = rank.data(), codes = dealt.codes.data()](std::size_t i) {
            return std::size_t{rank[codes[i]]};
        },
        [out = members.data(), codes = dealt.codes.data()](std::size_t i, std::size_t to) {
            out[to] = codes[i];
        });
}

template <class Code>
void members_by_rank(const FewClusters<Code>& dealt, std::span<const std::uint32_t> rank,
                     std::uint32_t ranks, std::span<Code> members, ProgressThrottle* throttle) {
    // Where each (rank, cluster) group starts, from the census counts, and
    // the group of each (cluster, code) cell.
    const std::size_t k = dealt.clusters;
    std::vector<std::size_t> sizes(std::size_t{ranks} * k, 0);
    std::vector<std::uint32_t> group(k * dealt.positions, 0);
    for (std::size_t number = 0; number < k; ++number) {
        const std::size_t row = number * dealt.positions;
        for (std::size_t i = 0; i < dealt.distinct[number]; ++i) {
            const PositionCode code = dealt.first_seen[row + i];
            group[row + code] = static_cast<std::uint32_t>(rank[code] * k + number);
            sizes[group[row + code]] += dealt.counts[row + code];
        }
    }
    auto next = starts_from(std::move(sizes));
    scatter(
        dealt.codes.size(), next, throttle,
        [group = group.data(), dealt_to = dealt.dealt_to.data(), codes = dealt.codes.data(),
         positions = dealt.positions](std::size_t i) {
            return group[std::size_t{dealt_to[i]} * positions + codes[i]];
        },
        [out = members.data(), codes = dealt.codes.data()](std::size_t i, std::size_t to) {
            out[to] = codes[i];
        });
}

template FewClusters<std::uint8_t> deal_few(std::vector<std::uint8_t>&&, std::size_t, std::int32_t,
                                            RandValues&, ProgressThrottle&);
template ManyClusters<std::uint8_t> deal_many(std::vector<std::uint8_t>&&, std::int32_t,
                                              RandValues&, ProgressThrottle&);
template ManyClusters<std::uint8_t> deal(std::vector<std::uint8_t>&&, std::vector<std::uint32_t>&&,
                                         std::uint32_t);
template InDealtOrder<std::uint8_t> dealt_order(ManyClusters<std::uint8_t>&&, ProgressThrottle&);
template void members_by_rank(const InDealtOrder<std::uint8_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint8_t>, ProgressThrottle*);
template void members_by_rank(const FewClusters<std::uint8_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint8_t>, ProgressThrottle*);

template FewClusters<std::uint32_t> deal_few(std::vector<std::uint32_t>&&, std::size_t,
                                             std::int32_t, RandValues&, ProgressThrottle&);
template ManyClusters<std::uint32_t> deal_many(std::vector<std::uint32_t>&&, std::int32_t,
                                               RandValues&, ProgressThrottle&);
template ManyClusters<std::uint32_t> deal(std::vector<std::uint32_t>&&,
                                          std::vector<std::uint32_t>&&, std::uint32_t);
template InDealtOrder<std::uint32_t> dealt_order(ManyClusters<std::uint32_t>&&, ProgressThrottle&);
template void members_by_rank(const InDealtOrder<std::uint32_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint32_t>, ProgressThrottle*);
template void members_by_rank(const FewClusters<std::uint32_t>&, std::span<const std::uint32_t>,
                              std::uint32_t, std::span<std::uint32_t>, ProgressThrottle*);

}  // namespace gridmedoids::detail
