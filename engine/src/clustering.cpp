// SPDX-License-Identifier: MIT
// The engine's entries: each codes its points, runs the one pipeline
// (partition, then refinement) and writes the result in the form it returns.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/huge_pages.hpp"
#include "medoid.hpp"
#include "partition.hpp"
#include "positions.hpp"
#include "progress.hpp"
#include "refinement.hpp"

namespace gridmedoids {
namespace {

// The distinct positions of `points`, and each point's code.
CodedPoints<std::uint32_t> coded(std::span<const Point> points) {
    // Positions are numbered as the walk meets them, so a repeated point gets its earlier code
    // again: points A, B, A give codes 0, 1, 0 and positions A, B.
    auto index = detail::position_index_for(points);
    std::vector<std::uint32_t> codes;
    codes.reserve(points.size());
    for (const Point& p : points) {
        codes.push_back(detail::code_for(index, p));
    }
    // The positions are complete only after the last point has been coded, so they are taken out
    // of the index here and not before the loop.
    return {std::move(index.positions), std::move(codes)};
}

// `consume` of the points coded in the narrowest code that holds them.
template <class Consume>
void with_coded(std::span<const Point> points, Consume&& consume) {
    // Just one of the two calls below runs, so `consume` may move from what it captures, but it
    // has to accept both code types.
    auto wide = coded(points);
    if (wide.positions.size() <= kMostByteCoded) {
        // The copy narrows each code to a byte and loses nothing, since every code is less than
        // the number of positions: 100 positions give codes 0 to 99.
        consume(CodedPoints<std::uint8_t>{std::move(wide.positions),
                                          {wide.codes.begin(), wide.codes.end()}});
    } else {
        consume(std::move(wide));
    }
}

// Writes only the clusters listed in `result.numbers`. The others keep what they hold, so both
// callers pass a set whose clusters are empty, and `out` must reach the highest number listed.
template <class Code>
void decode_into(const CodedClusters<Code>& result, ClusterSet& out) {
    for (std::size_t i = 0; i < result.numbers.size(); ++i) {
        Cluster& cluster = out[static_cast<std::size_t>(result.numbers[i])];
        cluster.clear();
        cluster.reserve(result.bounds[i + 1] - result.bounds[i]);
        // Neighbouring bounds delimit a cluster: with bounds 0, 3, 5 the first listed cluster
        // takes members 0 to 2 and the second takes 3 and 4.
        for (std::size_t m = result.bounds[i]; m < result.bounds[i + 1]; ++m) {
            cluster.push_back(result.positions[result.members[m]]);
        }
    }
}

}  // namespace

// The program's name for the medoid of a range: `find_medoid` on its codes.
std::optional<Point> find_centroid(Cluster::const_iterator first, Cluster::const_iterator last) {
    if (first == last) {
        return std::nullopt;
    }
    const auto points = coded(std::span<const Point>(first, last));
    // The range is not empty here, so the optional holds a code and can be dereferenced. That code
    // indexes the same positions the members were coded against.
    return points.positions[*find_medoid(std::span<const Point>(points.positions),
                                         std::span<const std::uint32_t>(points.codes))];
}

template <PositionCodeType Code>
Census<Code> census_of(std::span<const Point> positions, std::span<const Code> members) {
    const auto without_position = [&](Code code) { return code >= positions.size(); };
    Census<Code> census;
    if constexpr (sizeof(Code) == 1) {
        // Byte codes index nothing while counted: the distinct ones are
        // checked after, not every member.
        detail::take_census_of_bytes(members, census);
        // However many members there are, at most 256 distinct byte codes are left to check.
        if (std::any_of(census.codes.begin(), census.codes.end(), without_position)) {
            throw std::invalid_argument("census_of: a code without a position");
        }
    } else {
        // Wider codes are checked member by member before counting, because `slot` below has just
        // one entry per position and a code beyond it would index past its end.
        if (std::any_of(members.begin(), members.end(), without_position)) {
            throw std::invalid_argument("census_of: a code without a position");
        }
        std::vector<std::uint32_t> slot(positions.size(), kNone);
        take_census(
            members.begin(), members.end(), [](Code code) { return code; }, std::span(slot),
            census);
    }
    return census;
}

template <PositionCodeType Code>
std::optional<Code> find_medoid(std::span<const Point> positions, std::span<const Code> members,
                                const Census<Code>& census) {
    const auto bad = [] { throw std::invalid_argument("find_medoid: not the members' census"); };
    // The counts have to add up to the number of members: counts 2 and 3 go with five members and
    // no other number.
    if (census.codes.size() != census.counts.size() ||
        std::accumulate(census.counts.begin(), census.counts.end(), std::size_t{0}) !=
            members.size()) {
        bad();
    }
    // Tested after the census, so that no members together with a census that counts some is
    // refused instead of giving no medoid.
    if (members.empty()) {
        return std::nullopt;
    }
    // The search takes one code type for both instantiations, so byte codes are widened here. Each
    // is checked on the way, since it will pick out a position.
    std::vector<detail::PositionCode> codes;
    codes.reserve(census.codes.size());
    for (const Code code : census.codes) {
        if (code >= positions.size()) {
            bad();
        }
        codes.push_back(code);
    }
    const DistanceTable distances(positions);
    detail::MedoidScratch scratch(positions.size());
    // The members are handed over as a callable, to be fetched on demand. The result goes back to
    // the caller's narrower code type.
    return static_cast<Code>(detail::medoid_of(std::span<const detail::PositionCode>(codes),
                                               std::span<const std::size_t>(census.counts),
                                               distances, scratch, [&] { return members; }));
}

template <PositionCodeType Code>
std::optional<Code> find_medoid(std::span<const Point> positions, std::span<const Code> members) {
    // A code without a position is thrown out by `census_of`, before the overload with a census
    // starts.
    return find_medoid(positions, members, census_of(positions, members));
}

// The templates are defined in this source file, so other translation units can link only against
// the code types instantiated here. A new code type needs its own lines.
template std::optional<std::uint8_t> find_medoid(std::span<const Point>,
                                                 std::span<const std::uint8_t>);
template std::optional<std::uint32_t> find_medoid(std::span<const Point>,
                                                  std::span<const std::uint32_t>);
template Census<std::uint8_t> census_of(std::span<const Point>, std::span<const std::uint8_t>);
template Census<std::uint32_t> census_of(std::span<const Point>, std::span<const std::uint32_t>);
template std::optional<std::uint8_t> find_medoid(std::span<const Point>,
                                                 std::span<const std::uint8_t>,
                                                 const Census<std::uint8_t>&);
template std::optional<std::uint32_t> find_medoid(std::span<const Point>,
                                                  std::span<const std::uint32_t>,
                                                  const Census<std::uint32_t>&);

template <PositionCodeType Code>
CodedClusters<Code> cluster_codes(CodedPoints<Code> points, std::int32_t k, RandValues& values,
                                  const ProgressObserver& observer, ClusteringRecord* record) {
    // No clusters are accepted only together with no points. This and the checks below come before
    // any draw, so refused arguments leave `values` where it stood.
    if (k < 0 || (k == 0 && !points.codes.empty())) {
        throw std::invalid_argument("cluster_codes: points need at least one cluster");
    }
    // `kNone` serves as a mark for "none", so the number of points has to stay below it.
    if (points.codes.size() >= kNone) {
        throw std::length_error("cluster_codes: at most 4294967294 points");
    }
    // The largest code, found without a branch per point so that the
    // compiler can vectorise the walk.
    Code largest = 0;
    for (const Code code : points.codes) {
        largest = std::max(largest, code);
    }
    // With no points `largest` is still 0, which would fail against an empty list of positions,
    // hence the test for emptiness first.
    if (!points.codes.empty() && largest >= points.positions.size()) {
        throw std::invalid_argument("cluster_codes: a code without a position");
    }
    // The result's members are allocated first, so that too little memory
    // shows before any draw; their pages are touched when they are filled.
    std::vector<Code> arranged;
    arranged.reserve(points.codes.size());
    // The vector still has size 0 here: the advice covers reserved memory, and it has to come
    // before the first write to have its effect on those page faults.
    advise_huge_pages(arranged.data(), points.codes.size() * sizeof(Code));
    detail::ProgressThrottle throttle(observer);
    // Read now because the callback below moves the positions away.
    const std::size_t positions = points.positions.size();
    // The partition hands its result to the callback in a type of its own choosing, hence `auto`.
    // The callback gives away `points.positions` and `arranged`, so it can run only once.
    return detail::random_partition(
        std::move(points.codes), positions, k, values, throttle, [&](auto dealt) {
            // Cleared so that nothing from an earlier run mixes in. Arguments refused above leave
            // the caller's record as it was.
            if (record != nullptr) {
                *record = {};
            }
            return detail::refine(std::move(dealt), std::move(points.positions),
                                  std::move(arranged), throttle, record);
        });
}

template CodedClusters<std::uint8_t> cluster_codes(CodedPoints<std::uint8_t>, std::int32_t,
                                                   RandValues&, const ProgressObserver&,
                                                   ClusteringRecord*);
template CodedClusters<std::uint32_t> cluster_codes(CodedPoints<std::uint32_t>, std::int32_t,
                                                    RandValues&, const ProgressObserver&,
                                                    ClusteringRecord*);

void refine_clusters(ClusterSet& working) {
    // Cluster numbers have to fit a signed 32-bit integer, as `k` does in the other entries.
    if (working.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw std::length_error("refine_clusters: at most 2147483647 clusters");
    }
    Cluster points;
    std::vector<std::uint32_t> dealt_to;
    // Flattens the set into two parallel lists, points and the cluster each came from, keeping the
    // order within clusters. Sizes 2, 0, 1 give `dealt_to` 0, 0, 2.
    for (std::size_t number = 0; number < working.size(); ++number) {
        points.insert(points.end(), working[number].begin(), working[number].end());
        dealt_to.insert(dealt_to.end(), working[number].size(), static_cast<std::uint32_t>(number));
        // Emptied because `decode_into` skips clusters that the result does not list. Until it
        // runs, the points stand only in `points`.
        working[number].clear();
    }
    with_coded(points, [&](auto points_coded) {
        // Takes the place of the random partition: the points start in the clusters they came
        // from, and nothing is drawn.
        auto dealt = detail::deal(std::move(points_coded.codes), std::move(dealt_to),
                                  static_cast<std::uint32_t>(working.size()));
        detail::ProgressThrottle unobserved;
        // Sized from `dealt` in a statement of its own, before the next one moves `dealt` away,
        // and with the element type that `deal` settled on.
        auto arranged = huge_vector<typename decltype(dealt)::code_type>(dealt.members.size());
        decode_into(detail::refine(std::move(dealt), std::move(points_coded.positions),
                                   std::move(arranged), unobserved),
                    working);
    });
}

ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k) {
    // Checked before the conversion to an unsigned size below, where a `k` of -1 would turn into
    // an enormous number of clusters.
    if (k < 0 || (k == 0 && first != last)) {
        throw std::invalid_argument("cluster_points: points need at least one cluster");
    }
    // All `k` clusters exist from the start, so those that end up without points are returned
    // empty and each keeps its number as its index.
    ClusterSet clusters(static_cast<std::size_t>(k));
    RandValues values = rand_itself();
    with_coded(std::span<const Point>(first, last), [&](auto points) {
        decode_into(cluster_codes(std::move(points), k, values), clusters);
    });
    return clusters;
}

}  // namespace gridmedoids
