// SPDX-License-Identifier: MIT
// The dialogue's parts on their own: reading a count, the words of its
// messages, drawing the grid's points and writing the report. The dialogue
// is made of them; its tests, the fuzz target and the floor benchmark take
// them one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::console {

enum class CountError { none, not_an_integer, out_of_range, end_of_input };

struct CountReply {
    std::int32_t value = 0;
    CountError error = CountError::none;
    std::string read;  // with an error: the text found where the count should start
};

// Skips whitespace, then reads optionally signed decimal digits as a 32-bit
// count. What follows the digits stays in the input. A reply that is not a
// count is read on up to the next whitespace, as far as its first
// kReadExcerpt bytes.
CountReply read_count(std::istream& in);

inline constexpr std::size_t kReadExcerpt = 20;

// "1 point", "2 points", "-1 point": the count with its noun in agreement.
std::string count_of(std::int64_t count, std::string_view noun);

// The same written at `at`, which has room for 21 bytes more than the noun;
// returns the end. Allocates nothing.
char* put_count(char* at, std::int64_t count, std::string_view noun);

// Told how many units of a step's work are done.
using Progressed = std::function<void(std::uint64_t done)>;

// The grid's points as codes, drawn in order: x by the next value modulo 20,
// then y by the next modulo 5. The codes are allocated before any draw.
CodedPoints<std::uint8_t> draw_grid_points(std::int32_t count, RandValues& values,
                                           const Progressed& progressed = {});

// One line per member, "<cluster> : <x> <y>", clusters in increasing number
// and members in order, written in large blocks and flushed once;
// `progressed` is told the lines written after each block.
template <PositionCodeType Code>
void write_report(std::ostream& out, const CodedClusters<Code>& clusters,
                  const Progressed& progressed = {});

extern template void write_report(std::ostream&, const CodedClusters<std::uint8_t>&,
                                  const Progressed&);
extern template void write_report(std::ostream&, const CodedClusters<std::uint32_t>&,
                                  const Progressed&);

}  // namespace gridmedoids::console
