// SPDX-License-Identifier: MIT
// The reassignment's search through cells of the medoids' box, and its
// search that measures only the new medoids, against every medoid measured
// in ascending number: the nearest, the lowest number on ties, where ties
// are equal computed distances (which far off need not be equal true ones).
#include "nearest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "gridmedoids/coded_positions.hpp"

namespace gridmedoids::detail {
namespace {

// The direct rule: every medoid in ascending number, strict less-than.
std::vector<std::uint32_t> every_medoid(std::span<const Point> positions,
                                        std::span<const Medoid> medoids) {
    std::vector<std::uint32_t> nearest(positions.size(), kNone);
    for (std::size_t code = 0; code < positions.size(); ++code) {
        double best = std::numeric_limits<double>::infinity();
        for (const Medoid& medoid : medoids) {
            const Point& m = positions[medoid.code];
            const double d = distance_to(positions[code], m.x, m.y);
            if (d < best) {
                best = d;
                nearest[code] = medoid.number;
            }
        }
    }
    return nearest;
}

struct Layout {
    std::string name;
    std::int64_t x0, y0, width, height, step;  // positions x0 + i step, within the box
    std::int64_t medoid_width, medoid_height;  // the medoids' part of the box, from its corner
    // Far off: positions in the box's two opposite corners only, each of
    // `width` by `height`, the corners 2^32 - width apart.
    bool opposite_corners = false;
};

std::vector<Point> positions_of(const Layout& layout, std::size_t count, std::mt19937& gen) {
    std::vector<Point> positions;
    std::unordered_set<std::uint64_t> taken;
    const auto offset = [&](std::int64_t extent) {
        return std::uniform_int_distribution<std::int64_t>(0, extent / layout.step - 1)(gen) *
               layout.step;
    };
    while (positions.size() < count) {
        std::int64_t x = layout.x0 + offset(layout.width);
        std::int64_t y = layout.y0 + offset(layout.height);
        if (layout.opposite_corners && gen() % 2 == 0) {
            x = std::int64_t{INT32_MAX} - (x - layout.x0);
            y = std::int64_t{INT32_MAX} - (y - layout.y0);
        }
        const Point p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        if (taken.insert(position_key(p)).second) {
            positions.push_back(p);
        }
    }
    return positions;
}

// `count` medoids at distinct positions, numbered in ascending order with
// gaps; positions inside the medoids' part of the box first.
std::vector<Medoid> medoids_of(const Layout& layout, std::span<const Point> positions,
                               std::size_t count, std::mt19937& gen) {
    std::vector<PositionCode> inside;
    for (PositionCode code = 0; code < positions.size(); ++code) {
        const Point& p = positions[code];
        if (p.x - layout.x0 < layout.medoid_width && p.y - layout.y0 < layout.medoid_height) {
            inside.push_back(code);
        }
    }
    std::shuffle(inside.begin(), inside.end(), gen);
    inside.resize(std::min(count, inside.size()));
    std::vector<Medoid> medoids;
    std::uint32_t number = 0;
    for (const PositionCode code : inside) {
        number += 1 + static_cast<std::uint32_t>(gen() % 3);
        medoids.push_back({number, code});
    }
    return medoids;
}

const Layout kLayouts[] = {
    // On a lattice of step 5: many positions at equal distances from two
    // medoids, on cell edges too.
    {"lattice", 0, 0, 200, 200, 5, 200, 200},
    {"lattice, medoids in a corner", -100, -100, 300, 300, 3, 60, 60},
    {"unit lattice", 0, 0, 40, 40, 1, 40, 40},
    {"thin box", 0, 0, 1'000'000, 3, 1, 1'000'000, 3},
    {"tall box", 7, -9, 2, 500'000, 1, 2, 500'000},
    // Distances near 2^32, whose squares round: different distances
    // compute to the same double.
    {"opposite corners", INT32_MIN, INT32_MIN, 64, 64, 1, 64, 64, true},
    {"full range", INT32_MIN, INT32_MIN, std::int64_t{1} << 32, std::int64_t{1} << 32, 1 << 20,
     std::int64_t{1} << 32, std::int64_t{1} << 32},
};

TEST(NearestThroughCells, EqualsEveryMedoidInAscendingNumber) {
    std::mt19937 gen(30);
    for (const Layout& layout : kLayouts) {
        for (const std::size_t medoid_count : {16U, 17U, 40U, 300U, 1000U}) {
            const auto positions = positions_of(layout, 1200, gen);
            const auto medoids = medoids_of(layout, positions, medoid_count, gen);
            std::vector<PositionCode> present(positions.size());
            std::iota(present.begin(), present.end(), PositionCode{0});
            const DistanceTable distances(positions, 0);
            EXPECT_EQ(nearest_clusters(positions.size(), present, medoids, distances),
                      every_medoid(positions, medoids))
                << layout.name << ", " << medoids.size() << " medoids";
        }
    }
}

// The position nearest `p` moved by up to `reach` in x and y, among those
// no medoid of `medoids` stands on.
PositionCode near_free(std::span<const Point> positions, std::span<const Medoid> medoids,
                       const Point& p, std::int64_t reach, std::mt19937& gen) {
    std::uniform_int_distribution<std::int64_t> offset(-reach, reach);
    const std::int64_t x = std::clamp<std::int64_t>(p.x + offset(gen), INT32_MIN, INT32_MAX);
    const std::int64_t y = std::clamp<std::int64_t>(p.y + offset(gen), INT32_MIN, INT32_MAX);
    PositionCode best = 0;
    double least = std::numeric_limits<double>::infinity();
    for (PositionCode code = 0; code < positions.size(); ++code) {
        const bool taken = std::any_of(medoids.begin(), medoids.end(),
                                       [&](const Medoid& m) { return m.code == code; });
        const double d = distance_to(positions[code], static_cast<std::int32_t>(x),
                                     static_cast<std::int32_t>(y));
        if (!taken && d < least) {
            least = d;
            best = code;
        }
    }
    return best;
}

TEST(NearestThroughCells, FewMedoidsMovingPassByPassEqualEveryMedoid) {
    // Few medoids, each pass some of them a short way, now and then a
    // number going and another coming: every pass's search, from the
    // search before, against every medoid.
    std::mt19937 gen(32);
    for (const Layout& layout : kLayouts) {
        for (const std::size_t medoid_count : {1U, 2U, 6U, 15U}) {
            for (const bool all_present : {true, false}) {
                const auto positions = positions_of(layout, 600, gen);
                auto medoids = medoids_of(layout, positions, medoid_count, gen);
                std::vector<PositionCode> present;
                for (PositionCode code = 0; code < positions.size(); ++code) {
                    if (all_present || code % 3 != 0) {
                        present.push_back(code);
                    }
                }
                const DistanceTable distances(positions, 0);
                auto nearest = nearest_clusters(positions.size(), present, medoids, distances);
                const std::int64_t reach =
                    std::max<std::int64_t>(2, std::min(layout.width, layout.height) / 40);
                for (int pass = 2; pass <= 40; ++pass) {
                    auto after = medoids;
                    for (Medoid& medoid : after) {
                        if (gen() % 2 == 0) {
                            medoid.code =
                                near_free(positions, after, positions[medoid.code], reach, gen);
                        }
                    }
                    if (pass % 9 == 0 && after.size() > 1) {
                        after.erase(after.begin() +
                                    static_cast<std::ptrdiff_t>(gen() % after.size()));
                    } else if (pass % 13 == 0) {
                        const PositionCode code =
                            near_free(positions, after, positions[0], reach, gen);
                        after.push_back({after.back().number + 1, code});
                    }
                    const PreviousSearch previous{medoids, nearest};
                    auto next =
                        nearest_clusters(positions.size(), present, after, distances, &previous);
                    auto expected = every_medoid(positions, after);
                    for (PositionCode code = 0; code < positions.size(); ++code) {
                        if (!all_present && code % 3 == 0) {
                            expected[code] = kNone;
                        }
                    }
                    ASSERT_EQ(next, expected)
                        << layout.name << ", " << after.size() << " medoids, pass " << pass;
                    medoids = std::move(after);
                    nearest = std::move(next);
                }
            }
        }
    }
}

TEST(NearestThroughCells, AfterMedoidsMovedEqualsEveryMedoid) {
    // The search before, over medoids of which some move, some go and some
    // come: positions whose nearest stayed are measured against the new
    // ones only.
    std::mt19937 gen(31);
    for (const Layout& layout : kLayouts) {
        for (const std::size_t medoid_count : {16U, 60U, 500U}) {
            for (const unsigned changed_in : {2U, 10U, 1000U}) {
                const auto positions = positions_of(layout, 1000, gen);
                const auto before = medoids_of(layout, positions, medoid_count, gen);
                const auto spare = medoids_of(layout, positions, medoid_count, gen);
                std::vector<PositionCode> present(positions.size());
                std::iota(present.begin(), present.end(), PositionCode{0});
                const auto cluster_of = every_medoid(positions, before);
                // Every changed_in-th medoid moves to a spare position, or
                // goes; a new number sometimes comes beside it.
                std::vector<Medoid> after;
                std::unordered_set<PositionCode> used;
                for (const Medoid& medoid : before) {
                    used.insert(medoid.code);
                }
                std::size_t next_spare = 0;
                const auto spare_code = [&]() -> std::optional<PositionCode> {
                    while (next_spare < spare.size()) {
                        const PositionCode code = spare[next_spare++].code;
                        if (used.insert(code).second) {
                            return code;
                        }
                    }
                    return std::nullopt;
                };
                for (std::size_t i = 0; i < before.size(); ++i) {
                    Medoid medoid = before[i];
                    if (gen() % changed_in == 0) {
                        const auto code = spare_code();
                        if (!code || gen() % 4 == 0) {
                            continue;  // gone
                        }
                        medoid.code = *code;
                    }
                    after.push_back(medoid);
                    const bool gap =
                        i + 1 == before.size() || before[i + 1].number > medoid.number + 1;
                    if (gap && gen() % changed_in == 0) {
                        if (const auto code = spare_code()) {
                            after.push_back({medoid.number + 1, *code});
                        }
                    }
                }
                const DistanceTable distances(positions, 0);
                const PreviousSearch previous{before, cluster_of};
                EXPECT_EQ(nearest_clusters(positions.size(), present, after, distances, &previous),
                          every_medoid(positions, after))
                    << layout.name << ", " << after.size() << " medoids, one in " << changed_in
                    << " changed";
            }
        }
    }
}

// Each medoid's reach from a search: the greatest computed distance to a
// position gone to it.
std::vector<double> reach_of(std::span<const Point> positions, std::span<const Medoid> medoids,
                             std::span<const PositionCode> present,
                             std::span<const std::uint32_t> nearest) {
    std::vector<double> reach(medoids.size(), 0.0);
    for (const PositionCode code : present) {
        const auto at = std::find_if(medoids.begin(), medoids.end(),
                                     [&](const Medoid& m) { return m.number == nearest[code]; });
        const Point& m = positions[at->code];
        reach[static_cast<std::size_t>(at - medoids.begin())] =
            std::max(reach[static_cast<std::size_t>(at - medoids.begin())],
                     distance_to(positions[code], m.x, m.y));
    }
    return reach;
}

TEST(NearestThroughCells, MedoidsMovingWithTheirReachCarriedEqualEveryMedoid) {
    // Pass by pass, each search given the one before with the reach it
    // gave: a few medoids move a short way, now and then a number goes or
    // comes, so that whole clusters keep their medoid unsearched, single
    // positions keep theirs, and the rest are searched. The reach given
    // must cover every position gone to each medoid, carried over or not.
    std::mt19937 gen(33);
    std::size_t kept_whole_seen = 0;  // clusters told kept whole, over every layout
    for (const Layout& layout : kLayouts) {
        for (const std::size_t medoid_count : {6U, 20U, 80U, 200U}) {
            const auto positions = positions_of(layout, 600, gen);
            auto medoids = medoids_of(layout, positions, medoid_count, gen);
            std::vector<PositionCode> present;
            for (PositionCode code = 0; code < positions.size(); ++code) {
                if (code % 5 != 0) {
                    present.push_back(code);
                }
            }
            const DistanceTable distances(positions, 0);
            std::vector<double> reach;
            auto nearest =
                nearest_clusters(positions.size(), present, medoids, distances, nullptr, &reach);
            const std::int64_t step =
                std::max<std::int64_t>(2, std::min(layout.width, layout.height) / 30);
            for (int pass = 2; pass <= 16; ++pass) {
                std::unordered_set<PositionCode> used;
                for (const Medoid& medoid : medoids) {
                    used.insert(medoid.code);
                }
                // A free position within `step` of p on both axes, or p's own code.
                const auto moved = [&](PositionCode from) {
                    const Point& p = positions[from];
                    std::vector<PositionCode> near;
                    for (PositionCode code = 0; code < positions.size(); ++code) {
                        const Point& q = positions[code];
                        if (std::abs(std::int64_t{q.x} - p.x) <= step &&
                            std::abs(std::int64_t{q.y} - p.y) <= step && used.count(code) == 0) {
                            near.push_back(code);
                        }
                    }
                    const PositionCode to = near.empty() ? from : near[gen() % near.size()];
                    used.insert(to);
                    return to;
                };
                auto after = medoids;
                for (Medoid& medoid : after) {
                    if (gen() % 6 == 0) {
                        medoid.code = moved(medoid.code);
                    }
                }
                if (pass % 5 == 0 && after.size() > 1) {
                    after.erase(after.begin() + static_cast<std::ptrdiff_t>(gen() % after.size()));
                } else if (pass % 7 == 0) {
                    after.push_back({after.back().number + 1, moved(after.front().code)});
                }
                const PreviousSearch previous{medoids, nearest, reach};
                std::vector<double> next_reach;
                std::vector<std::uint32_t> kept_whole;
                auto next = nearest_clusters(positions.size(), present, after, distances, &previous,
                                             &next_reach, &kept_whole);
                // A cluster told kept whole keeps every position it had.
                ASSERT_TRUE(std::is_sorted(kept_whole.begin(), kept_whole.end()));
                kept_whole_seen += kept_whole.size();
                for (const PositionCode code : present) {
                    if (std::binary_search(kept_whole.begin(), kept_whole.end(), nearest[code])) {
                        ASSERT_EQ(next[code], nearest[code])
                            << layout.name << ", position " << code << ", pass " << pass;
                    }
                }
                auto expected = every_medoid(positions, after);
                for (PositionCode code = 0; code < positions.size(); code += 5) {
                    expected[code] = kNone;
                }
                ASSERT_EQ(next, expected)
                    << layout.name << ", " << after.size() << " medoids, pass " << pass;
                const auto least_reach = reach_of(positions, after, present, next);
                ASSERT_EQ(next_reach.size(), after.size());
                for (std::size_t i = 0; i < after.size(); ++i) {
                    ASSERT_GE(next_reach[i], least_reach[i])
                        << layout.name << ", medoid " << after[i].number << ", pass " << pass;
                }
                medoids = std::move(after);
                nearest = std::move(next);
                reach = std::move(next_reach);
            }
        }
    }
    // Medoids a step away from most clusters' rivals: many clusters kept whole.
    EXPECT_GT(kept_whole_seen, 0U);
}

TEST(NearestThroughCells, AMedoidTwiceAsFarTiesWithTheLowerNumber) {
    // The position (1, 0), its medoid now at (0, 0) (number 5), and number
    // 2 at (2, 0), twice as far from that medoid and as far from the
    // position: the tie goes to number 2, whether number 5 stayed and 2 is
    // new beside it, 5 moved there and 2 was there before, or 5 came nearer
    // from (-1, 0) and 2 is new.
    struct Case {
        std::string name;
        PositionCode two_before;   // number 2's medoid in the search before
        PositionCode five_before;  // number 5's
    };
    const Case cases[] = {
        {"its medoid stayed, the other is new", 3, 1},
        {"its medoid moved, the other stayed", 2, 0},
        {"its medoid came nearer, the other is new", 3, 4},
    };
    for (const Case& c : cases) {
        // Beyond the first four, far-off positions keep the distances untabled.
        std::vector<Point> positions{{1, 0}, {0, 0}, {2, 0}, {40, 40}, {-1, 0}};
        for (std::int32_t i = 0; positions.size() < 300; ++i) {
            positions.push_back({1000 + i, 1000});
        }
        const std::vector<Medoid> before{{2, c.two_before}, {5, c.five_before}};
        const std::vector<Medoid> after{{2, 2}, {5, 1}};
        const std::vector<PositionCode> present{0, 1, 2};
        const DistanceTable distances(positions, 0);
        const auto cluster_of = every_medoid(positions, before);
        const auto reach = reach_of(positions, before, present, cluster_of);
        const PreviousSearch previous{before, cluster_of, reach};
        const auto nearest =
            nearest_clusters(positions.size(), present, after, distances, &previous);
        EXPECT_EQ(nearest[0], 2U) << c.name;
        EXPECT_EQ(nearest[1], 5U) << c.name;
        EXPECT_EQ(nearest[2], 2U) << c.name;
    }
}

TEST(NearestThroughCells, AMedoidMovedFartherLosesToOneThatStayed) {
    // The position (0, 0) went to number 1 at (-2, 0) rather than to number
    // 7 at (2, 1), which stays; number 1 moves on to (-3, 0), farther than
    // 7 but not twice as far from 7 as from the position, so 7 takes it.
    // Among few medoids, and among many in cells, the rest far off.
    for (const std::size_t far_medoids : {0U, 20U}) {
        std::vector<Point> positions{{0, 0}, {-2, 0}, {-3, 0}, {2, 1}};
        for (std::int32_t i = 0; positions.size() < 300; ++i) {
            positions.push_back({5000 + 7 * i, -4000});
        }
        std::vector<Medoid> before{{1, 1}, {7, 3}};
        for (std::size_t i = 0; i < far_medoids; ++i) {
            before.push_back(
                {static_cast<std::uint32_t>(10 + i), static_cast<PositionCode>(4 + i)});
        }
        auto after = before;
        after[0].code = 2;
        const std::vector<PositionCode> present{0};
        const DistanceTable distances(positions, 0);
        const auto cluster_of = every_medoid(positions, before);
        ASSERT_EQ(cluster_of[0], 1U);
        const PreviousSearch previous{before, cluster_of};
        EXPECT_EQ(nearest_clusters(positions.size(), present, after, distances, &previous)[0], 7U)
            << after.size() << " medoids";
    }
}

TEST(NearestThroughCells, TiesAcrossCellsGoToTheLowestNumber) {
    // A position equally far from four medoids on both axes, in cells
    // around its own and on their edges, the lowest number not the first
    // that the search meets.
    for (const std::int32_t d : {1, 7, 50}) {
        std::vector<Point> positions{{0, 0}};
        std::vector<Medoid> medoids;
        // Sixteen medoids on a line far below make the cells; the position
        // and its tied medoids lie above them.
        for (std::int32_t i = 0; i < 16; ++i) {
            positions.push_back({i * 40 - 300, -1000});
        }
        for (const Point& tied : {Point{d, 0}, Point{-d, 0}, Point{0, d}, Point{0, -d}}) {
            positions.push_back(tied);
        }
        std::vector<std::uint32_t> numbers{9, 3, 7, 1};  // the tied ones
        for (PositionCode code = 1; code < positions.size(); ++code) {
            medoids.push_back({code <= 16 ? 100 + code : numbers[code - 17], code});
        }
        std::sort(medoids.begin(), medoids.end(),
                  [](const Medoid& a, const Medoid& b) { return a.number < b.number; });
        const std::vector<PositionCode> present{0};
        const DistanceTable distances(positions, 0);
        EXPECT_EQ(nearest_clusters(positions.size(), present, medoids, distances)[0], 1U)
            << "at distance " << d;
    }
}

// The origin, position 0, goes to the medoid at position 2, as with every
// medoid searched: the tied one of the lowest number.
void expect_tie_to_the_tied_medoid(const std::vector<Point>& positions,
                                   const std::vector<Medoid>& medoids, const std::string& where) {
    const DistanceTable distances(positions, 0);
    const std::vector<PositionCode> present{0};
    const auto expected = every_medoid(positions, medoids);
    EXPECT_EQ(expected[0], 2U);
    EXPECT_EQ(nearest_clusters(positions.size(), present, medoids, distances)[0], expected[0])
        << medoids.size() << " medoids" << where;
}

TEST(NearestThroughCells, DifferentSquaresWithTheSameRootTie) {
    // Far off, sums of squares near 2^62 are 2^10 apart, roots near 2^31
    // 2^-22: medoids whose sums of squares differ can root to the same
    // distance, and then the lowest number wins, not the least square.
    // Medoids (x, y) near the circle of radius 2^31 - 1 about the origin.
    const std::int32_t radius = INT32_MAX;
    const Point origin{0, 0};
    const double root = distance_to(origin, radius, 0);
    const auto square = [](std::int32_t x, std::int32_t y) {
        return static_cast<double>(x) * x + static_cast<double>(y) * y;
    };
    std::vector<Point> tied;
    for (std::int32_t x = radius - 1; x > radius - 4000 && tied.size() < 40; --x) {
        const auto y = static_cast<std::int32_t>(
            std::sqrt(static_cast<double>(radius) * radius - static_cast<double>(x) * x));
        for (const std::int32_t dy : {-1, 0, 1}) {
            if (distance_to(origin, x, y + dy) == root && square(x, y + dy) != square(radius, 0)) {
                tied.push_back({x, y + dy});
            }
        }
    }
    ASSERT_GE(tied.size(), 2U) << "no tie of different squares found";
    // The medoid at (radius, 0) numbered last, a tied one with a different
    // square first, the rest between: few medoids (listed) and many (cells).
    for (const std::size_t count : {2U, 5U, 15U, 16U, 40U}) {
        std::vector<Point> positions{origin, {radius, 0}};
        for (std::size_t i = 0; i + 1 < count && i < tied.size(); ++i) {
            positions.push_back(tied[i]);
        }
        std::vector<Medoid> medoids;
        for (PositionCode code = 2; code < positions.size(); ++code) {
            medoids.push_back({code, code});
        }
        medoids.push_back({1000, 1});
        expect_tie_to_the_tied_medoid(positions, medoids, "");
    }
    // Many medoids in cells, rows of the box: the medoid at (radius, 0) is
    // met first, in the origin's own cell, and the tied ones, of lower
    // numbers and larger squares, in the rows after it. The rest stand
    // beyond the radius.
    std::vector<Point> positions{origin, {radius, 0}};
    positions.insert(positions.end(), tied.begin(), tied.end());
    for (std::int32_t i = 1; positions.size() < 20; ++i) {
        positions.push_back({radius, 300'000 * i});
    }
    std::vector<Medoid> medoids{{1000, 1}};
    for (PositionCode code = 2; code < positions.size(); ++code) {
        medoids.push_back({code < 2 + tied.size() ? code : 2000 + code, code});
    }
    std::sort(medoids.begin(), medoids.end(),
              [](const Medoid& a, const Medoid& b) { return a.number < b.number; });
    expect_tie_to_the_tied_medoid(positions, medoids, " in cells");
}

}  // namespace
}  // namespace gridmedoids::detail
