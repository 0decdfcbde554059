// SPDX-License-Identifier: MIT
// The command gridmedoids-run: the dialogue's clustering driven by options,
// on drawn points or a person's own, with the passes on record. `main`
// hands it the arguments, the streams and the clock's seed, so that every
// byte can be checked in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "named_input.hpp"

namespace gridmedoids::run {

using common::ReadSome;

struct Surroundings {
    ReadSome standard_input;  // the points for "--input -"
    unsigned clock_seed = 0;  // the seed when none is given: time() as the dialogue takes it
};

// The whole run; returns the exit status: 0, 1 when the input cannot be
// read or used, memory runs out or an output cannot be written, 2 for a
// usage error. Writes nothing to `out` unless the whole report is ready.
int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                const Surroundings& surroundings);

}  // namespace gridmedoids::run
