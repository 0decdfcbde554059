// SPDX-License-Identifier: MIT
// The command gridmedoids-map: its options, and the run from a report to
// what it writes. `main` hands it the arguments, the streams and what it
// knows of the terminal, so that every byte can be checked in-process.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "named_input.hpp"
#include "status_line.hpp"

namespace gridmedoids::map {

using common::ReadSome;

struct Surroundings {
    ReadSome standard_input;  // the report when FILE is absent or "-"
    int in_descriptor = -1;   // standard input and output, which no output file may be
    int out_descriptor = -1;
    bool out_is_terminal = false;  // colour by default
    bool no_colour = false;        // NO_COLOR is set and not empty
    bool dumb_terminal = false;    // TERM is "dumb"
    bool err_is_terminal = false;  // a status line there while a long step lasts
    common::Clock clock = std::chrono::steady_clock::now;
    common::Width err_width = {};  // the terminal's columns, asked at every rewrite
    int err_descriptor = -1;       // where a signal that ends the run erases the status line
};

// The whole run; returns the exit status: 0, 1 when the report cannot be
// read or used or the output cannot be written, 2 for a usage error. Writes
// nothing to `out` unless the whole summary is ready.
int run_map(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
            const Surroundings& surroundings);

}  // namespace gridmedoids::map
