// SPDX-License-Identifier: MIT
// Writes a report and its passes record, made the direct way, for the
// end-to-end tests of gridmedoids-map.
//
// usage: map-make-passes POINTS CLUSTERS SEED REPORT RECORD
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "direct_passes.hpp"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: map-make-passes POINTS CLUSTERS SEED REPORT RECORD\n";
        return 2;
    }
    const auto run = gridmedoids::testing::recorded_run(
        static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)),
        static_cast<std::int32_t>(std::atol(argv[2])),
        static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    std::ofstream(argv[4], std::ios::binary) << run.report;
    std::ofstream(argv[5], std::ios::binary) << run.record;
    return 0;
}
