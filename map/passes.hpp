// SPDX-License-Identifier: MIT
// The method's passes as gridmedoids-run records them (JSON Lines: the deal,
// then each pass's centres, moves, sizes and objective), and what each pass
// did to a report's positions: every position goes to the pass's nearest
// centre, the lowest cluster number on ties.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "report.hpp"
#include "summary.hpp"

namespace gridmedoids::map {

struct Centre {
    std::int32_t cluster = 0;
    Point position;
};

using ClusterSizes = std::vector<std::pair<std::int32_t, std::uint64_t>>;  // ascending cluster

// Pass 0 is the deal: sizes only. Every later pass has the centres of the
// clusters that held points at its start, ascending, and what followed.
struct Pass {
    std::vector<Centre> centres;
    std::uint64_t moved = 0;
    ClusterSizes sizes;
    double total_distance = 0;
};

struct PassRecord {
    std::uint64_t seed = 0;
    std::uint64_t points = 0;
    std::int64_t clusters = 0;  // k, as asked for
    std::vector<Pass> passes;   // passes[p] is pass p
};

// A line of the record that is not what the record holds; `line` counts
// from 1.
class PassesFault : public std::runtime_error {
public:
    PassesFault(std::uint64_t line, const std::string& what)
        : std::runtime_error(what), line_(line) {}
    [[nodiscard]] std::uint64_t line() const { return line_; }

private:
    std::uint64_t line_;
};

// Reads a whole record, in one pass over lines of any length. Checks that
// it is a record: the deal first, the passes numbered on, each pass's
// centres those of the clusters holding points at its start, sizes that add
// up to the points, a last pass that moves nothing. Throws PassesFault,
// std::system_error when the input cannot be read, std::bad_alloc.
PassRecord read_passes(const ReadSome& read_some);
PassRecord read_passes(std::string_view text);

// What each pass did to the report's positions (summary.positions, in its
// order): the cluster each went to. Entry 0, the deal, is empty.
struct PassViews {
    std::vector<std::vector<std::int32_t>> clusters;  // [pass][position]
    std::vector<std::vector<char>> centres;           // [pass][position]: a centre stands there
};

// Each pass's clusters at the report's positions, after checking that the
// record is the report's: the same points, every centre at one of its
// positions, each pass's sizes those its centres give, and the last pass's
// clusters the report's at every position. Throws std::invalid_argument
// saying where they first disagree. Costs, per pass, its centres plus the
// positions times the distinct positions of its centres.
PassViews views_of(const PassRecord& record, const Summary& summary);

}  // namespace gridmedoids::map
