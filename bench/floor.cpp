// The least any run of n points in k clusters must do, with the program's own
// parts: the same 3n draws (x and y of each point as a one-byte position,
// then a cluster number per point), one stable scatter of the points into
// the clusters they drew, and the report written by the program's line
// writer. No refinement. The whole program is timed against this.
//
// usage: floor POINTS CLUSTERS
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include "dialogue.hpp"
#include "gridmedoids/engine.hpp"

int main(int argc, char** argv) {
    const std::int32_t n = argc == 3 ? std::atoi(argv[1]) : 0;
    const std::int32_t k = argc == 3 ? std::atoi(argv[2]) : 0;
    if (n < 1 || k < 1) {
        std::cerr << "usage: floor POINTS CLUSTERS (both at least 1)\n";
        return 2;
    }
    gridmedoids::RandValues values =
        gridmedoids::rand_after_srand(static_cast<unsigned>(std::time(nullptr)));
    auto points = gridmedoids::console::draw_grid_points(n, values);
    std::vector<std::uint32_t> drawn(points.codes.size());
    for (auto& number : drawn) {
        number = static_cast<std::uint32_t>(gridmedoids::next_below(values, k));
    }

    // A counting sort: the clusters that drew a point, and where each starts.
    std::vector<std::size_t> next(static_cast<std::size_t>(k), 0);
    for (const std::uint32_t number : drawn) {
        ++next[number];
    }
    gridmedoids::CodedClusters<std::uint8_t> clusters;
    clusters.bounds.push_back(0);
    for (std::size_t number = 0; number < next.size(); ++number) {
        const std::size_t size = next[number];
        next[number] = clusters.bounds.back();
        if (size > 0) {
            clusters.numbers.push_back(static_cast<std::int32_t>(number));
            clusters.bounds.push_back(clusters.bounds.back() + size);
        }
    }
    clusters.members.resize(points.codes.size());
    for (std::size_t i = 0; i < points.codes.size(); ++i) {
        clusters.members[next[drawn[i]]++] = points.codes[i];
    }
    clusters.positions = std::move(points.positions);

    gridmedoids::console::write_report(std::cout, clusters);
    return std::cout ? 0 : 1;
}
