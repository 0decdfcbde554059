// SPDX-License-Identifier: MIT
// The method's passes on record, in both directions: JSON Lines, one object
// a line, for scripts and for gridmedoids-map. First the deal, then every
// pass. The names are fixed; only numbers are written, and the one word
// "spread" for a spread start. The record is the engine's ClusteringRecord
// under the run's header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/decimal.hpp"
#include "gridmedoids/formats/fault.hpp"
#include "gridmedoids/formats/lines.hpp"

namespace gridmedoids::formats {

// How the points got their first clusters: dealt at random, or each given
// to the nearest of the spread start's medoids.
enum class RecordedStart { deal, spread };

// What the deal's line says beside the record's sizes.
struct RunHeader {
    std::uint32_t seed = 0;
    std::uint64_t points = 0;
    std::int32_t clusters = 0;  // k, as asked for
    // The most decimals of the points' values, from 0 to kMostDecimals: the
    // record's centres are whole numbers at 10^decimals, as the points are
    // clustered, and are written back with these decimals.
    int decimals = 0;
    RecordedStart start = RecordedStart::deal;
};

// A record as its file holds it: the centres at 10^run.decimals, the
// total distances in the file's own units (the engine's divided by
// 10^decimals).
struct PassesRecord {
    RunHeader run;
    ClusteringRecord record;
};

// {"pass": 0, "seed": S, "points": N, "clusters": K, "sizes": [[c, n], ...]}
// with , "start": "spread" before its brace after a spread start (a deal
// writes nothing there, as records always had it), and then for each pass P
// {"pass": P, "centres": [[c, x, y], ...], "moved": M, "sizes": [[c, n], ...],
//  "total_distance": D}, each line ended by a line end. With decimals, the
// first line has "decimals": d after "clusters", and every centre's x and y
// are written with d decimals ("1.50"). D is written in the fewest digits
// that read back as the same double, as the record holds it: in the file's
// units.
std::string passes_json_lines(const RunHeader& run, const ClusteringRecord& record);

// Reads a whole record, in one pass over lines of any length. Checks that
// it is a record: the deal first, the passes numbered on, each pass's
// centres those of the clusters holding points at its start, with no more
// decimals than the deal's line says, sizes that add up to the points, a
// last pass that moves nothing. Throws FormatFault, std::system_error when
// the input cannot be read, std::bad_alloc.
PassesRecord read_passes(const ReadSome& read_some);
PassesRecord read_passes(std::string_view text);

}  // namespace gridmedoids::formats
