// SPDX-License-Identifier: MIT
// gridmedoids-run called in-process as its tests call it: the arguments,
// standard input from a string in pieces, and all that the run gives back;
// and the bytes of a file it wrote.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"

namespace gridmedoids::testing {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Pieces as large as the reader asks for.
inline constexpr std::size_t kWholeReads = std::numeric_limits<std::size_t>::max();

// `run::run_command` with `arguments`, the clock read as `clock_seed`, and
// standard input handing out `input` in pieces of random sizes from 1 to
// `most_piece` bytes: what is read must not depend on how the bytes come.
inline Outcome run_on(const std::vector<std::string>& arguments, const std::string& input,
                      unsigned clock_seed, std::size_t most_piece) {
    std::ostringstream out;
    std::ostringstream err;
    run::Surroundings surroundings;
    surroundings.clock_seed = clock_seed;
    surroundings.standard_input = [input, most_piece, at = std::size_t{0},
                                   pieces = std::mt19937(static_cast<unsigned>(input.size()))](
                                      std::span<char> room) mutable {
        const std::size_t most = std::uniform_int_distribution<std::size_t>(1, most_piece)(pieces);
        const std::size_t size = std::min({room.size(), input.size() - at, most});
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
        at += size;
        return size;
    };
    const int status = run::run_command(arguments, out, err, surroundings);
    return {status, out.str(), err.str()};
}

// The bytes of the file at `path`; none when there is no such file.
inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace gridmedoids::testing
