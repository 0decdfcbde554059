#include "coded_clusters.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace gridmedoids::detail {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Boxes up to this many cells are numbered through a table, larger ones
// (points far off the grid) through a hash map.
constexpr std::int64_t kTableCells = std::int64_t{1} << 16;

double distance_between(const Point& from, const Point& to) {
    return distance_to(from, to.x, to.y);
}

std::size_t cell_of(const PositionIndex& index, const Point& p) {
    return static_cast<std::size_t>((std::int64_t{p.y} - index.low.y) * index.width +
                                    (std::int64_t{p.x} - index.low.x));
}

std::uint64_t far_key(const Point& p) {
    return (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32U) |
           static_cast<std::uint32_t>(p.y);
}

}  // namespace

PositionIndex index_positions(std::span<const Point> points) {
    if (points.size() >= kNone) {
        throw std::length_error("gridmedoids: too many points for one clustering");
    }
    PositionIndex index;
    if (points.empty()) {
        return index;
    }
    Point low = points.front();
    Point high = points.front();
    for (const Point& p : points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    const std::int64_t width = std::int64_t{high.x} - low.x + 1;
    const std::int64_t height = std::int64_t{high.y} - low.y + 1;
    const bool tabled =
        width <= kTableCells && height <= kTableCells && width * height <= kTableCells;
    if (tabled) {
        index.low = low;
        index.width = width;
        index.cell.assign(static_cast<std::size_t>(width * height), kNone);
    }
    for (const Point& p : points) {
        Code& code = tabled ? index.cell[cell_of(index, p)]
                            : index.far.try_emplace(far_key(p), kNone).first->second;
        if (code == kNone) {
            code = static_cast<Code>(index.positions.size());
            index.positions.push_back(p);
        }
    }
    return index;
}

Code code_of(const PositionIndex& index, const Point& p) {
    return index.cell.empty() ? index.far.at(far_key(p)) : index.cell[cell_of(index, p)];
}

std::vector<Code> codes_of(const PositionIndex& index, std::span<const Point> points) {
    std::vector<Code> codes;
    codes.reserve(points.size());
    for (const Point& p : points) {
        codes.push_back(code_of(index, p));
    }
    return codes;
}

CentroidScratch::CentroidScratch(std::size_t position_count) : slot(position_count, kNone) {}

Code centroid_of(std::span<const Code> members, std::span<const Point> positions,
                 CentroidScratch& scratch) {
    auto& [slot, local, count, estimate, candidates, rows, sums] = scratch;

    // Members at one position have bit-identical sums (the same distances
    // added in the same order), so one sum per distinct position decides.
    local.clear();
    count.clear();
    for (const Code code : members) {
        if (slot[code] == kNone) {
            slot[code] = static_cast<std::uint32_t>(local.size());
            local.push_back(code);
            count.push_back(0.0);
        }
        count[slot[code]] += 1.0;
    }
    const std::size_t distinct = local.size();

    // Each position's sum from the member counts. The exact sum (added member
    // by member, rounding each time) lies within `slack` of this estimate, by
    // the standard error bound of recursive summation of non-negative terms
    // with a fourfold margin; only positions that may reach the least sum
    // need the exact sum.
    estimate.assign(distinct, 0.0);
    for (std::size_t i = 0; i < distinct; ++i) {
        for (std::size_t l = 0; l < distinct; ++l) {
            estimate[i] += count[l] * distance_between(positions[local[i]], positions[local[l]]);
        }
    }
    const double slack = static_cast<double>(members.size() + distinct + 4) * 0x1p-51;
    const double least_upper = *std::min_element(estimate.begin(), estimate.end()) * (1.0 + slack);
    candidates.clear();
    for (std::size_t i = 0; i < distinct; ++i) {
        if (estimate[i] * (1.0 - slack) <= least_upper) {
            candidates.push_back(static_cast<std::uint32_t>(i));
        }
    }

    std::uint32_t best = candidates.front();
    if (candidates.size() > 1) {
        // The exact sums, all in one walk over the members in list order.
        const std::size_t width = candidates.size();
        rows.resize(width * distinct);
        for (std::size_t c = 0; c < width; ++c) {
            for (std::size_t l = 0; l < distinct; ++l) {
                rows[c * distinct + l] =
                    distance_between(positions[local[candidates[c]]], positions[local[l]]);
            }
        }
        sums.assign(width, 0.0);
        for (const Code code : members) {
            const std::size_t l = slot[code];
            for (std::size_t c = 0; c < width; ++c) {
                sums[c] += rows[c * distinct + l];
            }
        }
        // Candidates stand in order of first appearance: strict less keeps
        // the earliest member on ties.
        std::size_t chosen = 0;
        for (std::size_t c = 1; c < width; ++c) {
            if (sums[c] < sums[chosen]) {
                chosen = c;
            }
        }
        best = candidates[chosen];
    }

    const Code centroid = local[best];
    for (const Code code : local) {
        slot[code] = kNone;
    }
    return centroid;
}

namespace {

std::span<const Code> members_of(const CodedClusters& set, std::size_t cluster) {
    return std::span<const Code>(set.members)
        .subspan(set.bounds[cluster], set.bounds[cluster + 1] - set.bounds[cluster]);
}

std::vector<std::optional<Code>> refresh_centroids(const CodedClusters& set,
                                                   CentroidScratch& scratch) {
    std::vector<std::optional<Code>> centroids(set.numbers.size());
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        const auto members = members_of(set, i);
        if (!members.empty()) {
            centroids[i] = centroid_of(members, set.positions, scratch);
        }
    }
    return centroids;
}

// The cluster each position goes to. A point's nearest centroid depends only
// on its position, so it is decided once per position. Of clusters sharing a
// centroid position only the lowest can win a strict less-than search, so
// the others are not searched.
std::vector<std::uint32_t> nearest_clusters(const CodedClusters& set,
                                            const std::vector<std::optional<Code>>& centroids) {
    std::vector<std::uint32_t> owner(set.positions.size(), kNone);
    std::vector<std::uint32_t> searched;
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        if (centroids[i] && owner[*centroids[i]] == kNone) {
            owner[*centroids[i]] = static_cast<std::uint32_t>(i);
            searched.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::vector<std::uint32_t> nearest(set.positions.size(), kNone);
    for (std::size_t code = 0; code < nearest.size(); ++code) {
        double best = std::numeric_limits<double>::infinity();
        for (const std::uint32_t cluster : searched) {
            const double d =
                distance_between(set.positions[code], set.positions[*centroids[cluster]]);
            if (d < best) {
                best = d;
                nearest[code] = cluster;
            }
        }
    }
    return nearest;
}

// Moves every member, visited cluster by cluster and front to back, to the
// end of its nearest cluster in a fresh set, which then becomes the working
// one. Returns whether any point changed its cluster.
bool reassign(CodedClusters& set, const std::vector<std::uint32_t>& nearest) {
    const std::size_t clusters = set.numbers.size();
    std::vector<std::size_t> sizes(clusters, 0);
    bool moved = false;
    for (std::size_t d = 0; d < clusters; ++d) {
        for (const Code code : members_of(set, d)) {
            const std::uint32_t to = nearest[code];
            moved = moved || to != d;
            ++sizes[to];
        }
    }
    // A pass that moves nothing rebuilds every cluster as it was.
    if (!moved) {
        return false;
    }
    std::vector<std::size_t> next(clusters);
    std::size_t start = 0;
    for (std::size_t i = 0; i < clusters; ++i) {
        set.bounds[i] = next[i] = start;
        start += sizes[i];
    }
    for (const Code code : set.members) {
        set.spare[next[nearest[code]]++] = code;
    }
    set.members.swap(set.spare);
    return true;
}

}  // namespace

CodedClusters random_partition(std::span<const Point> points, PositionIndex index,
                               std::int32_t k) {
    // The draws are held in the buffer that ends up as the spare one, so the
    // partition touches no more memory than a pass does.
    CodedClusters set;
    set.spare.resize(points.size());
    for (auto& draw : set.spare) {
        draw = static_cast<std::uint32_t>(random_below(k));
    }

    // A stable counting sort of the points by their draws, keeping only the
    // clusters that drew a point.
    std::vector<std::size_t> slot(static_cast<std::size_t>(k), 0);
    for (const auto draw : set.spare) {
        ++slot[draw];
    }
    set.bounds.push_back(0);
    for (std::size_t number = 0; number < slot.size(); ++number) {
        if (slot[number] != 0) {
            set.bounds.push_back(set.bounds.back() + slot[number]);
            slot[number] = set.numbers.size();
            set.numbers.push_back(number);
        }
    }
    std::vector<std::size_t> next(set.bounds.begin(), set.bounds.end() - 1);
    set.members.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        set.members[next[slot[set.spare[i]]]++] = code_of(index, points[i]);
    }
    set.positions = std::move(index.positions);
    return set;
}

void refine(CodedClusters& set) {
    CentroidScratch scratch(set.positions.size());
    set.spare.resize(set.members.size());
    bool moved = true;
    while (moved) {
        const auto centroids = refresh_centroids(set, scratch);
        moved = reassign(set, nearest_clusters(set, centroids));
    }
    set.spare = std::vector<Code>();  // releases the buffer
}

void decode_into(const CodedClusters& set, ClusterSet& out) {
    for (std::size_t i = 0; i < set.numbers.size(); ++i) {
        Cluster& cluster = out[set.numbers[i]];
        const auto members = members_of(set, i);
        cluster.clear();
        cluster.reserve(members.size());
        for (const Code code : members) {
            cluster.push_back(set.positions[code]);
        }
    }
}

}  // namespace gridmedoids::detail
