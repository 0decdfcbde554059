// The console dialogue: two counts in, the points drawn and clustered, one
// report line per point out. It runs over any streams, so every byte of it
// can be checked in-process; `main` only hands it the standard streams and a
// seed from the clock.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::console {

enum class CountError { none, not_an_integer, out_of_range, end_of_input };

struct CountReply {
    std::int32_t value = 0;
    CountError error = CountError::none;
};

// Skips whitespace, then reads optionally signed decimal digits as a 32-bit
// count. What follows the digits stays in the input.
CountReply read_count(std::istream& in);

// Appends the report line of a point in a cluster: "<cluster> : <x> <y>" and
// a line end, each number in plain decimal.
void append_report_line(std::string& report, std::size_t cluster, const Point& p);

// One line per member, "<cluster> : <x> <y>", clusters in increasing number
// and members front to back; flushed once, after the last line.
void write_report(std::ostream& out, const ClusterSet& clusters);

// The whole run. Returns the exit status: 0, or 1 after one line on `err`
// when a reply cannot be used or memory runs out.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, unsigned seed);

}  // namespace gridmedoids::console
