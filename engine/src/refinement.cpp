// SPDX-License-Identifier: MIT
// The refinement loop. The first pass reads the dealt clusters member by
// member. It leaves all points at one position in one cluster (their nearest
// medoid depends on the position alone), so every later pass works per
// position: its census is derived from the counts, and the members' order
// is kept as a rank per position rather than moved point by point.
#include "refinement.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "counting.hpp"
#include "gridmedoids/huge_pages.hpp"
#include "medoid.hpp"
#include "nearest.hpp"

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
// and by rank (the present positions only, in member order). Counts of
// points take 32 bits: the engine takes fewer than 2^32 - 1 points.
struct Placement {
    std::vector<std::uint32_t> points_at;   // by code: the points at that position
    std::vector<std::uint32_t> cluster_of;  // by code: its cluster's number
    std::vector<std::uint32_t> rank_of;     // by code: the rank of its points
    std::uint32_t rank_count = 0;           // distinct ranks
    std::vector<PositionCode> by_rank;      // the present codes by rank, then by first appearance
    // The medoids that `cluster_of` is the nearest of (the lowest number at
    // each medoid position, ascending), and their reach in that search.
    std::vector<Medoid> nearest_of;
    std::vector<double> reach;
};

// Of clusters visited in ascending number, the first to take each medoid
// position.
class LowestByPosition {
public:
    explicit LowestByPosition(std::size_t position_count) : taken_(position_count, false) {}

    void add(std::uint32_t number, PositionCode medoid) {
        if (!taken_[medoid]) {
            taken_[medoid] = true;
            lowest_.push_back({number, medoid});
        }
    }

    [[nodiscard]] bool taken(PositionCode position) const { return taken_[position]; }

    // Every position is some cluster's medoid: no later cluster adds one.
    [[nodiscard]] bool full() const { return lowest_.size() == taken_.size(); }

    [[nodiscard]] std::span<const Medoid> medoids() const { return lowest_; }

    std::vector<Medoid> release() && { return std::move(lowest_); }

private:
    std::vector<bool> taken_;
    std::vector<Medoid> lowest_;
};

// The record of a pass, from what the pass knows per position: `medoids`,
// the clusters' medoids at its start in ascending number; `nearest`, each
// present position's new cluster; `moved`, the points it moved.
PassRecord record_of_pass(std::span<const Medoid> medoids, std::span<const PositionCode> present,
                          std::span<const std::uint32_t> points_at,
                          const std::vector<std::uint32_t>& nearest,
                          std::span<const Point> positions, std::uint64_t moved) {
    PassRecord record;
    record.moved = moved;
    for (const Medoid& medoid : medoids) {
        record.centres.push_back(
            {static_cast<std::int32_t>(medoid.number), positions[medoid.code]});
    }
    std::map<std::uint32_t, std::uint64_t> sizes;
    for (const PositionCode code : present) {
        const std::uint32_t number = nearest[code];
        const Point& medoid = positions[std::lower_bound(medoids.begin(), medoids.end(), number,
                                                         [](const Medoid& c, std::uint32_t n) {
                                                             return c.number < n;
                                                         })
                                            ->code];
        sizes[number] += points_at[code];
        record.total_distance +=
            static_cast<double>(points_at[code]) * distance_to(positions[code], medoid.x, medoid.y);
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

// Up to this many present positions, `move_to` sorts them in place.
constexpr std::size_t kSortedInPlace = 4096;

// Up to this many medoids, the places among them that the sort by cluster
// goes by are held in bytes.
constexpr std::size_t kMostPlacesInBytes = 256;

// The present positions stably sorted by their new cluster's place among
// `medoids`, which are in ascending number: the stable sort by number. Each
// place is held in `Place`, which holds every place below medoids.size().
template <class Place>
void scatter_by_medoid(Placement& placed, const std::vector<std::uint32_t>& nearest,
                       std::span<const Medoid> medoids) {
    std::vector<Place> place(placed.by_rank.size());
    for (std::size_t i = 0; i < place.size(); ++i) {
        place[i] = static_cast<Place>(
            std::lower_bound(medoids.begin(), medoids.end(), nearest[placed.by_rank[i]],
                             [](const Medoid& m, std::uint32_t n) { return m.number < n; }) -
            medoids.begin());
    }
    std::vector<PositionCode> sorted(placed.by_rank.size());
    counting_sort(
        place.size(), medoids.size(), nullptr, [&](std::size_t i) { return std::size_t{place[i]}; },
        [&](std::size_t i, std::size_t to) { sorted[to] = placed.by_rank[i]; });
    placed.by_rank = std::move(sorted);
}

// Moves every present position to `nearest`: the order stays sorted by the
// old rank within each new cluster, which gives the new ranks. `medoids`
// are those the positions went to the nearest of, in ascending number.
void move_to(Placement& placed, const std::vector<std::uint32_t>& nearest,
             std::span<const Medoid> medoids) {
    if (placed.by_rank.size() <= kSortedInPlace) {
        std::stable_sort(placed.by_rank.begin(), placed.by_rank.end(),
                         [&](PositionCode a, PositionCode b) { return nearest[a] < nearest[b]; });
    } else if (medoids.size() <= kMostPlacesInBytes) {
        scatter_by_medoid<std::uint8_t>(placed, nearest, medoids);
    } else {
        scatter_by_medoid<std::uint32_t>(placed, nearest, medoids);
    }
    // The new ranks overwrite the old in place: each code stands once in
    // the order, and the old rank of the one before is kept aside.
    std::uint32_t next = 0;
    std::uint32_t old_before = 0;
    for (std::size_t i = 0; i < placed.by_rank.size(); ++i) {
        const PositionCode code = placed.by_rank[i];
        const std::uint32_t old = placed.rank_of[code];
        if (i > 0) {
            const PositionCode before = placed.by_rank[i - 1];
            next += nearest[code] != nearest[before] || old != old_before ? 1U : 0U;
        }
        old_before = old;
        placed.rank_of[code] = next;
        placed.cluster_of[code] = nearest[code];
    }
    placed.rank_count = placed.by_rank.empty() ? 0 : next + 1;
}

// The first pass's census of the dealt clusters by position: the points at
// each, the first dealt cluster to hold it, the order in which the
// positions first appear, and whether a position's points were dealt to
// more than one cluster.
struct DealtCensus {
    explicit DealtCensus(std::size_t position_count)
        : points_at(position_count, 0),
          first_cluster(position_count, kNone),
          spread(position_count, false) {}

    // Adds dealt cluster `number`'s census; `throttle` is told of its points.
    void add(std::uint32_t number, const Census<PositionCode>& census, ProgressThrottle& throttle) {
        for (std::size_t i = 0; i < census.codes.size(); ++i) {
            const PositionCode code = census.codes[i];
            points_at[code] += static_cast<std::uint32_t>(census.counts[i]);
            if (first_cluster[code] == kNone) {
                first_cluster[code] = number;
                appearance.push_back(code);
            } else if (!spread[code]) {
                spread[code] = true;
                ++spread_count;
            }
            throttle.advance(census.counts[i]);
        }
    }

    [[nodiscard]] bool all_spread() const { return spread_count == spread.size(); }

    std::vector<std::uint32_t> points_at;  // fewer than 2^32 - 1 in all
    std::vector<std::uint32_t> first_cluster;
    std::vector<bool> spread;              // in more than one dealt cluster
    std::vector<PositionCode> appearance;  // codes by first dealt appearance
    std::size_t spread_count = 0;
};

// What the first pass's record needs of the dealt clusters: each one's
// medoid, and its points at each position.
struct DealtRecord {
    struct At {
        std::uint32_t number;
        PositionCode code;
        std::size_t points;
    };

    void add(std::uint32_t number, const Census<PositionCode>& census) {
        for (std::size_t i = 0; i < census.codes.size(); ++i) {
            dealt_at.push_back({number, census.codes[i], census.counts[i]});
        }
    }

    // Writes the deal's sizes and the first pass into `record`.
    void write(ClusteringRecord& record, const DealtCensus& taken,
               const std::vector<std::uint32_t>& nearest, std::span<const Point> positions) const {
        std::uint64_t moved_points = 0;
        for (const At& at : dealt_at) {
            if (record.dealt.empty() ||
                record.dealt.back().cluster != static_cast<std::int32_t>(at.number)) {
                record.dealt.push_back({static_cast<std::int32_t>(at.number), 0});
            }
            record.dealt.back().points += at.points;
            moved_points += nearest[at.code] != at.number ? at.points : 0;
        }
        record.passes.push_back(record_of_pass(medoids, taken.appearance, taken.points_at, nearest,
                                               positions, moved_points));
    }

    std::vector<Medoid> medoids;
    std::vector<At> dealt_at;
};

// The first pass's outcome: the placement after it, whether it moved a
// point, and the dealt members as the later passes keep them.
template <class Kept>
struct FirstPass {
    // cppcheck-suppress unusedStructMember ; read by refine
    Placement placed;
    bool moved = false;
    Kept in_order;
};

// The first pass, over the dealt clusters, which it takes.
template <DealtForm Dealt>
auto first_pass(Dealt&& dealt, std::size_t position_count, const DistanceTable& distances,
                MedoidScratch& scratch, ProgressThrottle& throttle, const Recorder& recorder) {
    DealtCensus taken(position_count);
    LowestByPosition lowest(position_count);
    const bool recorded = recorder.record != nullptr;
    DealtRecord notes;  // only when recorded

    // Medoid refresh. A cluster whose every position is already some
    // earlier cluster's medoid cannot take a new one, whichever member is
    // its own: its medoid is not needed but for the record.
    const auto refresh = [&](std::uint32_t number, const Census<PositionCode>& cluster,
                             auto&& members_in_order) {
        if (recorded || !std::all_of(cluster.codes.begin(), cluster.codes.end(),
                                     [&](PositionCode code) { return lowest.taken(code); })) {
            const PositionCode medoid = medoid_of(std::span<const PositionCode>(cluster.codes),
                                                  std::span<const std::size_t>(cluster.counts),
                                                  distances, scratch, members_in_order, &throttle);
            lowest.add(number, medoid);  // no change when its every position is taken
            if (recorded) {
                notes.medoids.push_back({number, medoid});
            }
        }
    };
    // Each dealt cluster: its medoid, then its census added to the pass's.
    const auto visit = [&](std::uint32_t number, const Census<PositionCode>& cluster,
                           auto&& members_in_order) {
        refresh(number, cluster, members_in_order);
        taken.add(number, cluster, throttle);
        if (recorded) {
            notes.add(number, cluster);
        }
        // Once every position is a medoid and in two dealt clusters, the
        // later clusters change nothing but the counts (and the record).
        return recorded || !(lowest.full() && taken.all_spread());
    };
    throttle.start(Progress::Step::pass, 1, first_pass_work(dealt));
    const std::size_t visited = for_each_cluster(dealt, position_count, visit, throttle);
    count_members_from(dealt, visited, std::span(taken.points_at), throttle);
    // Kept as the later passes keep them before the search's tables come:
    // many clusters' members carry their numbers, twice the room.
    auto in_order = dealt_order(std::forward<Dealt>(dealt), throttle);

    // Reassignment: a point moves unless its whole position stays together
    // in the cluster it was dealt to.
    std::vector<double> reach;
    const auto nearest = nearest_clusters(position_count, taken.appearance, lowest.medoids(),
                                          distances, nullptr, &reach);
    bool moved = false;
    for (const PositionCode code : taken.appearance) {
        moved = moved || taken.spread[code] || nearest[code] != taken.first_cluster[code];
    }
    if (recorded) {
        notes.write(*recorder.record, taken, nearest, recorder.positions);
    }
    Placement placed;
    placed.points_at = std::move(taken.points_at);
    placed.by_rank = std::move(taken.appearance);
    // The rest of the census goes before the placement's tables come.
    taken = DealtCensus(0);
    placed.cluster_of.assign(position_count, kNone);
    placed.rank_of.assign(position_count, 0);
    move_to(placed, nearest, lowest.medoids());
    placed.nearest_of = std::move(lowest).release();
    placed.reach = std::move(reach);
    return FirstPass<decltype(in_order)>{std::move(placed), moved, std::move(in_order)};
}

// What a later pass needs of the passes before it.
struct Passes {
    Placement placed;
    std::vector<Medoid> medoids;         // by ascending number, after the last pass
    std::vector<std::uint32_t> touched;  // clusters that the last pass moved points into or out of
};

// Medoid refresh of a later pass: each cluster's medoid in ascending
// number. A cluster that no point entered or left in the pass before holds
// the same members in the same order, so it keeps its medoid; the members
// are arranged only when exact sums must decide.
template <class Code, RankedMembers Kept>
std::vector<Medoid> refresh_medoids(const Passes& passes, const Kept& dealt, std::size_t points,
                                    const DistanceTable& distances, MedoidScratch& scratch,
                                    ProgressThrottle& throttle) {
    const Placement& placed = passes.placed;
    // The cluster's medoid before this pass, or kNone.
    const auto before = [&](std::uint32_t number) {
        const auto at =
            std::lower_bound(passes.medoids.begin(), passes.medoids.end(), number,
                             [](const Medoid& c, std::uint32_t n) { return c.number < n; });
        return at == passes.medoids.end() || at->number != number ? kNone : at->code;
    };
    const auto kept = [&](std::uint32_t number) -> std::optional<PositionCode> {
        if (std::binary_search(passes.touched.begin(), passes.touched.end(), number) ||
            before(number) == kNone) {
            return std::nullopt;
        }
        return before(number);
    };
    std::vector<Code> members;
    const auto members_of = [&](std::size_t first, std::size_t size) {
        if (members.empty()) {
            resize_on_huge_pages(members, points);
            members_by_rank(dealt, placed.rank_of, placed.rank_count, std::span(members),
                            &throttle);
        }
        return std::span(std::as_const(members)).subspan(first, size);
    };
    std::vector<Medoid> refreshed;
    // One cluster's points at each of its positions, in rank order: a table
    // for the cluster at hand rather than one by rank for all.
    std::vector<std::size_t> cluster_counts;
    std::size_t start = 0;
    std::size_t member_start = 0;
    while (start < placed.by_rank.size()) {
        // One cluster: a run of ranks with the same number.
        const std::uint32_t number = placed.cluster_of[placed.by_rank[start]];
        std::size_t end = start;
        std::size_t size = 0;
        cluster_counts.clear();
        while (end < placed.by_rank.size() && placed.cluster_of[placed.by_rank[end]] == number) {
            cluster_counts.push_back(placed.points_at[placed.by_rank[end++]]);
            size += cluster_counts.back();
        }
        const auto codes =
            std::span<const PositionCode>(placed.by_rank).subspan(start, end - start);
        const auto counts = std::span<const std::size_t>(cluster_counts);
        const auto previous = kept(number);
        refreshed.push_back({number, previous ? *previous
                                              : medoid_of(
                                                    codes, counts, distances, scratch,
                                                    [&] { return members_of(member_start, size); },
                                                    &throttle, before(number))});
        throttle.advance(size);
        start = end;
        member_start += size;
    }
    return refreshed;
}

// Reassignment: every present position to the nearest of the medoids,
// given in ascending number. Returns each position's new cluster, the
// medoids it is the nearest of, and their reach.
struct Reassigned {
    std::vector<std::uint32_t> nearest;
    std::vector<Medoid> nearest_of;
    std::vector<double> reach;
};

Reassigned reassign(const Placement& placed, std::span<const Medoid> medoids,
                    const DistanceTable& distances) {
    LowestByPosition lowest(placed.points_at.size());
    for (const Medoid& medoid : medoids) {
        lowest.add(medoid.number, medoid.code);
    }
    const PreviousSearch previous{placed.nearest_of, placed.cluster_of, placed.reach};
    Reassigned reassigned;
    reassigned.nearest = nearest_clusters(placed.points_at.size(), placed.by_rank, lowest.medoids(),
                                          distances, &previous, &reassigned.reach);
    reassigned.nearest_of = std::move(lowest).release();
    return reassigned;
}

// The test: the clusters that the reassignment moves points into or out
// of, ascending; none when no point moves.
std::vector<std::uint32_t> clusters_moved_between(const Placement& placed,
                                                  const std::vector<std::uint32_t>& nearest) {
    std::vector<std::uint32_t> moved_between;
    const auto make_unique = [&] {
        std::sort(moved_between.begin(), moved_between.end());
        moved_between.erase(std::unique(moved_between.begin(), moved_between.end()),
                            moved_between.end());
    };
    // A pair like the one before is left out (the positions stand by
    // cluster), and the rest made unique again each time it has doubled,
    // so that it holds a few times the clusters at most, not two numbers
    // per position moved.
    constexpr std::size_t kUniqueFrom = std::size_t{1} << 16U;
    std::size_t unique_size = 0;
    for (const PositionCode code : placed.by_rank) {
        const std::uint32_t from = placed.cluster_of[code];
        const std::uint32_t to = nearest[code];
        if (to != from &&
            (moved_between.empty() || moved_between[moved_between.size() - 2] != from ||
             moved_between.back() != to)) {
            moved_between.push_back(from);
            moved_between.push_back(to);
            if (moved_between.size() >= 2 * unique_size + kUniqueFrom) {
                make_unique();
                unique_size = moved_between.size();
            }
        }
    }
    make_unique();
    return moved_between;
}

}  // namespace

template <DealtForm Dealt>
CodedClusters<typename Dealt::code_type> refine(Dealt&& dealt, std::vector<Point> positions,
                                                std::vector<typename Dealt::code_type> arranged,
                                                ProgressThrottle& throttle,
                                                ClusteringRecord* record) {
    using Code = typename Dealt::code_type;
    const DistanceTable distances(positions);
    MedoidScratch scratch(positions.size());
    const Recorder recorder{record, positions};
    const std::size_t points = point_count(dealt);
    auto first = first_pass(std::forward<Dealt>(dealt), positions.size(), distances, scratch,
                            throttle, recorder);
    bool moved = first.moved;
    const auto in_order = std::move(first.in_order);
    // The first pass's clusters are all new: no medoid is kept into the second.
    Passes passes{std::move(first.placed), {}, {}};

    for (std::uint32_t pass = 2; moved; ++pass) {
        // The most work the pass can do: the members arranged, walked once
        // for exact sums, and every cluster settled.
        throttle.start(Progress::Step::pass, pass, 3 * std::uint64_t{points});
        passes.medoids =
            refresh_medoids<Code>(passes, in_order, points, distances, scratch, throttle);
        auto [nearest, nearest_of, reach] = reassign(passes.placed, passes.medoids, distances);
        if (record != nullptr) {
            std::uint64_t moved_points = 0;
            for (const PositionCode code : passes.placed.by_rank) {
                moved_points += nearest[code] != passes.placed.cluster_of[code]
                                    ? passes.placed.points_at[code]
                                    : 0;
            }
            record->passes.push_back(record_of_pass(passes.medoids, passes.placed.by_rank,
                                                    passes.placed.points_at, nearest, positions,
                                                    moved_points));
        }
        passes.touched = clusters_moved_between(passes.placed, nearest);
        moved = !passes.touched.empty();
        if (moved) {
            // The fresh clusters replace the working ones.
            move_to(passes.placed, nearest, nearest_of);
            passes.placed.nearest_of = std::move(nearest_of);
            passes.placed.reach = std::move(reach);
        }
    }
    const Placement& placed = passes.placed;

    CodedClusters<Code> result;
    throttle.start(Progress::Step::ordering, 0, std::uint64_t{points} + points - arranged.size());
    resize_told(arranged, points, throttle);
    members_by_rank(in_order, placed.rank_of, placed.rank_count, std::span(arranged), &throttle);
    result.members = std::move(arranged);
    result.bounds.push_back(0);
    for (std::size_t i = 0; i < placed.by_rank.size(); ++i) {
        const auto number = static_cast<std::int32_t>(placed.cluster_of[placed.by_rank[i]]);
        if (result.numbers.empty() || result.numbers.back() != number) {
            result.numbers.push_back(number);
            result.bounds.push_back(result.bounds.back());
        }
        result.bounds.back() += placed.points_at[placed.by_rank[i]];
    }
    result.positions = std::move(positions);
    return result;
}

template CodedClusters<std::uint8_t> refine(FewClusters<std::uint8_t>&&, std::vector<Point>,
                                            std::vector<std::uint8_t>, ProgressThrottle&,
                                            ClusteringRecord*);
template CodedClusters<std::uint32_t> refine(FewClusters<std::uint32_t>&&, std::vector<Point>,
                                             std::vector<std::uint32_t>, ProgressThrottle&,
                                             ClusteringRecord*);
template CodedClusters<std::uint8_t> refine(ManyClusters<std::uint8_t>&&, std::vector<Point>,
                                            std::vector<std::uint8_t>, ProgressThrottle&,
                                            ClusteringRecord*);
template CodedClusters<std::uint32_t> refine(ManyClusters<std::uint32_t>&&, std::vector<Point>,
                                             std::vector<std::uint32_t>, ProgressThrottle&,
                                             ClusteringRecord*);

}  // namespace gridmedoids::detail
