// The random partition: every point dealt into the cluster that its draw
// names, kept in cluster order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::detail {

// A member's code with the low bits of its cluster number above it.
template <class Code>
using Packed = std::conditional_t<sizeof(Code) == 1, std::uint32_t, std::uint64_t>;

template <class Code>
inline constexpr unsigned kCodeBits = 8 * sizeof(Code);

// The dealt clusters, each point in the cluster it drew: the members in
// ascending cluster number, each cluster's in range order. The clusters are
// grouped in buckets of 2^low_bits consecutive numbers; a member carries the
// low bits of its cluster number, its bucket the high bits. No table is
// sized by the clusters: most of them may be empty, or hold one point.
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

// Deals the points: point i goes to the end of cluster numbers[i], below k.
// Releases both vectors once read.
template <class Code, class Number>
Partition<Code> deal(std::vector<Code>&& codes, std::vector<Number>&& numbers, std::uint32_t k);

// One of `values` modulo k per point, in order, names its cluster.
template <class Code>
Partition<Code> random_partition(std::vector<Code>&& codes, std::int32_t k, RandValues& values);

}  // namespace gridmedoids::detail
