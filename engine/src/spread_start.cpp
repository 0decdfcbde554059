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
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/engine.hpp"
#include "gridmedoids/huge_pages.hpp"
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
            // Chosen by a mask, not branched on: the remainder's bits
            // follow no pattern, and most guesses of a branch would fail.
            const auto below = static_cast<std::uint64_t>(remainder.high < total.high) |
                               (static_cast<std::uint64_t>(remainder.high == total.high) &
                                static_cast<std::uint64_t>(remainder.low < total.low));
            const std::uint64_t kept = 0 - below;
            const Wide reduced = minus(remainder, total);
            remainder = {(remainder.high & kept) | (reduced.high & ~kept),
                         (remainder.low & kept) | (reduced.low & ~kept)};
        }
    }
    return remainder;
}

// Squared distances in one word where every one fits 63 bits (see
// `Appearances::narrow`), else in two.
template <bool kNarrow>
using Distance = std::conditional_t<kNarrow, std::uint64_t, Wide>;

Wide as_wide(std::uint64_t d) { return {0, d}; }
Wide as_wide(const Wide& d) { return d; }

Wide difference(std::uint64_t a, std::uint64_t b) { return {0, a - b}; }
Wide difference(const Wide& a, const Wide& b) { return minus(a, b); }

template <bool kNarrow>
Distance<kNarrow> distance_between(std::int32_t x, std::int32_t y, const Point& b) {
    if constexpr (kNarrow) {
        const auto dx = static_cast<std::uint64_t>(std::int64_t{x} - b.x);
        const auto dy = static_cast<std::uint64_t>(std::int64_t{y} - b.y);
        // A negative difference squares alike modulo 2^64.
        return dx * dx + dy * dy;
    } else {
        return squared_distance({x, y}, b);
    }
}

// Strictly less, in either width: on a tie of distances the medoid held,
// of the lower number, keeps the position.
template <bool kNarrow>
bool less_than(const Distance<kNarrow>& a, const Distance<kNarrow>& b) {
    if constexpr (kNarrow) {
        return a < b;
    } else {
        return less(a, b);
    }
}

// The distinct positions in order of first appearance, each with its
// count.
struct Appearances {
    std::vector<std::uint32_t> codes;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> index_of;  // code -> index here, for the points
    // Whether every squared distance between them fits 63 bits: each axis
    // spans less than 2^31.
    bool narrow = true;
};

template <class Code>
Appearances appearances_of(const CodedPoints<Code>& points) {
    Appearances found;
    found.index_of.assign(points.positions.size(), kNone);
    const std::size_t most = std::min(points.positions.size(), points.codes.size());
    found.codes.reserve(most);
    found.counts.reserve(most);
    std::int64_t least_x = 0;
    std::int64_t most_x = 0;
    std::int64_t least_y = 0;
    std::int64_t most_y = 0;
    for (const Code code : points.codes) {
        if (code >= points.positions.size()) {
            throw std::invalid_argument("spread start: a code without a position");
        }
        std::uint32_t& index = found.index_of[code];
        if (index == kNone) {
            const Point& p = points.positions[code];
            if (found.codes.empty()) {
                least_x = most_x = p.x;
                least_y = most_y = p.y;
            }
            least_x = std::min<std::int64_t>(least_x, p.x);
            most_x = std::max<std::int64_t>(most_x, p.x);
            least_y = std::min<std::int64_t>(least_y, p.y);
            most_y = std::max<std::int64_t>(most_y, p.y);
            index = static_cast<std::uint32_t>(found.codes.size());
            found.codes.push_back(code);
            found.counts.push_back(0);
        }
        ++found.counts[index];
    }
    constexpr std::int64_t kNarrow = std::int64_t{1} << 31;
    found.narrow = most_x - least_x < kNarrow && most_y - least_y < kNarrow;
    return found;
}

// The positions' weights, each its count times its squared distance to
// the nearest medoid drawn so far, summed by blocks of kBlock positions
// and in all: a draw walks the blocks, then one block, and a weight that
// falls takes its fall off its block's sum and the total. All of them are
// exact integers, so the sums are the same however they are added up.
constexpr std::size_t kBlock = 128;

template <bool kNarrow>
struct Weights {
    std::vector<Distance<kNarrow>> distances;  // index -> to the nearest medoid
    std::vector<Wide> blocks;
    Wide total;
};

// Sets every block's sum and the total afresh from `weight_of(i)` for the
// first `n` positions, each block's sum added where it is and stored once:
// a sum added to in memory would make each addition wait on the last.
template <bool kNarrow, class WeightOf>
void sum_by_blocks(Weights<kNarrow>& weights, std::size_t n, const WeightOf& weight_of) {
    weights.total = {};
    for (std::size_t block = 0; block < weights.blocks.size(); ++block) {
        Wide sum;
        for (std::size_t i = block * kBlock; i < std::min(n, (block + 1) * kBlock); ++i) {
            sum = plus(sum, weight_of(i));
        }
        weights.blocks[block] = sum;
        weights.total = plus(weights.total, sum);
    }
}

// Before the first medoid every distance is 1: each position weighs its
// count alone.
template <bool kNarrow>
Weights<kNarrow> counted_weights(const std::vector<std::uint32_t>& counts) {
    Distance<kNarrow> one{};
    if constexpr (kNarrow) {
        one = 1;
    } else {
        one = {0, 1};
    }
    Weights<kNarrow> weights{std::vector<Distance<kNarrow>>(counts.size(), one),
                             std::vector<Wide>((counts.size() + kBlock - 1) / kBlock), Wide{}};
    sum_by_blocks(weights, counts.size(), [&](std::size_t i) { return Wide{0, counts[i]}; });
    return weights;
}

// Position i's weight falls by `drop`, and so does `fallen`, which the
// caller takes off the total once for all of a medoid's falls: a total
// changed at every fall would make each wait on the last.
template <bool kNarrow>
void fall(Weights<kNarrow>& weights, std::size_t i, const Wide& drop, Wide& fallen) {
    weights.blocks[i / kBlock] = minus(weights.blocks[i / kBlock], drop);
    fallen = plus(fallen, drop);
}

// The first position whose running sum of weights exceeds r, for r below
// the total.
template <bool kNarrow>
std::size_t first_past(const Weights<kNarrow>& weights, const std::vector<std::uint32_t>& counts,
                       const Wide& r) {
    Wide running;
    std::size_t block = 0;
    if (weights.total.high == 0) {
        // Every running sum is at most the total: one word holds them.
        for (;; ++block) {
            const std::uint64_t next = running.low + weights.blocks[block].low;
            if (r.low < next) {
                break;
            }
            running.low = next;
        }
    } else {
        for (;; ++block) {
            const Wide next = plus(running, weights.blocks[block]);
            if (less(r, next)) {
                break;
            }
            running = next;
        }
    }
    for (std::size_t i = block * kBlock;; ++i) {
        running = plus(running, times(as_wide(weights.distances[i]), counts[i]));
        if (less(r, running)) {
            return i;
        }
    }
}

// A position held by the medoid nearest to it so far: where it is, its
// index among the appearances, its count and its squared distance to that
// medoid, side by side, so that a medoid's positions are read in one sweep
// and its weight, the count times the distance, needs no other look. No
// member starts with a value of its own, so that storage for holdings is
// not written before they are.
template <bool kNarrow>
struct Holding {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t index;
    std::uint32_t count;
    Distance<kNarrow> distance;
};

// A squared distance's band: its count of binary digits, 0 to 128. The
// distances of band w are at most 2^w - 1, `band_top(w)`. Ordering by band
// costs one counting pass where sorting by distance cost more than it saved.
constexpr std::size_t kBands = 129;

std::size_t band_of(std::uint64_t d) { return static_cast<std::size_t>(std::bit_width(d)); }

std::size_t band_of(const Wide& d) {
    return d.high != 0 ? 64 + static_cast<std::size_t>(std::bit_width(d.high)) : band_of(d.low);
}

Wide band_top(std::size_t band) {
    if (band <= 64) {
        return {0, band == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << band) - 1};
    }
    return {band == 128 ? ~std::uint64_t{0} : (std::uint64_t{1} << (band - 64)) - 1,
            ~std::uint64_t{0}};
}

// The top of d's band; narrow distances have at most 63 digits.
std::uint64_t top_above(std::uint64_t d) { return band_top(band_of(d)).low; }
Wide top_above(const Wide& d) { return band_top(band_of(d)); }

// Storage left unwritten until an element is put there, its first element
// on a huge page boundary: holdings are written front to back, so that
// those written first, and most often, are on huge pages too.
template <class T>
struct Unwritten {
    std::unique_ptr<T[]> storage;
    T* data = nullptr;
};

template <class T>
Unwritten<T> unwritten(std::size_t count) {
    constexpr std::size_t kHugePage = std::size_t{1} << 21U;
    const std::size_t spare = kHugePage / sizeof(T) + 1;
    Unwritten<T> made{std::make_unique_for_overwrite<T[]>(count + spare), nullptr};
    // The address as a number, to find the boundary.
    const auto address = reinterpret_cast<std::uintptr_t>(made.storage.get());
    const std::size_t to_boundary = (kHugePage - address % kHugePage) % kHugePage;
    made.data = made.storage.get() + (to_boundary + sizeof(T) - 1) / sizeof(T);
    advise_huge_pages(made.storage.get(), (count + spare) * sizeof(T));
    return made;
}

// Each medoid drawn so far, with the positions it holds in rising bands of
// distance (see `band_of`). All holdings share one storage: the medoids'
// holdings one after another in number order (medoid c's from begins[c]
// to ends[c]), room after them, and from `room` on those taken by the
// medoid being drawn. The room is as large as the positions' count again,
// so that when the taken do not fit after the last medoid they do once the
// medoids' holdings are moved together.
template <bool kNarrow>
struct Held {
    std::vector<Point> medoids;           // medoid number -> position
    std::vector<Distance<kNarrow>> tops;  // medoid number -> its farthest band's top
    std::vector<std::size_t> begins;      // medoid number -> its first holding
    std::vector<std::size_t> ends;        // medoid number -> one past its last
    Unwritten<Holding<kNarrow>> storage;
    std::size_t room = 0;   // where the taken start
    std::size_t used = 0;   // one past the last medoid's holdings
    std::size_t taken = 0;  // how many the medoid being drawn took
    // Band -> how many it took there, one place on; then where it goes.
    std::array<std::size_t, kBands + 1> starts{};
};

template <bool kNarrow>
Held<kNarrow> held_for(std::size_t positions) {
    // Three holdings a position and a huge page: a limit that only a
    // 32-bit address space could reach.
    if (positions > std::numeric_limits<std::size_t>::max() / 4 / sizeof(Holding<kNarrow>)) {
        throw std::length_error("spread start: more positions than the holdings' storage takes");
    }
    Held<kNarrow> held;
    held.storage = unwritten<Holding<kNarrow>>(3 * positions);
    held.room = 2 * positions;
    return held;
}

template <bool kNarrow>
void take(Held<kNarrow>& held, const Holding<kNarrow>& h) {
    held.storage.data[held.room + held.taken++] = h;
    ++held.starts[band_of(h.distance) + 1];
}

// Moves the medoids' holdings together at the front, in number order.
template <bool kNarrow>
void close_up(Held<kNarrow>& held) {
    Holding<kNarrow>* const at = held.storage.data;
    std::size_t to = 0;
    for (std::size_t c = 0; c < held.begins.size(); ++c) {
        if (to != held.begins[c]) {
            std::copy(at + held.begins[c], at + held.ends[c], at + to);
        }
        held.ends[c] = to + (held.ends[c] - held.begins[c]);
        held.begins[c] = to;
        to = held.ends[c];
    }
    held.used = to;
}

// The medoid drawn at `medoid` holds those it took, in rising bands, each
// band in the order taken.
template <bool kNarrow>
void hold(Held<kNarrow>& held, const Point& medoid) {
    if (held.used + held.taken > held.room) {
        close_up(held);
    }
    Holding<kNarrow>* const at = held.storage.data;
    held.starts[0] = held.used;
    for (std::size_t band = 1; band < held.starts.size(); ++band) {
        held.starts[band] += held.starts[band - 1];
    }
    for (std::size_t i = held.room; i < held.room + held.taken; ++i) {
        at[held.starts[band_of(at[i].distance)]++] = at[i];
    }
    const std::size_t end = held.used + held.taken;
    held.medoids.push_back(medoid);
    held.tops.push_back(held.taken == 0 ? Distance<kNarrow>{} : top_above(at[end - 1].distance));
    held.begins.push_back(held.used);
    held.ends.push_back(end);
    held.used = end;
    held.taken = 0;
    held.starts.fill(0);
}

// Whether a position at squared distance `held` from its medoid c may be
// strictly nearer to a new medoid at squared distance `apart` from c:
// d(p, new) >= d(c, new) - d(p, c), so where d(c, new) >= 2 d(p, c) it is
// not; in squares, apart >= 4 held, exact integers. Narrow: apart < 4 held
// exactly when apart / 4, rounded down, is below held.
template <bool kNarrow>
bool may_come_nearer(const Distance<kNarrow>& apart, const Distance<kNarrow>& held) {
    if constexpr (kNarrow) {
        return (apart >> 2U) < held;
    } else {
        return less(apart, times(held, 4));
    }
}

// The most distance whose band `may_come_nearer` rules out for a new
// medoid at squared distance `apart`: a band's top rises with the band, so
// the bands ruled out are those up to the last top at most `apart` / 4 in
// narrow words (exact where `apart` < 4 top), and a position is looked at
// when its distance is above this one, with no band of its own taken.
template <bool kNarrow>
Distance<kNarrow> last_ruled_out(const Distance<kNarrow>& apart) {
    if constexpr (kNarrow) {
        const std::uint64_t most = apart >> 2U;  // below 2^62
        // The tops are 2^w - 1; the last at most `most`.
        return (std::uint64_t{1} << (static_cast<unsigned>(std::bit_width(most + 1)) - 1U)) - 1;
    } else {
        // Tops 2^w - 1 again, tried downwards; band 0's top, 0, is ruled
        // out always.
        for (std::size_t band = kBands - 1;; --band) {
            if (!may_come_nearer<false>(apart, band_top(band))) {
                return band_top(band);
            }
        }
    }
}

// Every position's nearest medoid so far, given the one drawn as `number`
// at `medoid`. Each earlier medoid's positions are looked at from its
// farthest band down, and the look stops at the first band whose top
// `may_come_nearer` rules out: the bands below it are ruled out with it.
template <bool kNarrow, class Code>
void come_nearer(const CodedPoints<Code>& points, const Appearances& a, const Point& medoid,
                 Held<kNarrow>& held, Weights<kNarrow>& weights) {
    const std::size_t number = held.medoids.size();
    if (number == 0) {
        // Every position is the first medoid's; the weights start afresh.
        sum_by_blocks(weights, a.codes.size(), [&](std::size_t i) {
            const Point& p = points.positions[a.codes[i]];
            const Distance<kNarrow> d = distance_between<kNarrow>(p.x, p.y, medoid);
            weights.distances[i] = d;
            take(held, {p.x, p.y, static_cast<std::uint32_t>(i), a.counts[i], d});
            return times(as_wide(d), a.counts[i]);
        });
        hold(held, medoid);
        return;
    }
    Holding<kNarrow>* const at = held.storage.data;
    Holding<kNarrow>* const taken_at = at + held.room;
    std::size_t taken = 0;
    for (std::size_t c = 0; c < number; ++c) {
        const Distance<kNarrow> apart =
            distance_between<kNarrow>(held.medoids[c].x, held.medoids[c].y, medoid);
        // Most medoids are ruled out whole, by their farthest band alone.
        if (!may_come_nearer<kNarrow>(apart, held.tops[c])) {
            continue;
        }
        // The first band looked at is found from the farthest down. Each
        // holding looked at is then written both where it stays and where
        // it is taken, and only one of the two places moves on: whether a
        // position comes nearer follows no pattern, so that a branch on it
        // would be guessed wrong half the time. Those that stay close up
        // in their order.
        const std::size_t begin = held.begins[c];
        const std::size_t end = held.ends[c];
        std::size_t looked = end;
        const Distance<kNarrow> last_out = last_ruled_out<kNarrow>(apart);
        while (looked > begin && less_than<kNarrow>(last_out, at[looked - 1].distance)) {
            --looked;
        }
        std::size_t stays = looked;
        for (std::size_t i = looked; i < end; ++i) {
            const Holding<kNarrow> h = at[i];
            const bool nearer =
                less_than<kNarrow>(distance_between<kNarrow>(h.x, h.y, medoid), h.distance);
            at[stays] = h;
            stays += nearer ? 0U : 1U;
            taken_at[taken] = h;
            taken += nearer ? 1U : 0U;
        }
        held.ends[c] = stays;
        held.tops[c] = stays == begin ? Distance<kNarrow>{} : top_above(at[stays - 1].distance);
    }
    // Those taken, still with their old distance, fall in one sweep with
    // no branch left to guess; the new distance is computed again there.
    // A medoid's falls are taken off the total once.
    Wide fallen;
    for (std::size_t i = 0; i < taken; ++i) {
        Holding<kNarrow>& h = taken_at[i];
        const Distance<kNarrow> d = distance_between<kNarrow>(h.x, h.y, medoid);
        fall(weights, h.index, times(difference(h.distance, d), h.count), fallen);
        weights.distances[h.index] = d;
        h.distance = d;
        ++held.starts[band_of(d) + 1];
    }
    held.taken = taken;
    weights.total = minus(weights.total, fallen);
    hold(held, medoid);
}

struct Start {
    std::vector<std::uint32_t> medoids;  // indices into the appearances, in drawn order
    Appearances appearances;
    std::vector<std::uint32_t> nearest;  // index -> its nearest medoid's number, when asked
};

// At most k draws; fewer when every position is a medoid (the weights are
// then all 0).
template <bool kNarrow, class Code>
void draw_medoids(const CodedPoints<Code>& points, std::int32_t k, RandValues& values,
                  bool with_nearest, Start& start) {
    const Appearances& a = start.appearances;
    Weights<kNarrow> weights = counted_weights<kNarrow>(a.counts);
    Held<kNarrow> held = held_for<kNarrow>(a.codes.size());
    while (start.medoids.size() < static_cast<std::size_t>(k) && !(weights.total == Wide{})) {
        const std::size_t chosen = first_past(weights, a.counts, draw_below(weights.total, values));
        start.medoids.push_back(static_cast<std::uint32_t>(chosen));
        come_nearer(points, a, points.positions[a.codes[chosen]], held, weights);
    }
    if (with_nearest) {
        start.nearest.resize(a.codes.size());
        for (std::size_t c = 0; c < held.begins.size(); ++c) {
            for (std::size_t i = held.begins[c]; i < held.ends[c]; ++i) {
                start.nearest[held.storage.data[i].index] = static_cast<std::uint32_t>(c);
            }
        }
    }
}

template <class Code>
Start draw_start(const CodedPoints<Code>& points, std::int32_t k, RandValues& values,
                 bool with_nearest) {
    if (k < 0 || (k == 0 && !points.codes.empty())) {
        throw std::invalid_argument("spread start: points need at least one cluster");
    }
    if (points.codes.size() >= kNone) {
        throw std::length_error("spread start: at most 4294967294 points");
    }
    Start start{{}, appearances_of(points), {}};
    if (start.appearances.narrow) {
        draw_medoids<true>(points, k, values, with_nearest, start);
    } else {
        draw_medoids<false>(points, k, values, with_nearest, start);
    }
    return start;
}

}  // namespace

template <PositionCodeType Code>
std::vector<Code> spread_medoids(const CodedPoints<Code>& points, std::int32_t k,
                                 RandValues& values) {
    const Start start = draw_start(points, k, values, false);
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
    const Start start = draw_start(points, k, values, true);
    const Appearances& a = start.appearances;
    std::vector<std::uint32_t> dealt_to;
    dealt_to.reserve(points.codes.size());
    for (const Code code : points.codes) {
        dealt_to.push_back(start.nearest[a.index_of[code]]);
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
