// The engine's entries: each codes its points, runs the one pipeline
// (partition, then refinement) and writes the result in the form it returns.
#include <cstdint>
#include <stdexcept>

#include "centroid.hpp"
#include "gridmedoids/engine.hpp"
#include "partition.hpp"
#include "positions.hpp"
#include "refinement.hpp"

namespace gridmedoids {
namespace {

// The distinct positions of `points` and each point's code, in the
// narrowest code that holds them.
template <class Consume>
auto with_coded(std::span<const Point> points, Consume&& consume) {
    auto index = detail::position_index_for(points);
    std::vector<detail::PositionCode> codes;
    codes.reserve(points.size());
    for (const Point& p : points) {
        codes.push_back(detail::code_for(index, p));
    }
    if (index.positions.size() <= 256) {
        return consume(CodedPoints<std::uint8_t>{
            std::move(index.positions), std::vector<std::uint8_t>(codes.begin(), codes.end())});
    }
    return consume(CodedPoints<std::uint32_t>{std::move(index.positions), std::move(codes)});
}

template <class Code>
void decode_into(const CodedClusters<Code>& coded, ClusterSet& out) {
    for (std::size_t i = 0; i < coded.numbers.size(); ++i) {
        Cluster& cluster = out[static_cast<std::size_t>(coded.numbers[i])];
        cluster.clear();
        cluster.reserve(coded.bounds[i + 1] - coded.bounds[i]);
        for (std::size_t m = coded.bounds[i]; m < coded.bounds[i + 1]; ++m) {
            cluster.push_back(coded.positions[coded.members[m]]);
        }
    }
}

}  // namespace

std::optional<Point> find_centroid(Cluster::const_iterator first, Cluster::const_iterator last) {
    if (first == last) {
        return std::nullopt;
    }
    const std::span<const Point> points(first, last);
    auto index = detail::position_index_for(points);
    std::vector<detail::PositionCode> members;
    members.reserve(points.size());
    for (const Point& p : points) {
        members.push_back(detail::code_for(index, p));
    }
    const detail::DistanceTable distances(index.positions);
    detail::CentroidScratch scratch(index.positions.size());
    detail::take_census(
        members.begin(), members.end(), [](detail::PositionCode code) { return code; }, scratch);
    const auto codes = scratch.codes;
    const auto counts = scratch.counts;
    return index.positions[detail::centroid_of(
        std::span<const detail::PositionCode>(codes), std::span<const std::size_t>(counts),
        distances, scratch, [&] { return std::span<const detail::PositionCode>(members); })];
}

template <class Code>
CodedClusters<Code> cluster_codes(CodedPoints<Code> points, std::int32_t k, RandValues& values) {
    if (k < 0 || (k == 0 && !points.codes.empty())) {
        throw std::invalid_argument("cluster_codes: points need at least one cluster");
    }
    if (points.codes.size() >= detail::kNone) {
        throw std::length_error("cluster_codes: at most 4294967294 points");
    }
    for (const Code code : points.codes) {
        if (code >= points.positions.size()) {
            throw std::invalid_argument("cluster_codes: a code without a position");
        }
    }
    auto dealt = detail::random_partition(std::move(points.codes), k, values);
    return detail::refine(std::move(dealt), std::move(points.positions));
}

template CodedClusters<std::uint8_t> cluster_codes(CodedPoints<std::uint8_t>, std::int32_t,
                                                   RandValues&);
template CodedClusters<std::uint32_t> cluster_codes(CodedPoints<std::uint32_t>, std::int32_t,
                                                    RandValues&);

void refine_clusters(ClusterSet& working) {
    if (working.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw std::length_error("refine_clusters: at most 2147483647 clusters");
    }
    Cluster points;
    std::vector<std::uint32_t> numbers;
    for (std::size_t number = 0; number < working.size(); ++number) {
        points.insert(points.end(), working[number].begin(), working[number].end());
        numbers.insert(numbers.end(), working[number].size(), static_cast<std::uint32_t>(number));
        working[number].clear();
    }
    with_coded(points, [&](auto coded) {
        auto dealt = detail::deal(std::move(coded.codes), std::move(numbers),
                                  static_cast<std::uint32_t>(working.size()));
        decode_into(detail::refine(std::move(dealt), std::move(coded.positions)), working);
        return 0;
    });
}

ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k) {
    if (k < 0 || (k == 0 && first != last)) {
        throw std::invalid_argument("cluster_points: points need at least one cluster");
    }
    ClusterSet clusters(static_cast<std::size_t>(k));
    RandValues values = rand_itself();
    with_coded(std::span<const Point>(first, last), [&](auto coded) {
        decode_into(cluster_codes(std::move(coded), k, values), clusters);
        return 0;
    });
    return clusters;
}

}  // namespace gridmedoids
