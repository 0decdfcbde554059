// SPDX-License-Identifier: MIT
#include "direct_spread.hpp"

#include <array>
#include <cstddef>

#include "direct_clustering.hpp"

namespace gridmedoids::direct {
namespace {

// An unsigned number in base 2^32, lowest limb first; 160 bits hold every
// number the start makes (a sum of weights stays below 2^97, a draw below
// 2^124 and a remainder times 2^31 below 2^128).
using Number = std::array<std::uint32_t, 5>;

Number number_of(std::uint64_t value) {
    return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32U), 0, 0, 0};
}

// Each limb is added in 64 bits and the upper half carried on: 0xffffffff + 1 leaves 0 in limb 0
// and carries 1 into limb 1. A carry out of the last limb would be lost, which the bound on Number
// rules out.
Number sum_of(const Number& a, const Number& b) {
    Number sum{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const std::uint64_t limb = std::uint64_t{a[i]} + b[i] + carry;
        sum[i] = static_cast<std::uint32_t>(limb);
        carry = limb >> 32U;
    }
    return sum;
}

// Needs a not below b, or the result wraps round 2^160. For 2^32 - 1, limb 0 gives -1, which
// borrows and becomes 0xffffffff, and limb 1 gives 1 - 0 - 1 = 0.
Number difference_of(const Number& a, const Number& b) {
    Number difference{};
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < difference.size(); ++i) {
        std::int64_t limb = std::int64_t{a[i]} - b[i] - borrow;
        borrow = limb < 0 ? 1 : 0;
        limb += borrow * (std::int64_t{1} << 32);
        difference[i] = static_cast<std::uint32_t>(limb);
    }
    return difference;
}

Number product_of(const Number& a, std::uint32_t m) {
    Number product{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < product.size(); ++i) {
        // This cannot overflow: the largest product plus the largest carry is (2^32 - 1) 2^32,
        // still below 2^64.
        const std::uint64_t limb = std::uint64_t{a[i]} * m + carry;
        product[i] = static_cast<std::uint32_t>(limb);
        carry = limb >> 32U;
    }
    return product;
}

bool below(const Number& a, const Number& b) {
    // The highest limb that differs decides, so the walk goes downwards; the test before the
    // decrement ends it without the unsigned index wrapping. Equal numbers are not below each
    // other.
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

// a mod m for a below m 2^31: the largest quotient q below 2^31 with
// q m <= a, found by halving its range.
Number small_remainder(const Number& a, const Number& m) {
    std::uint32_t least = 0;
    std::uint32_t most = 0x7fffffffU;
    while (least < most) {
        // Rounding up keeps the search moving: with least 4 and most 5 the middle is 5, while
        // rounding down would give 4 again and never end. It also keeps middle at 1 or more, so
        // middle - 1 cannot wrap. For 17 mod 5 the search ends at 3, leaving 2.
        const std::uint32_t middle = least + (most - least + 1) / 2;
        if (below(a, product_of(m, middle))) {
            most = middle - 1;
        } else {
            least = middle;
        }
    }
    return difference_of(a, product_of(m, least));
}

// The next four values as v1 2^93 + v2 2^62 + v3 2^31 + v4, modulo `total`:
// (((v1 mod W) 2^31 + v2) mod W ...), each step a remainder of a number
// below W 2^31.
Number drawn_below(const Number& total, RandValues& values) {
    // The total must not be 0. With a total of 10 and the values 3, 0, 0, 0, r goes 3, 4, 2, 6,
    // because 2^31 leaves 8 modulo 10. Four values are used up by every draw, however small the
    // total.
    Number r{};
    for (int i = 0; i < 4; ++i) {
        const Number next = number_of(static_cast<std::uint64_t>(values.next()));
        r = small_remainder(sum_of(product_of(r, 0x80000000U), next), total);
    }
    return r;
}

// Coordinates are widened before subtracting, since a difference can reach 2^32 - 1. Its square
// still fits 64 bits, but the sum of two such squares does not, hence the addition as Numbers.
Number squared_distance(const Point& a, const Point& b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x;
    const std::int64_t dy = std::int64_t{a.y} - b.y;
    const auto square = [](std::int64_t d) {
        const auto m = static_cast<std::uint64_t>(d < 0 ? -d : d);
        return number_of(m * m);
    };
    return sum_of(square(dx), square(dy));
}

struct Position {
    Point at;
    std::uint32_t count = 0;
};

std::vector<Position> in_order_of_first_appearance(const Cluster& points) {
    std::vector<Position> positions;
    for (const Point& p : points) {
        // A linear search keeps the order of first appearance, which decides how a draw maps to a
        // position: (1,1), (2,2), (1,1) gives (1,1) twice, then (2,2) once.
        bool seen = false;
        for (Position& position : positions) {
            if (position.at == p) {
                ++position.count;
                seen = true;
                break;
            }
        }
        if (!seen) {
            positions.push_back({p, 1});
        }
    }
    return positions;
}

// The medoid nearest to p, the lowest number on ties.
std::size_t nearest_medoid(const Point& p, const std::vector<Point>& medoids) {
    // There must be at least one medoid before the result is used as an index; with none it is
    // still 0.
    std::size_t nearest = 0;
    for (std::size_t j = 1; j < medoids.size(); ++j) {
        if (below(squared_distance(p, medoids[j]), squared_distance(p, medoids[nearest]))) {
            nearest = j;
        }
    }
    return nearest;
}

}  // namespace

std::vector<Point> spread_medoids(const Cluster& points, std::int32_t k, RandValues& values) {
    const std::vector<Position> positions = in_order_of_first_appearance(points);
    std::vector<Point> medoids;
    while (medoids.size() < static_cast<std::size_t>(k)) {
        std::vector<Number> weights;
        Number total{};
        for (const Position& position : positions) {
            const Number weight =
                medoids.empty()
                    ? number_of(position.count)
                    : product_of(squared_distance(position.at,
                                                  medoids[nearest_medoid(position.at, medoids)]),
                                 position.count);
            weights.push_back(weight);
            total = sum_of(total, weight);
        }
        // The total is 0 when there are no points or every distinct position is already a medoid.
        // Stopping here returns fewer than k medoids and keeps a zero modulus out of drawn_below.
        if (total == Number{}) {
            break;
        }
        const Number r = drawn_below(total, values);
        Number running{};
        for (std::size_t i = 0; i < positions.size(); ++i) {
            running = sum_of(running, weights[i]);
            // As r is below the total, some position always passes. With weights 2, 0, 3, an r of
            // 0 or 1 picks the first and 2 to 4 the third. A position already drawn weighs 0 and
            // leaves the running sum as it was, so it cannot be drawn twice.
            if (below(r, running)) {
                medoids.push_back(positions[i].at);
                break;
            }
        }
    }
    return medoids;
}

ClusterSet cluster_points_spread(const Cluster& points, std::int32_t k, RandValues& values,
                                 ClusteringRecord& record) {
    const std::vector<Point> medoids = direct::spread_medoids(points, k, values);
    // There may be fewer medoids than k; the clusters past the last medoid then start empty. With
    // points given, k must be at least 1 so that cluster 0 exists.
    ClusterSet working(static_cast<std::size_t>(k));
    for (const Point& p : points) {
        working[nearest_medoid(p, medoids)].push_back(p);
    }
    // The reset comes before the deal is written, because refine_clusters only appends its passes.
    // The drawn medoids serve for this first placing alone; the first pass takes medoids afresh
    // from the clusters.
    record = {};
    for (std::size_t i = 0; i < working.size(); ++i) {
        if (!working[i].empty()) {
            record.dealt.push_back({static_cast<std::int32_t>(i), working[i].size()});
        }
    }
    direct::refine_clusters(working, record);
    return working;
}

}  // namespace gridmedoids::direct
