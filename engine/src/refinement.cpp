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
// and by place in the member order (the present positions only), which a
// pass reads front to back. Counts of points take 32 bits: the engine takes
// fewer than 2^32 - 1 points.
struct ClusterRun {
    std::uint32_t number;
    // cppcheck-suppress unusedStructMember ; read through structured bindings
    std::size_t end;  // one past its last place in `by_rank`
};

struct Placement {
    std::vector<std::uint32_t> cluster_of;  // by code: its cluster's number
    std::vector<PositionCode> by_rank;      // the present codes by rank, then by first appearance
    std::vector<std::uint32_t> points;      // by place: the points at by_rank's code there
    std::vector<std::uint32_t> rank_at;     // by place: the rank of by_rank's code there
    std::vector<ClusterRun> clusters;       // by_rank's runs of one cluster, ascending
    std::uint32_t rank_count = 0;           // distinct ranks
    // The medoids that `cluster_of` is the nearest of (the lowest number at
    // each medoid position, ascending), and their reach in that search.
    std::vector<Medoid> nearest_of;
    std::vector<double> reach;
};

// The ranks by code, as the arrangement of the members takes them.
std::vector<std::uint32_t> ranks_by_code(const Placement& placed) {
    std::vector<std::uint32_t> rank(placed.cluster_of.size(), 0);
    for (std::size_t i = 0; i < placed.by_rank.size(); ++i) {
        rank[placed.by_rank[i]] = placed.rank_at[i];
    }
    return rank;
}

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
// the clusters' medoids at its start in ascending number; `points`, the
// points at each of `present`; `nearest`, each present position's new
// cluster; `moved`, the points it moved.
PassRecord record_of_pass(std::span<const Medoid> medoids, std::span<const PositionCode> present,
                          std::span<const std::uint32_t> points,
                          const std::vector<std::uint32_t>& nearest,
                          std::span<const Point> positions, std::uint64_t moved) {
    PassRecord record;
    record.moved = moved;
    for (const Medoid& medoid : medoids) {
        record.centres.push_back(
            {static_cast<std::int32_t>(medoid.number), positions[medoid.code]});
    }
    std::map<std::uint32_t, std::uint64_t> sizes;
    for (std::size_t i = 0; i < present.size(); ++i) {
        const PositionCode code = present[i];
        const std::uint32_t number = nearest[code];
        const Point& medoid = positions[std::lower_bound(medoids.begin(), medoids.end(), number,
                                                         [](const Medoid& c, std::uint32_t n) {
                                                             return c.number < n;
                                                         })
                                            ->code];
        sizes[number] += points[i];
        record.total_distance +=
            static_cast<double>(points[i]) * distance_to(positions[code], medoid.x, medoid.y);
    }
    for (const auto& [number, size] : sizes) {
        record.sizes.push_back({static_cast<std::int32_t>(number), size});
    }
    return record;
}

// Where the passes are recorded, when they are.
struct Recorder {
    ClusteringRecord* record = nullptr;
    std::span<const Point> positions;
};

// Up to this many medoids, the places among them that the sort by cluster
// goes by are held in bytes.
constexpr std::size_t kMostPlacesInBytes = 256;

// Each medoid's place among `medoids` (ascending numbers) by its number:
// through a table when the numbers are few beside the medoids, else by
// binary search.
struct PlaceOf {
    std::span<const Medoid> medoids;
    std::vector<std::uint32_t> by_number;  // empty when searched

    explicit PlaceOf(std::span<const Medoid> of) : medoids(of) {
        const std::size_t numbers = medoids.empty() ? 0 : std::size_t{medoids.back().number} + 1;
        if (numbers <= 4 * medoids.size() + 1024) {
            by_number.assign(numbers, 0);
            for (std::size_t i = 0; i < medoids.size(); ++i) {
                by_number[medoids[i].number] = static_cast<std::uint32_t>(i);
            }
        }
    }

    [[nodiscard]] std::size_t operator()(std::uint32_t number) const {
        if (!by_number.empty()) {
            return by_number[number];
        }
        return static_cast<std::size_t>(
            std::lower_bound(medoids.begin(), medoids.end(), number,
                             [](const Medoid& m, std::uint32_t n) { return m.number < n; }) -
            medoids.begin());
    }
};

// Moves every present position to `nearest` (by code, each a number of
// `medoids`, which are in ascending number) by a stable sort of the
// positions by their new cluster's place among `medoids`, held in `Place`:
// the order stays sorted by the old rank within each new cluster, which
// gives the new ranks. Returns the clusters that points moved into or out
// of, ascending; none when no point moved, and then the placement is the
// same as before.
template <class Place>
std::vector<std::uint32_t> move_by_place(Placement& placed, std::vector<std::uint32_t> nearest,
                                         std::span<const Medoid> medoids,
                                         std::span<const std::uint32_t> kept_whole) {
    const std::size_t count = placed.by_rank.size();
    // The old clusters by code are not read here: their room goes first.
    placed.cluster_of = std::move(nearest);
    const std::vector<std::uint32_t>& cluster_of = placed.cluster_of;
    const PlaceOf place_of(medoids);
    std::vector<Place> place(count);
    std::vector<std::size_t> sizes(medoids.size(), 0);
    // A pair like the one before is left out (the positions stand by
    // cluster), and the rest made unique again each time it has doubled,
    // so that it holds a few times the clusters at most, not two numbers
    // per position moved.
    std::vector<std::uint32_t> moved_between;
    const auto make_unique = [&] {
        std::sort(moved_between.begin(), moved_between.end());
        moved_between.erase(std::unique(moved_between.begin(), moved_between.end()),
                            moved_between.end());
    };
    constexpr std::size_t kUniqueFrom = std::size_t{1} << 16U;
    std::size_t unique_size = 0;
    // The places first, in a loop of their own: its loads from the table by
    // code are independent, so many are under way at once. A cluster kept
    // whole holds the same positions, which need no look, and moves none.
    const auto kept = [&](std::uint32_t number) {
        return std::binary_search(kept_whole.begin(), kept_whole.end(), number);
    };
    std::size_t first = 0;
    for (const auto [number, end] : placed.clusters) {
        if (kept(number)) {
            std::fill(place.begin() + static_cast<std::ptrdiff_t>(first),
                      place.begin() + static_cast<std::ptrdiff_t>(end),
                      static_cast<Place>(place_of(number)));
        } else {
            for (std::size_t i = first; i < end; ++i) {
                place[i] = static_cast<Place>(place_of(cluster_of[placed.by_rank[i]]));
            }
        }
        first = end;
    }
    // Before the first pass's move there are no clusters to move from.
    for (std::size_t i = first; i < count; ++i) {
        place[i] = static_cast<Place>(place_of(cluster_of[placed.by_rank[i]]));
        ++sizes[place[i]];
    }
    first = 0;
    for (const auto [from, end] : placed.clusters) {
        if (kept(from)) {
            sizes[place_of(from)] += end - first;
            first = end;
            continue;
        }
        for (std::size_t i = first; i < end; ++i) {
            ++sizes[place[i]];
            const std::uint32_t to = medoids[place[i]].number;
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
        first = end;
    }
    make_unique();

    std::vector<PositionCode> codes(count);
    std::vector<std::uint32_t> ranks(count);
    std::vector<std::uint32_t> points(count);
    std::vector<std::size_t> next = starts_from(sizes);
    scatter(
        count, std::span(next), nullptr, [&](std::size_t i) { return std::size_t{place[i]}; },
        [&](std::size_t i, std::size_t to) {
            codes[to] = placed.by_rank[i];
            ranks[to] = placed.rank_at[i];
            points[to] = placed.points[i];
        });
    // The new ranks overwrite the old in place, the old rank of the one
    // before kept aside.
    placed.clusters.clear();
    std::uint32_t rank = 0;
    std::uint32_t old_before = 0;
    std::size_t end = 0;
    for (std::size_t p = 0; p < sizes.size(); ++p) {
        if (sizes[p] == 0) {
            continue;
        }
        const std::size_t start = end;
        end += sizes[p];
        placed.clusters.push_back({medoids[p].number, end});
        for (std::size_t i = start; i < end; ++i) {
            const std::uint32_t old = ranks[i];
            rank += i > 0 && (i == start || old != old_before) ? 1U : 0U;
            old_before = old;
            ranks[i] = rank;
        }
    }
    placed.rank_count = count == 0 ? 0 : rank + 1;
    placed.by_rank = std::move(codes);
    placed.rank_at = std::move(ranks);
    placed.points = std::move(points);
    return moved_between;
}

// `kept_whole`: the clusters, ascending, whose every position is known to
// stay in it.
std::vector<std::uint32_t> move_to(Placement& placed, std::vector<std::uint32_t> nearest,
                                   std::span<const Medoid> medoids,
                                   std::span<const std::uint32_t> kept_whole = {}) {
    if (medoids.size() <= kMostPlacesInBytes) {
        return move_by_place<std::uint8_t>(placed, std::move(nearest), medoids, kept_whole);
    }
    return move_by_place<std::uint32_t>(placed, std::move(nearest), medoids, kept_whole);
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
        std::vector<std::uint32_t> points;
        for (const PositionCode code : taken.appearance) {
            points.push_back(taken.points_at[code]);
        }
        record.passes.push_back(
            record_of_pass(medoids, taken.appearance, points, nearest, positions, moved_points));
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
    auto nearest = nearest_clusters(position_count, taken.appearance, lowest.medoids(), distances,
                                    nullptr, &reach);
    bool moved = false;
    for (const PositionCode code : taken.appearance) {
        moved = moved || taken.spread[code] || nearest[code] != taken.first_cluster[code];
    }
    if (recorded) {
        notes.write(*recorder.record, taken, nearest, recorder.positions);
    }
    Placement placed;
    placed.by_rank = std::move(taken.appearance);
    placed.points.reserve(placed.by_rank.size());
    for (const PositionCode code : placed.by_rank) {
        placed.points.push_back(taken.points_at[code]);
    }
    // The rest of the census goes before the placement's tables come.
    taken = DealtCensus(0);
    // Every position starts at rank 0.
    placed.rank_at.assign(placed.by_rank.size(), 0);
    move_to(placed, std::move(nearest), lowest.medoids());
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
            members_by_rank(dealt, std::span<const std::uint32_t>(ranks_by_code(placed)),
                            placed.rank_count, std::span(members), &throttle);
        }
        return std::span(std::as_const(members)).subspan(first, size);
    };
    std::vector<Medoid> refreshed;
    // One cluster's points at each of its positions, in rank order: a table
    // for the cluster at hand rather than one by rank for all.
    std::vector<std::size_t> cluster_counts;
    std::size_t start = 0;
    std::size_t member_start = 0;
    for (const auto [number, end] : placed.clusters) {
        std::size_t size = 0;
        cluster_counts.clear();
        for (std::size_t i = start; i < end; ++i) {
            cluster_counts.push_back(placed.points[i]);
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
    std::vector<std::uint32_t> kept_whole;  // clusters whose positions all stayed unlooked at
};

Reassigned reassign(const Placement& placed, std::span<const Medoid> medoids,
                    const DistanceTable& distances) {
    LowestByPosition lowest(placed.cluster_of.size());
    for (const Medoid& medoid : medoids) {
        lowest.add(medoid.number, medoid.code);
    }
    const PreviousSearch previous{placed.nearest_of, placed.cluster_of, placed.reach};
    Reassigned reassigned;
    reassigned.nearest =
        nearest_clusters(placed.cluster_of.size(), placed.by_rank, lowest.medoids(), distances,
                         &previous, &reassigned.reach, &reassigned.kept_whole);
    reassigned.nearest_of = std::move(lowest).release();
    return reassigned;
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
        auto [nearest, nearest_of, reach, kept_whole] =
            reassign(passes.placed, passes.medoids, distances);
        if (record != nullptr) {
            std::uint64_t moved_points = 0;
            for (std::size_t i = 0; i < passes.placed.by_rank.size(); ++i) {
                const PositionCode code = passes.placed.by_rank[i];
                moved_points +=
                    nearest[code] != passes.placed.cluster_of[code] ? passes.placed.points[i] : 0;
            }
            record->passes.push_back(record_of_pass(passes.medoids, passes.placed.by_rank,
                                                    passes.placed.points, nearest, positions,
                                                    moved_points));
        }
        // The fresh clusters replace the working ones; when no point moved
        // they are the same.
        passes.touched = move_to(passes.placed, std::move(nearest), nearest_of, kept_whole);
        moved = !passes.touched.empty();
        if (moved) {
            passes.placed.nearest_of = std::move(nearest_of);
            passes.placed.reach = std::move(reach);
        }
    }
    const Placement& placed = passes.placed;

    CodedClusters<Code> result;
    throttle.start(Progress::Step::ordering, 0, std::uint64_t{points} + points - arranged.size());
    resize_told(arranged, points, throttle);
    members_by_rank(in_order, std::span<const std::uint32_t>(ranks_by_code(placed)),
                    placed.rank_count, std::span(arranged), &throttle);
    result.members = std::move(arranged);
    result.bounds.push_back(0);
    std::size_t start = 0;
    for (const auto [number, end] : placed.clusters) {
        result.numbers.push_back(static_cast<std::int32_t>(number));
        result.bounds.push_back(result.bounds.back());
        for (; start < end; ++start) {
            result.bounds.back() += placed.points[start];
        }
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
