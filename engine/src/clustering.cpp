#include <stdexcept>

#include "coded_clusters.hpp"
#include "gridmedoids/engine.hpp"

namespace gridmedoids {

std::optional<Point> find_centroid(Cluster::const_iterator first, Cluster::const_iterator last) {
    if (first == last) {
        return std::nullopt;
    }
    const std::span<const Point> points(first, last);
    auto index = detail::position_index_for(points);
    const auto members = detail::codes_for(index, points);
    const std::size_t bounds[] = {0, members.size()};
    const detail::DistanceTable distances(index.positions);
    detail::CentroidScratch scratch(index.positions.size());
    const auto census = detail::census_of(members, bounds, scratch);
    const std::uint32_t entry =
        detail::centroid_entry(census.codes, census.counts, distances, scratch,
                               [&]() -> std::span<const detail::Code> { return members; });
    return index.positions[census.codes[entry]];
}

void refine_clusters(ClusterSet& working) {
    Cluster points;
    detail::CodedClusters set;
    set.bounds.push_back(0);
    for (std::size_t number = 0; number < working.size(); ++number) {
        if (!working[number].empty()) {
            points.insert(points.end(), working[number].begin(), working[number].end());
            set.bounds.push_back(points.size());
            set.numbers.push_back(number);
        }
    }
    auto index = detail::position_index_for(points);
    set.members = detail::codes_for(index, points);
    set.positions = std::move(index.positions);
    detail::refine(set);
    detail::decode_into(set, working);
}

ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k) {
    if (k < 0 || (k == 0 && first != last)) {
        throw std::invalid_argument("cluster_points: points need at least one cluster");
    }
    ClusterSet clusters(static_cast<std::size_t>(k));
    const std::span<const Point> points(first, last);
    auto working = detail::random_partition(points, k);
    detail::refine(working);
    detail::decode_into(working, clusters);
    return clusters;
}

}  // namespace gridmedoids
