// SPDX-License-Identifier: MIT
#include "direct_passes.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "direct_clustering.hpp"
#include "grid_points.hpp"

namespace gridmedoids::testing {
namespace {

std::string sizes_of(const std::vector<std::int32_t>& numbers, const ClusterSet& clusters) {
    std::string text = "[";
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        if (!clusters[c].empty()) {
            text += (text.size() > 1 ? ", [" : "[") + std::to_string(numbers[c]) + ", " +
                    std::to_string(clusters[c].size()) + "]";
        }
    }
    return text + "]";
}

}  // namespace

RecordedRun recorded_run(std::size_t points, std::int32_t clusters, unsigned seed) {
    std::srand(seed);
    const Cluster drawn = grid_points(points);
    std::map<std::int32_t, Cluster> dealt;
    for (const Point& p : drawn) {
        dealt[random_below(clusters)].push_back(p);
    }
    std::vector<std::int32_t> numbers;
    ClusterSet working;
    for (const auto& [number, members] : dealt) {
        numbers.push_back(number);
        working.push_back(members);
    }
    RecordedRun run;
    run.record = R"({"pass": 0, "seed": )" + std::to_string(seed) +
                 ", \"points\": " + std::to_string(points) +
                 ", \"clusters\": " + std::to_string(clusters) +
                 ", \"sizes\": " + sizes_of(numbers, working) + "}\n";
    for (int pass = 1;; ++pass) {
        std::vector<std::optional<Point>> centres;
        std::string centres_text = "[";
        for (std::size_t c = 0; c < working.size(); ++c) {
            centres.push_back(direct::find_centroid(working[c].begin(), working[c].end()));
            if (centres.back()) {
                centres_text += (centres_text.size() > 1 ? ", [" : "[") +
                                std::to_string(numbers[c]) + ", " +
                                std::to_string(centres.back()->x) + ", " +
                                std::to_string(centres.back()->y) + "]";
            }
        }
        ClusterSet fresh(working.size());
        std::uint64_t moved = 0;
        double total = 0;
        for (std::size_t d = 0; d < working.size(); ++d) {
            for (const Point& p : working[d]) {
                double best = std::numeric_limits<double>::infinity();
                std::size_t chosen = 0;
                for (std::size_t j = 0; j < working.size(); ++j) {
                    if (centres[j]) {
                        const double distance = distance_to(p, centres[j]->x, centres[j]->y);
                        if (distance < best) {
                            best = distance;
                            chosen = j;
                        }
                    }
                }
                moved += chosen != d ? 1 : 0;
                total += best;
                fresh[chosen].push_back(p);
            }
        }
        working = fresh;
        std::array<char, 64> figure{};
        std::snprintf(figure.data(), figure.size(), "%.17g", points == 0 ? 0.0 : total);
        run.record += "{\"pass\": " + std::to_string(pass) + ", \"centres\": " + centres_text +
                      "], \"moved\": " + std::to_string(moved) +
                      ", \"sizes\": " + sizes_of(numbers, working) +
                      ", \"total_distance\": " + figure.data() + "}\n";
        if (moved == 0) {
            break;
        }
    }
    for (std::size_t c = 0; c < working.size(); ++c) {
        for (const Point& p : working[c]) {
            run.report += std::to_string(numbers[c]) + " : " + std::to_string(p.x) + " " +
                          std::to_string(p.y) + "\n";
        }
    }
    return run;
}

}  // namespace gridmedoids::testing
