// SPDX-License-Identifier: MIT
// The console dialogue: two counts in, the points drawn and clustered, one
// report line per point out. It runs over any streams, so every byte of it
// can be checked in-process; `main` only hands it the standard streams, a
// seed from the clock and whether the streams are terminals.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>

#include "gridmedoids/engine.hpp"
#include "status_line.hpp"

namespace gridmedoids::console {

// What the process knows of its streams.
struct RunOptions {
    bool out_is_terminal = false;  // the report is not then told in the status line
    bool err_is_terminal = false;  // a status line there on long runs
    common::Clock clock = std::chrono::steady_clock::now;
    common::Width err_width = {};  // the terminal's columns, asked at every rewrite
    int err_descriptor = -1;       // where a signal that ends the run erases the status line
};

// The whole run, with the generator seeded by `seed`. Returns the exit
// status: 0, or 1 after one line on `err` when a reply cannot be used,
// memory runs out, the input cannot be read or the output cannot be
// written. A read error is one that `in`'s buffer throws (as
// DescriptorReader does) or `in`'s badbit: it is never taken for the end
// of the input. Each prompt is flushed before its reply is read, and the
// first write that fails (`out`'s badbit) ends the run at once.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, unsigned seed,
                 const RunOptions& options = {});

// The same with the generator's values given: every draw of the run takes
// the next of `values`.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, RandValues values,
                 const RunOptions& options = {});

}  // namespace gridmedoids::console
