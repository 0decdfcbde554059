// The random partition and the refinement loop over coded clusters.
#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <optional>

#include "coded_clusters.hpp"

namespace gridmedoids::detail {
namespace {

template <class T>
std::span<const T> part(const std::vector<T>& items, const std::vector<std::size_t>& bounds,
                        std::size_t i) {
    return std::span<const T>(items).subspan(bounds[i], bounds[i + 1] - bounds[i]);
}

std::span<const Code> members_of(const CodedClusters& set, std::size_t cluster) {
    return part(set.members, set.bounds, cluster);
}

// Makes the moves that the last pass decided but left pending.
void make_pending_moves(CodedClusters& set) {
    if (set.pending_moves.empty()) {
        return;
    }
    std::vector<Code> moved(set.members.size());
    std::vector<std::size_t> next(set.numbers.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < next.size(); ++i) {
        set.bounds[i] = next[i] = start;
        start += set.pending_sizes[i];
    }
    for (const Code code : set.members) {
        moved[next[set.pending_moves[code]]++] = code;
    }
    set.members.swap(moved);
    set.pending_moves = {};
    set.pending_sizes = {};
}

// A cluster that holds the same members in the same order as in the pass
// before keeps its centroid.
void refresh_centroids(CodedClusters& set, const Census& census, const DistanceTable& distances,
                       CentroidScratch& scratch, std::vector<std::optional<Code>>& centroids) {
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        if (!census.changed[i]) {
            continue;
        }
        const auto codes = part(census.codes, census.bounds, i);
        centroids[i].reset();
        if (codes.empty()) {
            continue;
        }
        const std::uint32_t entry =
            centroid_entry(codes, part(census.counts, census.bounds, i), distances, scratch, [&] {
                // Exact sums follow the member order, so the moves must be made.
                make_pending_moves(set);
                return members_of(set, i);
            });
        centroids[i] = codes[entry];
    }
}

// The cluster each position goes to. A point's nearest centroid depends only
// on its position, so it is decided once per position. Of clusters sharing a
// centroid position only the lowest can win a strict less-than search, so
// the others are not searched.
std::vector<std::uint32_t> nearest_clusters(std::size_t position_count,
                                            const std::vector<std::optional<Code>>& centroids,
                                            const DistanceTable& distances) {
    std::vector<bool> taken(position_count, false);
    std::vector<std::uint32_t> searched;
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        if (centroids[i] && !taken[*centroids[i]]) {
            taken[*centroids[i]] = true;
            searched.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::vector<std::uint32_t> nearest(position_count, kNone);
    for (Code code = 0; code < position_count; ++code) {
        double best = std::numeric_limits<double>::infinity();
        for (const std::uint32_t cluster : searched) {
            const double d = distances(code, *centroids[cluster]);
            if (d < best) {
                best = d;
                nearest[code] = cluster;
            }
        }
    }
    return nearest;
}

bool moves_any(const Census& census, const std::vector<std::uint32_t>& nearest) {
    for (std::size_t d = 0; d + 1 < census.bounds.size(); ++d) {
        for (const Code code : part(census.codes, census.bounds, d)) {
            if (nearest[code] != d) {
                return true;
            }
        }
    }
    return false;
}

// The census after every point has moved to its nearest cluster, derived from
// the census before: all points at a position move together, and a position's
// first appearance in its new cluster follows the order in which the pass
// visits the old clusters and their members. A cluster that no point entered
// or left keeps its members in their order.
Census next_census(const Census& census, const std::vector<std::uint32_t>& nearest) {
    Census next;
    next.changed.assign(census.changed.size(), false);
    std::vector<std::size_t> total(nearest.size(), 0);
    std::vector<Code> visited;
    for (std::size_t d = 0; d < census.changed.size(); ++d) {
        for (std::size_t i = census.bounds[d]; i < census.bounds[d + 1]; ++i) {
            const Code code = census.codes[i];
            if (nearest[code] != d) {
                next.changed[d] = next.changed[nearest[code]] = true;
            }
            if (total[code] == 0) {
                visited.push_back(code);
            }
            total[code] += census.counts[i];
        }
    }
    next.bounds.assign(census.bounds.size(), 0);
    for (const Code code : visited) {
        ++next.bounds[nearest[code] + 1];
    }
    std::partial_sum(next.bounds.begin(), next.bounds.end(), next.bounds.begin());
    std::vector<std::size_t> at(next.bounds.begin(), next.bounds.end() - 1);
    next.codes.resize(visited.size());
    next.counts.resize(visited.size());
    for (const Code code : visited) {
        const std::size_t i = at[nearest[code]]++;
        next.codes[i] = code;
        next.counts[i] = total[code];
    }
    return next;
}

std::vector<std::size_t> sizes_of(const Census& census) {
    std::vector<std::size_t> sizes(census.bounds.size() - 1);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto counts = part(census.counts, census.bounds, i);
        sizes[i] = std::accumulate(counts.begin(), counts.end(), std::size_t{0});
    }
    return sizes;
}

template <class Draw>
CodedClusters deal(std::span<const Point> points, std::int32_t k) {
    std::vector<Draw> draws(points.size());
    for (auto& draw : draws) {
        draw = static_cast<Draw>(random_below(k));
    }

    // The clusters that drew a point, and each drawn number's index among
    // them: tabled when k is at most the number of points, else found in the
    // sorted numbers, so that no scratch space grows with k alone.
    CodedClusters set;
    std::vector<std::size_t> table;
    if (static_cast<std::size_t>(k) <= points.size()) {
        constexpr std::size_t kDrawn = 0;
        table.assign(static_cast<std::size_t>(k), kNone);
        for (const auto draw : draws) {
            table[draw] = kDrawn;
        }
        for (std::size_t number = 0; number < table.size(); ++number) {
            if (table[number] == kDrawn) {
                table[number] = set.numbers.size();
                set.numbers.push_back(number);
            }
        }
    } else {
        set.numbers.assign(draws.begin(), draws.end());
        std::sort(set.numbers.begin(), set.numbers.end());
        set.numbers.erase(std::unique(set.numbers.begin(), set.numbers.end()), set.numbers.end());
    }
    const auto index_of = [&](Draw draw) -> std::size_t {
        if (table.empty()) {
            return static_cast<std::size_t>(
                std::lower_bound(set.numbers.begin(), set.numbers.end(), draw) -
                set.numbers.begin());
        }
        return table[draw];
    };

    // A stable counting sort of the points by their clusters.
    std::vector<std::size_t> sizes(set.numbers.size(), 0);
    for (const auto draw : draws) {
        ++sizes[index_of(draw)];
    }
    set.bounds.assign(sizes.size() + 1, 0);
    std::partial_sum(sizes.begin(), sizes.end(), set.bounds.begin() + 1);
    std::vector<std::size_t> next(set.bounds.begin(), set.bounds.end() - 1);
    set.members.resize(points.size());
    auto index = position_index_for(points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        set.members[next[index_of(draws[i])]++] = code_for(index, points[i]);
    }
    set.positions = std::move(index.positions);
    return set;
}

}  // namespace

CentroidScratch::CentroidScratch(std::size_t position_count) : slot(position_count, kNone) {}

std::span<const std::uint32_t> centroid_candidates(std::span<const Code> codes,
                                                   std::span<const std::size_t> counts,
                                                   const DistanceTable& distances,
                                                   CentroidScratch& scratch) {
    auto& [slot, weights, estimate, candidates, rows, sums] = scratch;
    const std::size_t distinct = codes.size();
    // Each position's sum from the member counts. The exact sum (added member
    // by member, rounding each time) lies within `slack` of this estimate, by
    // the standard error bound of recursive summation of non-negative terms
    // with a fourfold margin; only positions that may reach the least sum
    // need the exact sum.
    weights.assign(counts.begin(), counts.end());
    estimate.resize(distinct);
    for (std::size_t i = 0; i < distinct; ++i) {
        // The bound holds for any order of addition, so four running sums.
        std::array<double, 4> sum{};
        std::size_t l = 0;
        for (; l + 4 <= distinct; l += 4) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                sum[lane] += weights[l + lane] * distances(codes[i], codes[l + lane]);
            }
        }
        for (; l < distinct; ++l) {
            sum[0] += weights[l] * distances(codes[i], codes[l]);
        }
        estimate[i] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    }
    const std::size_t members = std::accumulate(counts.begin(), counts.end(), std::size_t{0});
    const double slack = static_cast<double>(members + distinct + 4) * 0x1p-51;
    const double least_upper = *std::min_element(estimate.begin(), estimate.end()) * (1.0 + slack);
    candidates.clear();
    for (std::size_t i = 0; i < distinct; ++i) {
        if (estimate[i] * (1.0 - slack) <= least_upper) {
            candidates.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return candidates;
}

std::uint32_t least_exact_sum(std::span<const Code> members, std::span<const Code> codes,
                              std::span<const std::uint32_t> candidates,
                              const DistanceTable& distances, CentroidScratch& scratch) {
    auto& [slot, weights, estimate, unused, rows, sums] = scratch;
    const std::size_t distinct = codes.size();
    const std::size_t width = candidates.size();
    for (std::size_t l = 0; l < distinct; ++l) {
        slot[codes[l]] = static_cast<std::uint32_t>(l);
    }
    rows.resize(width * distinct);
    for (std::size_t c = 0; c < width; ++c) {
        for (std::size_t l = 0; l < distinct; ++l) {
            rows[c * distinct + l] = distances(codes[candidates[c]], codes[l]);
        }
    }
    // All candidates' sums in one walk over the members in list order.
    sums.assign(width, 0.0);
    for (const Code code : members) {
        const std::size_t l = slot[code];
        for (std::size_t c = 0; c < width; ++c) {
            sums[c] += rows[c * distinct + l];
        }
    }
    for (const Code code : codes) {
        slot[code] = kNone;
    }
    // Candidates stand in order of first appearance: strict less keeps the
    // earliest member on ties.
    std::size_t chosen = 0;
    for (std::size_t c = 1; c < width; ++c) {
        if (sums[c] < sums[chosen]) {
            chosen = c;
        }
    }
    return candidates[chosen];
}

Census census_of(std::span<const Code> members, std::span<const std::size_t> bounds,
                 CentroidScratch& scratch) {
    auto& slot = scratch.slot;
    Census census;
    census.bounds.push_back(0);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::size_t first = census.codes.size();
        for (const Code code : members.subspan(bounds[i], bounds[i + 1] - bounds[i])) {
            if (slot[code] == kNone) {
                slot[code] = static_cast<std::uint32_t>(census.codes.size());
                census.codes.push_back(code);
                census.counts.push_back(0);
            }
            ++census.counts[slot[code]];
        }
        for (std::size_t e = first; e < census.codes.size(); ++e) {
            slot[census.codes[e]] = kNone;
        }
        census.bounds.push_back(census.codes.size());
    }
    census.changed.assign(bounds.size() - 1, true);
    return census;
}

CodedClusters random_partition(std::span<const Point> points, std::int32_t k) {
    // The draws are kept in the narrowest type that holds them: less memory
    // to touch on the way to the clusters.
    if (k <= 1 << 8) {
        return deal<std::uint8_t>(points, k);
    }
    if (k <= 1 << 16) {
        return deal<std::uint16_t>(points, k);
    }
    return deal<std::uint32_t>(points, k);
}

void refine(CodedClusters& set) {
    const DistanceTable distances(set.positions);
    CentroidScratch scratch(set.positions.size());
    Census census = census_of(set.members, set.bounds, scratch);
    std::vector<std::optional<Code>> centroids(set.numbers.size());
    for (;;) {
        refresh_centroids(set, census, distances, scratch, centroids);
        auto nearest = nearest_clusters(set.positions.size(), centroids, distances);
        if (!moves_any(census, nearest)) {
            return;
        }
        // The moves are left pending: the next pass needs only the census,
        // and the last moves can be made while the points are written out.
        make_pending_moves(set);
        census = next_census(census, nearest);
        set.pending_sizes = sizes_of(census);
        set.pending_moves = std::move(nearest);
    }
}

void decode_into(const CodedClusters& set, ClusterSet& out) {
    const std::size_t clusters = set.numbers.size();
    if (set.pending_moves.empty()) {
        for (std::size_t i = 0; i < clusters; ++i) {
            Cluster& cluster = out[set.numbers[i]];
            const auto members = members_of(set, i);
            cluster.clear();
            cluster.reserve(members.size());
            for (const Code code : members) {
                cluster.push_back(set.positions[code]);
            }
        }
        return;
    }
    // Appending every member, visited in order, to the end of its new cluster
    // is exactly the pending move.
    std::vector<Cluster*> target(set.positions.size());
    for (std::size_t i = 0; i < clusters; ++i) {
        out[set.numbers[i]].clear();
        out[set.numbers[i]].reserve(set.pending_sizes[i]);
    }
    for (Code code = 0; code < target.size(); ++code) {
        target[code] = &out[set.numbers[set.pending_moves[code]]];
    }
    for (const Code code : set.members) {
        target[code]->push_back(set.positions[code]);
    }
}

}  // namespace gridmedoids::detail
