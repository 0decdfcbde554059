// SPDX-License-Identifier: MIT
// The spread start: medoids drawn one after another, each with probability
// proportional to its squared distance to the nearest drawn before it, every
// point given to its nearest drawn medoid, then the method's passes.
//
// Squared distances of 32-bit coordinates reach 2^65 and their weighted sum
// 2^97, beyond a double's exact integers and beyond 64 bits, and 32-bit
// targets have no 128-bit integer type: the weights are two 64-bit words,
// added, multiplied and reduced exactly, so that every target draws alike.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/engine.hpp"
#include "partition.hpp"
#include "progress.hpp"
#include "refinement.hpp"

namespace gridmedoids {
namespace {

// An unsigned number below 2^128.
struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    friend bool operator==(const Wide&, const Wide&) = default;
};

bool less(const Wide& a, const Wide& b) {
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

Wide plus(const Wide& a, const Wide& b) {
    const std::uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1U : 0U), low};
}

Wide minus(const Wide& a, const Wide& b) {
    return {a.high - b.high - (a.low < b.low ? 1U : 0U), a.low - b.low};
}

// a times m, for a product below 2^128 (a squared distance, below 2^65,
// times a count).
Wide times(const Wide& a, std::uint32_t m) {
    const std::uint64_t low_part = (a.low & 0xffffffffU) * m;
    const std::uint64_t high_part = (a.low >> 32U) * m;
    const Wide low_sum = plus({0, low_part}, {high_part >> 32U, high_part << 32U});
    return {a.high * m + low_sum.high, low_sum.low};
}

// The exact squared distance between two positions.
Wide squared_distance(const Point& a, const Point& b) {
    const auto magnitude = [](std::int32_t from, std::int32_t to) {
        const std::int64_t d = std::int64_t{from} - std::int64_t{to};
        return static_cast<std::uint64_t>(d < 0 ? -d : d);
    };
    const std::uint64_t dx = magnitude(a.x, b.x);
    const std::uint64_t dy = magnitude(a.y, b.y);
    // Each below 2^32, so each square below 2^64.
    return plus({0, dx * dx}, {0, dy * dy});
}

constexpr Wide kFarthest{~std::uint64_t{0}, ~std::uint64_t{0}};

// The next four values of the generator as one number of 124 bits, first
// value highest, reduced modulo `total` (not 0): bit after bit, as a
// remainder is taken by hand.
Wide draw_below(const Wide& total, RandValues& values) {
    Wide remainder;
    for (int value = 0; value < 4; ++value) {
        const auto bits = static_cast<std::uint32_t>(values.next());
        for (int bit = 30; bit >= 0; --bit) {
            remainder = plus(remainder, remainder);
            remainder.low |= (bits >> static_cast<unsigned>(bit)) & 1U;
            if (!less(remainder, total)) {
                remainder = minus(remainder, total);
            }
        }
    }
    return remainder;
}

// The distinct positions in order of first appearance, each with its
// count and the number of the nearest medoid drawn so far.
struct Appearances {
    std::vector<std::uint32_t> codes;
    std::vector<Point> at;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> nearest;
    std::vector<std::uint32_t> index_of;  // code -> index here, for the points
};

template <class Code>
Appearances appearances_of(const CodedPoints<Code>& points) {
    Appearances found;
    found.index_of.assign(points.positions.size(), kNone);
    for (const Code code : points.codes) {
        if (code >= points.positions.size()) {
            throw std::invalid_argument("spread start: a code without a position");
        }
        std::uint32_t& index = found.index_of[code];
        if (index == kNone) {
            index = static_cast<std::uint32_t>(found.codes.size());
            found.codes.push_back(code);
            found.at.push_back(points.positions[code]);
            found.counts.push_back(0);
        }
        ++found.counts[index];
    }
    found.nearest.assign(found.codes.size(), kNone);
    return found;
}

// The positions' weights, summed also by blocks of kBlock positions and in
// all: a draw walks the blocks, then one block, and a weight that changes
// changes its block's sum and the total by the difference. All of them are
// exact integers, so the sums are the same however they are added up.
constexpr std::size_t kBlock = 128;

struct Weights {
    std::vector<Wide> each;
    std::vector<Wide> blocks;
    Wide total;

    explicit Weights(std::size_t count) : each(count), blocks((count + kBlock - 1) / kBlock) {}

    void set(std::size_t i, const Wide& weight) { change(i, each[i], weight); }

    // Weight i, known to be `before`, becomes `weight`: the caller knows it
    // without reading `each` at a place of its own.
    void change(std::size_t i, const Wide& before, const Wide& weight) {
        blocks[i / kBlock] = plus(minus(blocks[i / kBlock], before), weight);
        total = plus(minus(total, before), weight);
        each[i] = weight;
    }

    // The first position whose running sum of weights exceeds r, for r
    // below the total.
    [[nodiscard]] std::size_t first_past(const Wide& r) const {
        Wide running;
        std::size_t block = 0;
        for (;; ++block) {
            const Wide next = plus(running, blocks[block]);
            if (less(r, next)) {
                break;
            }
            running = next;
        }
        for (std::size_t i = block * kBlock;; ++i) {
            running = plus(running, each[i]);
            if (less(r, running)) {
                return i;
            }
        }
    }
};

// Whether every squared distance between the positions fits 63 bits: each
// axis spans less than 2^31.
bool narrow(const Appearances& a) {
    if (a.at.empty()) {
        return true;
    }
    const auto span = [&](auto coordinate) {
        std::int64_t least = coordinate(a.at.front());
        std::int64_t most = least;
        for (const Point& p : a.at) {
            least = std::min<std::int64_t>(least, coordinate(p));
            most = std::max<std::int64_t>(most, coordinate(p));
        }
        return most - least;
    };
    constexpr std::int64_t kNarrow = std::int64_t{1} << 31;
    return span([](const Point& p) { return p.x; }) < kNarrow &&
           span([](const Point& p) { return p.y; }) < kNarrow;
}

// A position held by the medoid nearest to it so far: where it is, its
// index among the appearances, its count and its squared distance to that
// medoid, side by side, so that a medoid's positions are read in one sweep
// and its weight, the count times the distance, needs no other look.
struct Holding {
    Point at;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    Wide distance;
};

// Each medoid drawn so far, with the positions it holds in rising bands of
// distance (see `band_of`).
struct Held {
    std::vector<Point> medoids;                   // medoid number -> position
    std::vector<Wide> tops;                       // medoid number -> its farthest band's top
    std::vector<std::vector<Holding>> positions;  // medoid number -> its positions
};

// A squared distance's band: its count of binary digits, 0 to 128. The
// distances of band w are at most 2^w - 1, `band_top(w)`. Ordering by band
// costs one counting pass where sorting by distance cost more than it saved.
constexpr std::size_t kBands = 129;

std::size_t band_of(const Wide& d) {
    return d.high != 0 ? 64 + static_cast<std::size_t>(std::bit_width(d.high))
                       : static_cast<std::size_t>(std::bit_width(d.low));
}

Wide band_top(std::size_t band) {
    if (band <= 64) {
        return {0, band == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << band) - 1};
    }
    return {band == 128 ? ~std::uint64_t{0} : (std::uint64_t{1} << (band - 64)) - 1,
            ~std::uint64_t{0}};
}

// The top of the farthest band of holdings in rising bands; 0 for none.
Wide top_of(const std::vector<Holding>& banded) {
    return banded.empty() ? Wide{} : band_top(band_of(banded.back().distance));
}

// The holdings in rising bands, each band in the order given.
std::vector<Holding> in_bands(const std::vector<Holding>& holdings) {
    std::array<std::size_t, kBands + 1> starts{};
    for (const Holding& h : holdings) {
        ++starts[band_of(h.distance) + 1];
    }
    for (std::size_t band = 1; band < starts.size(); ++band) {
        starts[band] += starts[band - 1];
    }
    std::vector<Holding> banded(holdings.size());
    for (const Holding& h : holdings) {
        banded[starts[band_of(h.distance)]++] = h;
    }
    return banded;
}

// The squared distance from `h` to `medoid` if that is strictly nearer
// than h's medoid. Narrow distances stay below 2^63 in the low word, and a
// position with no medoid yet holds 2^128 - 1, whose low word is above
// them all.
template <bool kNarrow>
std::optional<Wide> nearer(const Holding& h, const Point& medoid) {
    if constexpr (kNarrow) {
        const auto dx = static_cast<std::uint64_t>(std::int64_t{h.at.x} - medoid.x);
        const auto dy = static_cast<std::uint64_t>(std::int64_t{h.at.y} - medoid.y);
        // A negative difference squares alike modulo 2^64.
        const std::uint64_t squared = dx * dx + dy * dy;
        if (squared >= h.distance.low) {
            return std::nullopt;
        }
        return Wide{0, squared};
    } else {
        const Wide d = squared_distance(h.at, medoid);
        if (!less(d, h.distance)) {
            return std::nullopt;
        }
        return d;
    }
}

// Whether a position at squared distance `held` from its medoid c may be
// strictly nearer to a new medoid at squared distance `apart` from c:
// d(p, new) >= d(c, new) - d(p, c), so where d(c, new) >= 2 d(p, c) it is
// not; in squares, apart >= 4 held, exact integers. Narrow: apart < 4 held
// exactly when apart / 4, rounded down, is below held.
template <bool kNarrow>
bool may_come_nearer(const Wide& apart, const Wide& held) {
    if constexpr (kNarrow) {
        return (apart.low >> 2U) < held.low;
    } else {
        return less(apart, times(held, 4));
    }
}

// Every position's nearest medoid so far, given the one drawn as `number`
// at position `chosen`. Strictly nearer only: the lower number keeps a tie.
// Each medoid's positions are looked at from its farthest band down, and
// the look stops at the first band whose top `may_come_nearer` rules out:
// the bands below it are ruled out with it.
template <bool kNarrow>
void come_nearer(Appearances& a, std::size_t chosen, std::uint32_t number, Held& held,
                 Weights& weights) {
    const Point medoid = a.at[chosen];
    std::vector<Holding> taken;
    const auto take = [&](Holding h, const Wide& d) {
        weights.change(h.index, times(h.distance, h.count), times(d, h.count));
        h.distance = d;
        a.nearest[h.index] = number;
        taken.push_back(h);
    };
    if (number == 0) {
        taken.reserve(a.at.size());
        for (std::size_t i = 0; i < a.at.size(); ++i) {
            const auto index = static_cast<std::uint32_t>(i);
            const Holding h{a.at[i], index, a.counts[i], kFarthest};
            const Wide d = *nearer<kNarrow>(h, medoid);
            // Weighed by its count alone until now.
            weights.set(i, times(d, h.count));
            a.nearest[i] = number;
            taken.push_back({h.at, index, h.count, d});
        }
    }
    for (std::uint32_t c = 0; c < number; ++c) {
        const Wide apart = squared_distance(held.medoids[c], medoid);
        // Most medoids are ruled out whole, by their farthest band alone.
        if (!may_come_nearer<kNarrow>(apart, held.tops[c])) {
            continue;
        }
        std::vector<Holding>& kept = held.positions[c];
        // Those that stay are gathered at the end, in their order.
        std::size_t looked = kept.size();
        std::size_t stays = looked;
        while (looked > 0 &&
               may_come_nearer<kNarrow>(apart, band_top(band_of(kept[looked - 1].distance)))) {
            --looked;
            if (const auto d = nearer<kNarrow>(kept[looked], medoid)) {
                take(kept[looked], *d);
            } else {
                kept[--stays] = kept[looked];
            }
        }
        kept.erase(std::move(kept.begin() + static_cast<std::ptrdiff_t>(stays), kept.end(),
                             kept.begin() + static_cast<std::ptrdiff_t>(looked)),
                   kept.end());
        held.tops[c] = top_of(kept);
    }
    held.medoids.push_back(medoid);
    held.positions.push_back(in_bands(taken));
    held.tops.push_back(top_of(held.positions.back()));
}

struct Start {
    std::vector<std::uint32_t> medoids;  // indices into the appearances, in drawn order
    Appearances appearances;
};

// At most k draws; fewer when every position is a medoid (the weights are
// then all 0).
template <class Code>
Start draw_start(const CodedPoints<Code>& points, std::int32_t k, RandValues& values) {
    if (k < 0 || (k == 0 && !points.codes.empty())) {
        throw std::invalid_argument("spread start: points need at least one cluster");
    }
    if (points.codes.size() >= kNone) {
        throw std::length_error("spread start: at most 4294967294 points");
    }
    Start start{{}, appearances_of(points)};
    Appearances& a = start.appearances;
    // The first medoid weighs each position by its count alone.
    Weights weights(a.codes.size());
    for (std::size_t i = 0; i < a.codes.size(); ++i) {
        weights.set(i, {0, a.counts[i]});
    }
    const bool within_63_bits = narrow(a);
    Held held;
    while (start.medoids.size() < static_cast<std::size_t>(k) && !(weights.total == Wide{})) {
        const std::size_t chosen = weights.first_past(draw_below(weights.total, values));
        const auto number = static_cast<std::uint32_t>(start.medoids.size());
        start.medoids.push_back(static_cast<std::uint32_t>(chosen));
        if (within_63_bits) {
            come_nearer<true>(a, chosen, number, held, weights);
        } else {
            come_nearer<false>(a, chosen, number, held, weights);
        }
    }
    return start;
}

}  // namespace

template <PositionCodeType Code>
std::vector<Code> spread_medoids(const CodedPoints<Code>& points, std::int32_t k,
                                 RandValues& values) {
    const Start start = draw_start(points, k, values);
    std::vector<Code> medoids;
    medoids.reserve(start.medoids.size());
    for (const std::uint32_t index : start.medoids) {
        medoids.push_back(static_cast<Code>(start.appearances.codes[index]));
    }
    return medoids;
}

template <PositionCodeType Code>
CodedClusters<Code> cluster_codes_spread(CodedPoints<Code> points, std::int32_t k,
                                         RandValues& values, const ProgressObserver& observer,
                                         ClusteringRecord* record) {
    const Start start = draw_start(points, k, values);
    const Appearances& a = start.appearances;
    std::vector<std::uint32_t> dealt_to;
    dealt_to.reserve(points.codes.size());
    for (const Code code : points.codes) {
        dealt_to.push_back(a.nearest[a.index_of[code]]);
    }
    detail::ProgressThrottle throttle(observer);
    auto dealt =
        detail::deal(std::move(points.codes), std::move(dealt_to), static_cast<std::uint32_t>(k));
    std::vector<Code> arranged;
    arranged.reserve(dealt.members.size());
    if (record != nullptr) {
        *record = {};
    }
    return detail::refine(std::move(dealt), std::move(points.positions), std::move(arranged),
                          throttle, record);
}

template std::vector<std::uint8_t> spread_medoids(const CodedPoints<std::uint8_t>&, std::int32_t,
                                                  RandValues&);
template std::vector<std::uint32_t> spread_medoids(const CodedPoints<std::uint32_t>&, std::int32_t,
                                                   RandValues&);
template CodedClusters<std::uint8_t> cluster_codes_spread(CodedPoints<std::uint8_t>, std::int32_t,
                                                          RandValues&, const ProgressObserver&,
                                                          ClusteringRecord*);
template CodedClusters<std::uint32_t> cluster_codes_spread(CodedPoints<std::uint32_t>, std::int32_t,
                                                           RandValues&, const ProgressObserver&,
                                                           ClusteringRecord*);

}  // namespace gridmedoids
