// SPDX-License-Identifier: MIT
// The console dialogue: two counts in, the points drawn and clustered, one
// report line per point out. It runs over any streams, so every byte of it
// can be checked in-process; `main` only hands it the standard streams, a
// seed from the clock and whether the streams are terminals.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "gridmedoids/engine.hpp"
#include "status_line.hpp"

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
void write_report(std::ostream& out, const CodedClusters<std::uint8_t>& clusters,
                  const Progressed& progressed = {});

// What the process knows of its streams.
struct RunOptions {
    bool out_is_terminal = false;  // the report is not then told in the status line
    bool err_is_terminal = false;  // a status line there on long runs
    Clock clock = std::chrono::steady_clock::now;
    Width err_width = {};  // the terminal's columns, asked at every rewrite
};

// The whole run, with the generator seeded by `seed`. Returns the exit
// status: 0, or 1 after one line on `err` when a reply cannot be used,
// memory runs out, the input cannot be read or the output cannot be
// written. A read error is one that `in`'s buffer throws (as
// DescriptorReader does) or `in`'s badbit: it is never taken for the end
// of the input.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, unsigned seed,
                 const RunOptions& options = {});

// The same with the generator's values given: every draw of the run takes
// the next of `values`.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, RandValues values,
                 const RunOptions& options = {});

}  // namespace gridmedoids::console
