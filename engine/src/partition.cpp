// The random partition: one draw per point, then a stable sort of the points
// by the cluster each drew.
#include "partition.hpp"

#include <algorithm>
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

// x mod d through a precomputed reciprocal: the same remainder as `%` for
// every 32-bit x and d (Lemire, Kaser and Kurz, "Faster remainder by direct
// computation"), without a division per draw.
class Remainder {
public:
    explicit Remainder(std::uint32_t divisor)
        : divisor_(divisor), reciprocal_(UINT64_MAX / divisor + 1) {}

    std::uint32_t operator()(std::uint32_t x) const {
        const std::uint64_t fraction = reciprocal_ * x;
        // The high half of fraction * divisor, from two products that fit.
        const std::uint64_t high = (fraction >> 32U) * divisor_;
        const std::uint64_t low = ((fraction & 0xFFFFFFFFU) * divisor_) >> 32U;
        return static_cast<std::uint32_t>((high + low) >> 32U);
    }

private:
    std::uint64_t divisor_;
    std::uint64_t reciprocal_;
};

template <class Code>
std::uint32_t low_number(Packed<Code> member) {
    return static_cast<std::uint32_t>(member >> kCodeBits<Code>);
}

// A stable sort of one bucket's members by the low bits of their cluster
// numbers: least significant digit first, through `spare`.
template <class Code>
void sort_bucket(std::span<Packed<Code>> members, unsigned low_bits,
                 std::vector<Packed<Code>>& spare, std::vector<std::uint32_t>& counts) {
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
            ++counts[((member >> shift) & digit_mask) + 1];
        }
        std::partial_sum(counts.begin(), counts.end(), counts.begin());
        for (const Packed<Code> member : from) {
            to[counts[(member >> shift) & digit_mask]++] = member;
        }
        std::swap(from, to);
    }
    if (from.data() != members.data()) {
        std::copy(from.begin(), from.end(), members.begin());
    }
}

template <class Code, class Number>
Partition<Code> draw_and_deal(std::vector<Code>&& codes, std::int32_t k, RandValues& values) {
    std::vector<Number> numbers(codes.size());
    if (!numbers.empty()) {
        const Remainder below_k(static_cast<std::uint32_t>(k));
        for (Number& number : numbers) {
            number = static_cast<Number>(below_k(static_cast<std::uint32_t>(next_value(values))));
        }
    }
    return deal(std::move(codes), std::move(numbers), static_cast<std::uint32_t>(k));
}

}  // namespace

template <class Code, class Number>
Partition<Code> deal(std::vector<Code>&& codes, std::vector<Number>&& numbers, std::uint32_t k) {
    Partition<Code> dealt;
    const unsigned bits = k > 1 ? static_cast<unsigned>(std::bit_width(k - 1)) : 0U;
    dealt.low_bits = bits > kTopBits ? bits - kTopBits : 0U;
    const std::size_t buckets = k > 0 ? ((k - 1) >> dealt.low_bits) + 1 : 0;
    const std::uint32_t low_mask = (std::uint32_t{1} << dealt.low_bits) - 1;

    // A stable scatter into the buckets.
    dealt.bucket_bounds.assign(buckets + 1, 0);
    for (const Number number : numbers) {
        ++dealt.bucket_bounds[(number >> dealt.low_bits) + 1U];
    }
    std::partial_sum(dealt.bucket_bounds.begin(), dealt.bucket_bounds.end(),
                     dealt.bucket_bounds.begin());
    std::vector<std::size_t> next(dealt.bucket_bounds.begin(), dealt.bucket_bounds.end() - 1);
    dealt.members.resize(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint32_t number = numbers[i];
        dealt.members[next[number >> dealt.low_bits]++] =
            (Packed<Code>{number & low_mask} << kCodeBits<Code>) | codes[i];
    }
    codes = {};
    numbers = {};

    // Then each bucket by the low bits of the numbers, also stably.
    if (dealt.low_bits > 0) {
        std::size_t largest = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            largest = std::max(largest, dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]);
        }
        std::vector<Packed<Code>> spare(largest);
        std::vector<std::uint32_t> counts;
        for (std::size_t b = 0; b < buckets; ++b) {
            sort_bucket<Code>(std::span(dealt.members)
                                  .subspan(dealt.bucket_bounds[b],
                                           dealt.bucket_bounds[b + 1] - dealt.bucket_bounds[b]),
                              dealt.low_bits, spare, counts);
        }
    }
    return dealt;
}

template <class Code>
Partition<Code> random_partition(std::vector<Code>&& codes, std::int32_t k, RandValues& values) {
    // The draws are kept in the narrowest type that holds them: less memory
    // to touch on the way to the clusters.
    if (k <= 1 << 8) {
        return draw_and_deal<Code, std::uint8_t>(std::move(codes), k, values);
    }
    if (k <= 1 << 16) {
        return draw_and_deal<Code, std::uint16_t>(std::move(codes), k, values);
    }
    return draw_and_deal<Code, std::uint32_t>(std::move(codes), k, values);
}

template Partition<std::uint8_t> random_partition(std::vector<std::uint8_t>&&, std::int32_t,
                                                  RandValues&);
template Partition<std::uint32_t> random_partition(std::vector<std::uint32_t>&&, std::int32_t,
                                                   RandValues&);
template Partition<std::uint8_t> deal(std::vector<std::uint8_t>&&, std::vector<std::uint32_t>&&,
                                      std::uint32_t);
template Partition<std::uint32_t> deal(std::vector<std::uint32_t>&&, std::vector<std::uint32_t>&&,
                                       std::uint32_t);

}  // namespace gridmedoids::detail
