// SPDX-License-Identifier: MIT
// The command gridmedoids-run: the dialogue's clustering driven by options,
// on drawn points or a person's own, with the passes on record. `main`
// hands it the arguments, the streams and the clock's seed, so that every
// byte can be checked in-process.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "named_input.hpp"
#include "status_line.hpp"

namespace gridmedoids::run {

using common::ReadSome;

struct Surroundings {
    ReadSome standard_input;  // the points for "--input -"
    int in_descriptor = -1;   // standard input and output, which no output file may be
    int out_descriptor = -1;
    unsigned clock_seed = 0;       // the seed when none is given: time() as the dialogue takes it
    bool out_is_terminal = false;  // the report is not then told in the status line
    bool err_is_terminal = false;  // a status line there on long runs
    common::Clock clock = std::chrono::steady_clock::now;
    common::Width err_width = {};  // the terminal's columns, asked at every rewrite
    int err_descriptor = -1;       // where a signal that ends the run erases the status line
};

// The whole run; returns the exit status: 0, 1 when the input cannot be
// read or used, memory runs out or an output cannot be written, 2 for a
// usage error. Writes nothing to `out` unless the whole report is ready.
int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                const Surroundings& surroundings);

}  // namespace gridmedoids::run
