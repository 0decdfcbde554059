// SPDX-License-Identifier: MIT
// Working on the codes of distinct positions, as the engine does: the mark
// of a code not yet given, a position's key for hashing, the codes found by
// position, the distances between coded positions and the taking of a
// cluster's census.
// Inline where the engine's loops and a caller's take them by the million.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace gridmedoids {

// No code, cluster or index yet: the empty slot of a table of 32-bit numbers.
inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// One 64-bit key per position, distinct for distinct positions.
constexpr std::uint64_t position_key(const Point& p) {
    return (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32U) |
           static_cast<std::uint32_t>(p.y);
}

// The codes of distinct positions, found by position: open addressing over
// a table of 32-bit codes, a power of two of them, at most half of them
// held; a slot is told from another by the position its code has in the
// caller's table of positions. Two to four slots of four bytes a position,
// in one block that goes whole when the table is cleared or dropped, where
// a node-based map takes several times as much, in pieces that stay in the
// process's heap.
class CodesByPosition {
public:
    // The slot of `p`: the code of the position equal to `p` among the
    // codes held, else an empty slot (kNone), into which the caller writes
    // p's code, its index in `positions`, before the next call. Room is
    // made first. Throws std::bad_alloc when memory runs out or the table
    // would pass the address space.
    std::uint32_t& slot(const Point& p, std::span<const Point> positions) {
        if (held_ + 1 > slots_.size() / 2) {
            grow(positions);
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = home(p, mask);; at = (at + 1) & mask) {
            std::uint32_t& code = slots_[at];
            if (code == kNone) {
                ++held_;
                return code;
            }
            if (positions[code] == p) {
                return code;
            }
        }
    }

    // Holds no code, and no table.
    void clear() {
        slots_ = std::vector<std::uint32_t>();  // released: `= {}` keeps the capacity
        held_ = 0;
    }

private:
    // Where the search for `p` starts: its key mixed (the finaliser of
    // MurmurHash3), so that positions on lattices or in rows spread over
    // the table.
    static std::size_t home(const Point& p, std::size_t mask) {
        std::uint64_t key = position_key(p);
        key ^= key >> 33U;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33U;
        key *= 0xc4ceb9fe1a85ec53ULL;
        key ^= key >> 33U;
        return static_cast<std::size_t>(key) & mask;
    }

    void grow(std::span<const Point> positions) {
        constexpr std::size_t kFirstSlots = 64;
        // Past the longest vector there can be, memory has run out, not
        // the number of points.
        if (slots_.size() > slots_.max_size() / 2) {
            throw std::bad_alloc();
        }
        std::vector<std::uint32_t> old = std::exchange(
            slots_, std::vector<std::uint32_t>(std::max(kFirstSlots, 2 * slots_.size()), kNone));
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint32_t code : old) {
            if (code != kNone) {
                std::size_t at = home(positions[code], mask);
                while (slots_[at] != kNone) {
                    at = (at + 1) & mask;
                }
                slots_[at] = code;
            }
        }
    }

    std::vector<std::uint32_t> slots_;
    std::size_t held_ = 0;
};

// The distance between (ax, ay) and (bx, by), each coordinate converted
// from 32 bits, exactly `distance_to`'s. Differences of 32-bit values are
// exact in double, and so are their squares and sum while the sum stays
// below 2^53: the only rounding is then the square root, as with an integer
// sum of squares.
inline double distance_between(double ax, double ay, double bx, double by) {
    const double dx = ax - bx;
    const double dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

// Distances between coded positions, each exactly `distance_to`'s result,
// tabled once when there are at most `most_tabled` positions. The engine's
// own limit, kTabledPositions, holds the grid's 100 positions; past it, its
// medoid search takes the bounded way (engine/README.md), which reads few
// distances. A caller that reads each distance many times may table more.
struct DistanceTable {
    static constexpr std::size_t kTabledPositions = 256;

    explicit DistanceTable(std::span<const Point> positions,
                           std::size_t most_tabled = kTabledPositions);

    double operator()(std::uint32_t from, std::uint32_t to) const {
        if (!table.empty()) {
            return table[from * positions.size() + to];
        }
        const Point& a = positions[from];
        const Point& b = positions[to];
        return distance_between(static_cast<double>(a.x), static_cast<double>(a.y),
                                static_cast<double>(b.x), static_cast<double>(b.y));
    }

    std::span<const Point> positions;
    std::vector<double> table;
};

// Takes into `census` the census of the members [first, last); `code_of`
// reads a member's code, an index into `slot`. `slot`, a table by position
// all kNone, holds each code's index in `census.codes` while it is taken
// and is left all kNone, so that one table serves cluster after cluster.
template <class Iterator, class CodeOf, PositionCodeType Code>
void take_census(Iterator first, Iterator last, CodeOf code_of, std::span<std::uint32_t> slot,
                 Census<Code>& census) {
    census.codes.clear();
    census.counts.clear();
    for (; first != last; ++first) {
        const Code code = code_of(*first);
        std::uint32_t& index = slot[code];
        if (index == kNone) {
            index = static_cast<std::uint32_t>(census.codes.size());
            census.codes.push_back(code);
            census.counts.push_back(0);
        }
        ++census.counts[index];
    }
    for (const Code code : census.codes) {
        slot[code] = kNone;
    }
}

}  // namespace gridmedoids
