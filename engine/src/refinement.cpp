// SPDX-License-Identifier: MIT
// The refinement loop. The first pass reads the dealt clusters member by
// member. It leaves all points at one position in one cluster (their nearest
// centroid depends on the position alone), so every later pass works per
// position: its census is derived from the counts, and the members' order
// is kept as a rank per position rather than moved point by point.
#include "refinement.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "centroid.hpp"
#include "gridmedoids/huge_pages.hpp"

namespace gridmedoids::detail {
namespace {

// Where the points stand after a pass, per position. A pass visits the
// clusters in ascending number and appends each member to its new cluster,
// so the members after pass t stand sorted by (cluster after pass t, cluster
// after pass t - 1, ..., cluster after pass 1), and by their dealt order
// within that. The rank of a code is its place in that order; the members
// are the dealt members sorted stably by rank (see `members_by_rank`).
//
// Two kinds of table: by code (every position of the table of positions),
// and by rank (the present positions only, in member order).
struct Placement {
    std::vector<std::size_t> points_at;       // by code: the points at that position
    std::vector<std::uint32_t> cluster_of;    // by code: its cluster's number
    std::vector<std::uint32_t> rank_of;       // by code: the rank of its points
    std::uint32_t rank_count = 0;             // distinct ranks
    std::vector<PositionCode> by_rank;        // the present codes by rank, then by first appearance
    std::vector<std::size_t> points_by_rank;  // points_at[by_rank[i]]
};

// A cluster's centroid position, by the cluster's number.
struct Centroid {
    std::uint32_t number;
    PositionCode code;
};

// The cluster each present position goes to: the nearest centroid, the
// lowest number on ties. Of clusters sharing a centroid position only the
// lowest can win a strict less-than search, so `centroids` holds only those,
// in ascending number.
std::vector<std::uint32_t> nearest_clusters(std::size_t position_count,
                                            std::span<const PositionCode> present,
                                            std::span<const Centroid> centroids,
                                            const DistanceTable& distances) {
    std::vector<std::uint32_t> nearest(position_count, kNone);
    for (const PositionCode code : present) {
        double best = std::numeric_limits<double>::infinity();
        for (const Centroid& centroid : centroids) {
            const double d = distances(code, centroid.code);
            if (d < best) {
                best = d;
                nearest[code] = centroid.number;
            }
        }
    }
    return nearest;
}

// Of clusters visited in ascending number, the first to take each centroid
// position.
class LowestByPosition {
public:
    explicit LowestByPosition(std::size_t position_count) : taken_(position_count, false) {}

    void add(std::uint32_t number, PositionCode centroid) {
        if (!taken_[centroid]) {
            taken_[centroid] = true;
            lowest_.push_back({number, centroid});
        }
    }

    [[nodiscard]] bool taken(PositionCode position) const { return taken_[position]; }

    // Every position is some cluster's centroid: no later cluster adds one.
    [[nodiscard]] bool full() const { return lowest_.size() == taken_.size(); }

    [[nodiscard]] std::span<const Centroid> centroids() const { return lowest_; }

private:
    std::vector<bool> taken_;
    std::vector<Centroid> lowest_;
};

// The record of a pass, from what the pass knows per position: `centres`,
// the clusters' centroids at its start in ascending number; `nearest`, each
// present position's new cluster; `moved`, the points it moved.
PassRecord record_of_pass(std::span<const Centroid> centres, std::span<const PositionCode> present,
                          std::span<const std::size_t> points_at,
                          const std::vector<std::uint32_t>& nearest,
                          std::span<const Point> positions, std::uint64_t moved) {
    PassRecord record;
    record.moved = moved;
    for (const Centroid& centre : centres) {
        record.centres.push_back(
            {static_cast<std::int32_t>(centre.number), positions[centre.code]});
    }
    std::map<std::uint32_t, std::uint64_t> sizes;
    for (const PositionCode code : present) {
        const std::uint32_t number = nearest[code];
        const Point& centre = positions[std::lower_bound(centres.begin(), centres.end(), number,
                                                         [](const Centroid& c, std::uint32_t n) {
                                                             return c.number < n;
                                                         })
                                            ->code];
        sizes[number] += points_at[code];
        record.total_distance +=
            static_cast<double>(points_at[code]) * distance_to(positions[code], centre.x, centre.y);
    }
    for (const auto& [number, points] : sizes) {
        record.sizes.push_back({static_cast<std::int32_t>(number), points});
    }
    return record;
}

// Where the passes are recorded, when they are.
struct Recorder {
    ClusteringRecord* record = nullptr;
    std::span<const Point> positions;
};

// Moves every present position to `nearest`: the order stays sorted by the
// old rank within each new cluster, which gives the new ranks.
void move_to(Placement& placed, const std::vector<std::uint32_t>& nearest) {
    std::stable_sort(placed.by_rank.begin(), placed.by_rank.end(),
                     [&](PositionCode a, PositionCode b) { return nearest[a] < nearest[b]; });
    std::vector<std::uint32_t> rank(placed.rank_of.size(), 0);
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < placed.by_rank.size(); ++i) {
        const PositionCode code = placed.by_rank[i];
        if (i > 0) {
            const PositionCode before = placed.by_rank[i - 1];
            next +=
                nearest[code] != nearest[before] || placed.rank_of[code] != placed.rank_of[before]
                    ? 1U
                    : 0U;
        }
        rank[code] = next;
        placed.points_by_rank[i] = placed.points_at[code];
        placed.cluster_of[code] = nearest[code];
    }
    placed.rank_of = std::move(rank);
    placed.rank_count = placed.by_rank.empty() ? 0 : next + 1;
}

// The first pass, over the dealt clusters. Returns the placement after it
// and whether it moved a point.
template <class Form>
std::pair<Placement, bool> first_pass(const Form& dealt, std::size_t position_count,
                                      const DistanceTable& distances, CentroidScratch& scratch,
                                      Watch& watch, const Recorder& recorder) {
    Placement placed;
    placed.points_at.assign(position_count, 0);
    std::vector<std::uint32_t> first_cluster(position_count, kNone);
    std::vector<bool> spread(position_count, false);  // in more than one dealt cluster
    std::vector<PositionCode> appearance;             // codes by first dealt appearance
    LowestByPosition lowest(position_count);
    Census census(position_count);

    std::size_t spread_count = 0;

    // Only when recorded: every dealt cluster's centroid, and its points at
    // each position.
    ClusteringRecord* const record = recorder.record;
    std::vector<Centroid> centres;
    struct DealtAt {
        std::uint32_t number;
        PositionCode code;
        std::size_t points;
    };
    std::vector<DealtAt> dealt_at;

    // Centroid refresh. A cluster whose every position is already some
    // earlier cluster's centroid cannot take a new one, whichever member is
    // its own: its centroid is not needed but for the record.
    const auto refresh = [&](std::uint32_t number, const Census& taken, auto&& members_in_order) {
        if (record != nullptr ||
            !std::all_of(taken.codes.begin(), taken.codes.end(),
                         [&](PositionCode code) { return lowest.taken(code); })) {
            const PositionCode centre = centroid_of(std::span<const PositionCode>(taken.codes),
                                                    std::span<const std::size_t>(taken.counts),
                                                    distances, scratch, members_in_order, &watch);
            lowest.add(number, centre);  // no change when its every position is taken
            if (record != nullptr) {
                centres.push_back({number, centre});
            }
        }
        for (std::size_t i = 0; i < taken.codes.size(); ++i) {
            const PositionCode code = taken.codes[i];
            if (record != nullptr) {
                dealt_at.push_back({number, code, taken.counts[i]});
            }
            placed.points_at[code] += taken.counts[i];
            if (first_cluster[code] == kNone) {
                first_cluster[code] = number;
                appearance.push_back(code);
            } else if (!spread[code]) {
                spread[code] = true;
                ++spread_count;
            }
            watch.advance(taken.counts[i]);
        }
        // Once every position is a centroid and in two dealt clusters, the
        // later clusters change nothing but the counts (and the record).
        return record != nullptr || !(lowest.full() && spread_count == position_count);
    };
    watch.start(Progress::Step::pass, 1, first_pass_work(dealt));
    const std::size_t visited = for_each_cluster(dealt, census, refresh, watch);
    count_members_from(dealt, visited, std::span(placed.points_at), watch);

    // Reassignment: a point moves unless its whole position stays together
    // in the cluster it was dealt to.
    const auto nearest =
        nearest_clusters(position_count, appearance, lowest.centroids(), distances);
    bool moved = false;
    for (const PositionCode code : appearance) {
        moved = moved || spread[code] || nearest[code] != first_cluster[code];
    }
    if (record != nullptr) {
        std::uint64_t moved_points = 0;
        for (const DealtAt& at : dealt_at) {
            if (record->dealt.empty() ||
                record->dealt.back().cluster != static_cast<std::int32_t>(at.number)) {
                record->dealt.push_back({static_cast<std::int32_t>(at.number), 0});
            }
            record->dealt.back().points += at.points;
            moved_points += nearest[at.code] != at.number ? at.points : 0;
        }
        record->passes.push_back(record_of_pass(centres, appearance, placed.points_at, nearest,
                                                recorder.positions, moved_points));
    }
    placed.cluster_of.assign(position_count, kNone);
    placed.rank_of.assign(position_count, 0);
    placed.by_rank = std::move(appearance);
    placed.points_by_rank.resize(placed.by_rank.size());
    move_to(placed, nearest);
    return {std::move(placed), moved};
}

// What a later pass needs of the passes before it.
struct Passes {
    Placement placed;
    std::vector<Centroid> centroids;     // by ascending number, after the last pass
    std::vector<std::uint32_t> touched;  // clusters that the last pass moved points into or out of
};

// Centroid refresh of a later pass: each cluster's centroid in ascending
// number. A cluster that no point entered or left in the pass before holds
// the same members in the same order, so it keeps its centroid; the members
// are arranged only when exact sums must decide.
template <class Code, class InOrder>
std::vector<Centroid> refresh_centroids(const Passes& passes, const InOrder& dealt,
                                        std::size_t points, const DistanceTable& distances,
                                        CentroidScratch& scratch, Watch& watch) {
    const Placement& placed = passes.placed;
    const auto kept = [&](std::uint32_t number) -> std::optional<PositionCode> {
        if (std::binary_search(passes.touched.begin(), passes.touched.end(), number)) {
            return std::nullopt;
        }
        const auto at =
            std::lower_bound(passes.centroids.begin(), passes.centroids.end(), number,
                             [](const Centroid& c, std::uint32_t n) { return c.number < n; });
        if (at == passes.centroids.end() || at->number != number) {
            return std::nullopt;
        }
        return at->code;
    };
    std::vector<Code> members;
    const auto members_of = [&](std::size_t first, std::size_t size) {
        if (members.empty()) {
            resize_on_huge_pages(members, points);
            members_by_rank(dealt, placed.rank_of, placed.rank_count, std::span(members), &watch);
        }
        return std::span(std::as_const(members)).subspan(first, size);
    };
    std::vector<Centroid> refreshed;
    std::size_t start = 0;
    std::size_t member_start = 0;
    while (start < placed.by_rank.size()) {
        // One cluster: a run of ranks with the same number.
        const std::uint32_t number = placed.cluster_of[placed.by_rank[start]];
        std::size_t end = start;
        std::size_t size = 0;
        while (end < placed.by_rank.size() && placed.cluster_of[placed.by_rank[end]] == number) {
            size += placed.points_by_rank[end++];
        }
        const auto codes =
            std::span<const PositionCode>(placed.by_rank).subspan(start, end - start);
        const auto counts =
            std::span<const std::size_t>(placed.points_by_rank).subspan(start, end - start);
        const auto previous = kept(number);
        refreshed.push_back(
            {number, previous ? *previous
                              : centroid_of(
                                    codes, counts, distances, scratch,
                                    [&] { return members_of(member_start, size); }, &watch)});
        watch.advance(size);
        start = end;
        member_start += size;
    }
    return refreshed;
}

// Reassignment: every present position to the nearest of the centroids,
// given in ascending number.
std::vector<std::uint32_t> reassign(const Placement& placed, std::span<const Centroid> centroids,
                                    const DistanceTable& distances) {
    LowestByPosition lowest(placed.points_at.size());
    for (const Centroid& centroid : centroids) {
        lowest.add(centroid.number, centroid.code);
    }
    return nearest_clusters(placed.points_at.size(), placed.by_rank, lowest.centroids(), distances);
}

// The test: the clusters that the reassignment moves points into or out
// of, ascending; none when no point moves.
std::vector<std::uint32_t> clusters_moved_between(const Placement& placed,
                                                  const std::vector<std::uint32_t>& nearest) {
    std::vector<std::uint32_t> moved_between;
    for (const PositionCode code : placed.by_rank) {
        if (nearest[code] != placed.cluster_of[code]) {
            moved_between.push_back(placed.cluster_of[code]);
            moved_between.push_back(nearest[code]);
        }
    }
    std::sort(moved_between.begin(), moved_between.end());
    moved_between.erase(std::unique(moved_between.begin(), moved_between.end()),
                        moved_between.end());
    return moved_between;
}

template <class Code, class Form>
CodedClusters<Code> refine_form(Form&& dealt, std::vector<Point> positions,
                                std::vector<Code> arranged, Watch& watch,
                                ClusteringRecord* record) {
    const DistanceTable distances(positions);
    CentroidScratch scratch(positions.size());
    const Recorder recorder{record, positions};
    auto [after_first, moved] =
        first_pass(dealt, positions.size(), distances, scratch, watch, recorder);
    // The first pass's clusters are all new: no centroid is kept into the second.
    Passes passes{std::move(after_first), {}, {}};

    const std::size_t points = point_count(dealt);
    const auto in_order = dealt_order(std::forward<Form>(dealt), watch);
    for (std::uint32_t pass = 2; moved; ++pass) {
        // The most work the pass can do: the members arranged, walked once
        // for exact sums, and every cluster settled.
        watch.start(Progress::Step::pass, pass, 3 * std::uint64_t{points});
        passes.centroids =
            refresh_centroids<Code>(passes, in_order, points, distances, scratch, watch);
        const auto nearest = reassign(passes.placed, passes.centroids, distances);
        if (record != nullptr) {
            std::uint64_t moved_points = 0;
            for (const PositionCode code : passes.placed.by_rank) {
                moved_points += nearest[code] != passes.placed.cluster_of[code]
                                    ? passes.placed.points_at[code]
                                    : 0;
            }
            record->passes.push_back(record_of_pass(passes.centroids, passes.placed.by_rank,
                                                    passes.placed.points_at, nearest, positions,
                                                    moved_points));
        }
        passes.touched = clusters_moved_between(passes.placed, nearest);
        moved = !passes.touched.empty();
        if (moved) {
            move_to(passes.placed, nearest);  // the fresh clusters replace the working ones
        }
    }
    const Placement& placed = passes.placed;

    CodedClusters<Code> result;
    watch.start(Progress::Step::ordering, 0, std::uint64_t{points} + points - arranged.size());
    resize_watched(arranged, points, watch);
    members_by_rank(in_order, placed.rank_of, placed.rank_count, std::span(arranged), &watch);
    result.members = std::move(arranged);
    result.bounds.push_back(0);
    for (std::size_t i = 0; i < placed.by_rank.size(); ++i) {
        const auto number = static_cast<std::int32_t>(placed.cluster_of[placed.by_rank[i]]);
        if (result.numbers.empty() || result.numbers.back() != number) {
            result.numbers.push_back(number);
            result.bounds.push_back(result.bounds.back());
        }
        result.bounds.back() += placed.points_by_rank[i];
    }
    result.positions = std::move(positions);
    return result;
}

}  // namespace

template <class Code>
CodedClusters<Code> refine(Dealt<Code>&& dealt, std::vector<Point> positions,
                           std::vector<Code> arranged, Watch& watch, ClusteringRecord* record) {
    return std::visit(
        [&](auto&& form) {
            return refine_form<Code>(std::forward<decltype(form)>(form), std::move(positions),
                                     std::move(arranged), watch, record);
        },
        std::move(dealt));
}

template <class Code>
CodedClusters<Code> refine(Partition<Code>&& dealt, std::vector<Point> positions) {
    Watch unwatched;
    auto arranged = huge_vector<Code>(dealt.members.size());
    return refine_form<Code>(std::move(dealt), std::move(positions), std::move(arranged), unwatched,
                             nullptr);
}

template CodedClusters<std::uint8_t> refine(Dealt<std::uint8_t>&&, std::vector<Point>,
                                            std::vector<std::uint8_t>, Watch&, ClusteringRecord*);
template CodedClusters<std::uint32_t> refine(Dealt<std::uint32_t>&&, std::vector<Point>,
                                             std::vector<std::uint32_t>, Watch&, ClusteringRecord*);
template CodedClusters<std::uint8_t> refine(Partition<std::uint8_t>&&, std::vector<Point>);
template CodedClusters<std::uint32_t> refine(Partition<std::uint32_t>&&, std::vector<Point>);

}  // namespace gridmedoids::detail
