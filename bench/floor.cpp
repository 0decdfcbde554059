// The least any run of n points in k clusters must do: the same 3n draws
// (x, y, then a cluster number per point) and n report lines written through
// one buffer. The whole program is timed against this.
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "gridmedoids/engine.hpp"

namespace {

void append_decimal(std::string& text, std::int32_t value) {
    char digits[12];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: floor POINTS CLUSTERS\n";
        return 2;
    }
    const std::int32_t n = std::atoi(argv[1]);
    const std::int32_t k = std::atoi(argv[2]);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    std::vector<gridmedoids::Point> points;
    points.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t x = gridmedoids::random_below(20);
        points.push_back({x, gridmedoids::random_below(5)});
    }
    std::string chunk;
    for (const auto& p : points) {
        append_decimal(chunk, gridmedoids::random_below(k));
        chunk += " : ";
        append_decimal(chunk, p.x);
        chunk += ' ';
        append_decimal(chunk, p.y);
        chunk += '\n';
        if (chunk.size() >= (1U << 16U)) {
            std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::cout.flush();
    return std::cout ? 0 : 1;
}
