// SPDX-License-Identifier: MIT
// A report as plain formatting writes it, "<cluster> : <x> <y>" a line:
// what every test compares the programs' reports with, and feeds their
// readers.
#pragma once

#include <cstdint>
#include <string>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::testing {

inline std::string report_line(std::int32_t cluster, const Point& p) {
    return std::to_string(cluster) + " : " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

// The lines of clusters held by number, in the order `held` gives them
// (ascending for a map), members in order.
template <class Held>
std::string report_of(const Held& held) {
    std::string report;
    for (const auto& [number, members] : held) {
        for (const Point& p : members) {
            report += report_line(number, p);
        }
    }
    return report;
}

// The same of coded clusters, the engine's result.
template <class Coded>
std::string coded_report_of(const Coded& clusters) {
    std::string report;
    for (std::size_t i = 0; i < clusters.numbers.size(); ++i) {
        for (std::size_t m = clusters.bounds[i]; m < clusters.bounds[i + 1]; ++m) {
            report += report_line(clusters.numbers[i], clusters.positions[clusters.members[m]]);
        }
    }
    return report;
}

}  // namespace gridmedoids::testing
