// The least any run of n points in k clusters must do: the same 3n draws
// (x, y, then a cluster number per point) and n report lines written through
// one buffer, formatted as the program formats them. The whole program is
// timed against this.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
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
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    std::vector<gridmedoids::Point> points;
    points.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t x = gridmedoids::random_below(20);
        points.push_back({x, gridmedoids::random_below(5)});
    }
    std::string chunk;
    for (const auto& p : points) {
        const auto cluster = static_cast<std::size_t>(gridmedoids::random_below(k));
        gridmedoids::console::append_report_line(chunk, cluster, p);
        if (chunk.size() >= (1U << 16U)) {
            std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::cout.flush();
    return std::cout ? 0 : 1;
}
