// SPDX-License-Identifier: MIT
#include "pass_views.hpp"

#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/formats/decimal.hpp"
#include "pass_figures.hpp"

namespace gridmedoids::map {
namespace {

std::string points(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " point" : " points");
}

std::string where(Point p, int decimals) {
    return "(" + formats::scaled_text(p.x, decimals) + ", " + formats::scaled_text(p.y, decimals) +
           ")";
}

}  // namespace

PassViews views_of(const PassesRecord& passes, const Summary& summary) {
    const ClusteringRecord& record = passes.record;
    if (passes.run.points != summary.points) {
        throw std::invalid_argument("the record has " + points(passes.run.points) +
                                    ", the report " + std::to_string(summary.points));
    }
    // Centres and positions are compared as whole numbers at the same scale.
    if (passes.run.decimals != summary.decimals) {
        throw std::invalid_argument("the record's values have " +
                                    std::to_string(passes.run.decimals) +
                                    " decimals, the report's " + std::to_string(summary.decimals));
    }
    // The report's clusters are the last pass's, size for size.
    std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> last_sizes;  // record, report
    for (const ClusterSize& size : record.passes.back().sizes) {
        last_sizes[size.cluster].first = size.points;
    }
    for (const ClusterFigures& cluster : summary.clusters) {
        last_sizes[cluster.number].second = cluster.points;
    }
    for (const auto& [cluster, sizes] : last_sizes) {
        if (sizes.first != sizes.second) {
            throw std::invalid_argument("the last pass leaves cluster " + std::to_string(cluster) +
                                        " with " + points(sizes.first) + ", the report with " +
                                        std::to_string(sizes.second));
        }
    }
    const std::vector<PositionTally>& positions = summary.positions;
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        index.emplace(position_key(positions[i].position), i);
    }

    PassViews views;
    views.clusters.emplace_back();
    views.centres.emplace_back();
    for (std::size_t p = 1; p <= record.passes.size(); ++p) {
        const PassRecord& pass = record.passes[p - 1];
        const std::string name = "pass " + std::to_string(p);
        // Of the centres at one position only the lowest cluster can win.
        std::vector<char> centre_at(positions.size(), 0);
        std::vector<ClusterCentre> distinct;
        for (const ClusterCentre& centre : pass.centres) {
            const auto at = index.find(position_key(centre.position));
            if (at == index.end()) {
                throw std::invalid_argument(
                    name + " has cluster " + std::to_string(centre.cluster) + "'s centre at " +
                    where(centre.position, summary.decimals) + ", where the report has no point");
            }
            if (centre_at[at->second] == 0) {
                centre_at[at->second] = 1;
                distinct.push_back(centre);
            }
        }
        std::vector<std::int32_t> clusters(positions.size());
        std::unordered_map<std::int32_t, std::uint64_t> sizes;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Point here = positions[i].position;
            double best = std::numeric_limits<double>::infinity();
            std::int32_t chosen = 0;
            for (const ClusterCentre& centre : distinct) {
                const double d = distance_to(here, centre.position.x, centre.position.y);
                if (d < best || (d == best && centre.cluster < chosen)) {
                    best = d;
                    chosen = centre.cluster;
                }
            }
            clusters[i] = chosen;
            sizes[chosen] += positions[i].points;
        }
        for (const auto& [cluster, size] : pass.sizes) {
            const auto found = sizes.find(cluster);
            const std::uint64_t given = found == sizes.end() ? 0 : found->second;
            if (given != size) {
                throw std::invalid_argument(name + "'s centres give cluster " +
                                            std::to_string(cluster) + " " + points(given) +
                                            " of the report, the record " + std::to_string(size));
            }
        }
        if (sizes.size() != pass.sizes.size()) {
            throw std::invalid_argument(name + "'s centres give the report's points to " +
                                        std::to_string(sizes.size()) + " clusters, the record to " +
                                        std::to_string(pass.sizes.size()));
        }
        views.clusters.push_back(std::move(clusters));
        views.centres.push_back(std::move(centre_at));
    }
    const std::vector<std::int32_t>& last = views.clusters.back();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& held = positions[i].clusters;
        if (held.size() != 1 || held.front().first != last[i]) {
            std::string numbers;
            for (const auto& [number, count] : held) {
                numbers += (numbers.empty() ? " " : ", ") + std::to_string(number);
            }
            throw std::invalid_argument("the last pass puts the points at " +
                                        where(positions[i].position, summary.decimals) +
                                        " in cluster " + std::to_string(last[i]) +
                                        ", the report in cluster" + (held.size() == 1 ? "" : "s") +
                                        numbers);
        }
    }
    check_pass_figures(passes, views, summary);
    return views;
}

}  // namespace gridmedoids::map
