// SPDX-License-Identifier: MIT
// The command gridmedoids-map: its options, and the run from a report to
// what it writes. `main` hands it the arguments, the streams and what it
// knows of the terminal, so that every byte can be checked in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "named_input.hpp"

namespace gridmedoids::map {

using common::ReadSome;

struct Surroundings {
    ReadSome standard_input;       // the report when FILE is absent or "-"
    bool out_is_terminal = false;  // colour by default
    bool no_colour = false;        // NO_COLOR is set and not empty
    bool dumb_terminal = false;    // TERM is "dumb"
};

// The whole run; returns the exit status: 0, 1 when the report cannot be
// read or used or the output cannot be written, 2 for a usage error. Writes
// nothing to `out` unless the whole summary is ready.
int run_map(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
            const Surroundings& surroundings);

}  // namespace gridmedoids::map
