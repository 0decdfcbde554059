// SPDX-License-Identifier: MIT
// The nearest medoid of each position: among all medoids when they are few
// or tabled, else through a grid of cells over the medoids' box, searched
// in rings around the position's cell until no cell left can hold a medoid
// as near as the nearest found.
#include "nearest.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "counting.hpp"

namespace gridmedoids::detail {
namespace {

// The nearest medoid offered so far. Offered in ascending number, the
// strict less-than alone keeps the lowest number on ties; offered in any
// order, the number decides between equal distances.
struct Nearest {
    double distance = std::numeric_limits<double>::infinity();
    std::uint32_t number = kNone;

    void offer(double d, std::uint32_t from) {
        if (d < distance || (d == distance && from < number)) {
            distance = d;
            number = from;
        }
    }
};

// A medoid as the cells hold it: its coordinates converted as
// `distance_to` converts them.
struct CellMedoid {
    double x;
    double y;
    std::uint32_t number;
};

// The medoids' box cut into square cells of `side`, each cell's medoids in
// ascending number.
struct MedoidCells {
    std::int64_t low_x = 0;
    std::int64_t low_y = 0;
    std::int64_t side = 1;
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    std::vector<std::size_t> starts;  // cell c: medoids [starts[c], starts[c + 1])
    std::vector<CellMedoid> medoids;
};

MedoidCells cells_of(std::span<const Medoid> medoids, std::span<const Point> positions) {
    MedoidCells cells;
    std::int64_t high_x = positions[medoids.front().code].x;
    std::int64_t high_y = positions[medoids.front().code].y;
    cells.low_x = high_x;
    cells.low_y = high_y;
    for (const Medoid& medoid : medoids) {
        const Point& p = positions[medoid.code];
        cells.low_x = std::min<std::int64_t>(cells.low_x, p.x);
        cells.low_y = std::min<std::int64_t>(cells.low_y, p.y);
        high_x = std::max<std::int64_t>(high_x, p.x);
        high_y = std::max<std::int64_t>(high_y, p.y);
    }
    const std::int64_t width = high_x - cells.low_x + 1;
    const std::int64_t height = high_y - cells.low_y + 1;
    const auto count = static_cast<double>(medoids.size());
    // About two medoids a cell, and no more columns or rows than medoids
    // when the box is long and thin: at most 2.5 cells a medoid, plus one.
    const double square = std::ceil(
        std::sqrt(2.0 * static_cast<double>(width) * static_cast<double>(height) / count));
    const double thin = std::ceil(static_cast<double>(std::max(width, height)) / count);
    cells.side = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::max(square, thin)));
    cells.columns = (width + cells.side - 1) / cells.side;
    cells.rows = (height + cells.side - 1) / cells.side;
    const auto cell_of = [&](const Medoid& medoid) {
        const Point& p = positions[medoid.code];
        return static_cast<std::size_t>(((p.y - cells.low_y) / cells.side) * cells.columns +
                                        (p.x - cells.low_x) / cells.side);
    };
    // A stable sort by cell keeps each cell's medoids in ascending number.
    cells.medoids.resize(medoids.size());
    counting_sort(
        medoids.size(), static_cast<std::size_t>(cells.columns * cells.rows), nullptr,
        [&](std::size_t i) { return cell_of(medoids[i]); },
        [&](std::size_t i, std::size_t to) {
            const Point& p = positions[medoids[i].code];
            cells.medoids[to] = {static_cast<double>(p.x), static_cast<double>(p.y),
                                 medoids[i].number};
        });
    std::vector<std::size_t> sizes(static_cast<std::size_t>(cells.columns * cells.rows), 0);
    for (const Medoid& medoid : medoids) {
        ++sizes[cell_of(medoid)];
    }
    cells.starts = starts_from(std::move(sizes));
    cells.starts.push_back(medoids.size());
    return cells;
}

// The sum of squares of integer offsets dx, dy >= 0 (below 2^32, so exact
// as doubles), as `distance_between` adds it before its root.
double square_of_offsets(std::int64_t dx, std::int64_t dy) {
    const auto x = static_cast<double>(dx);
    const auto y = static_cast<double>(dy);
    return x * x + y * y;
}

// A sum of squares above this roots to more than `distance`, so most
// comparisons with the nearest found need no root (engine/README.md,
// "Squares beyond the nearest found").
double squares_beyond(double distance) { return distance * distance * (1.0 + 0x1p-48); }

// The nearest of `nearest` and the medoids of the cells to p. Every computed distance from p to a
// medoid of a cell is at least the computed distance of the offsets from p to the cell's rows and
// columns (engine/README.md, "The nearest medoid through cells"), so a cell whose offsets give more
// than the nearest found so far holds no medoid that wins or ties. The medoid numbered `excluded`
// is passed over.
Nearest nearest_in_cells(const MedoidCells& cells, const Point& p, Nearest nearest,
                         std::uint32_t excluded) {
    const std::int64_t px = p.x;
    const std::int64_t py = p.y;
    const std::int64_t column =
        px < cells.low_x ? 0 : std::min((px - cells.low_x) / cells.side, cells.columns - 1);
    const std::int64_t row =
        py < cells.low_y ? 0 : std::min((py - cells.low_y) / cells.side, cells.rows - 1);
    const auto x = static_cast<double>(px);
    const auto y = static_cast<double>(py);
    double beyond = squares_beyond(nearest.distance);
    // Whether a sum of squares roots to more than the nearest found.
    const auto farther = [&](double square) {
        return square > beyond || std::sqrt(square) > nearest.distance;
    };
    const auto visit = [&](std::int64_t c, std::int64_t r) {
        const std::int64_t left = cells.low_x + c * cells.side;
        const std::int64_t top = cells.low_y + r * cells.side;
        const std::int64_t dx =
            std::max({std::int64_t{0}, left - px, px - (left + cells.side - 1)});
        const std::int64_t dy = std::max({std::int64_t{0}, top - py, py - (top + cells.side - 1)});
        if (farther(square_of_offsets(dx, dy))) {
            return;
        }
        const auto cell = static_cast<std::size_t>(r * cells.columns + c);
        for (std::size_t m = cells.starts[cell]; m < cells.starts[cell + 1]; ++m) {
            // The sum of squares as `distance_between` adds it: a medoid
            // whose root is more than the nearest neither wins nor ties.
            const CellMedoid& medoid = cells.medoids[m];
            const double mx = x - medoid.x;
            const double my = y - medoid.y;
            const double square = mx * mx + my * my;
            if (medoid.number != excluded && square <= beyond) {
                nearest.offer(std::sqrt(square), medoid.number);
                beyond = squares_beyond(nearest.distance);
            }
        }
    };
    for (std::int64_t ring = 0;; ++ring) {
        const std::int64_t first_row = std::max<std::int64_t>(0, row - ring);
        const std::int64_t last_row = std::min(cells.rows - 1, row + ring);
        const std::int64_t first_column = std::max<std::int64_t>(0, column - ring);
        const std::int64_t last_column = std::min(cells.columns - 1, column + ring);
        for (std::int64_t r = first_row; r <= last_row; ++r) {
            if (r == row - ring || r == row + ring) {
                for (std::int64_t c = first_column; c <= last_column; ++c) {
                    visit(c, r);
                }
            } else {
                if (column - ring >= 0) {
                    visit(column - ring, r);
                }
                if (ring > 0 && column + ring < cells.columns) {
                    visit(column + ring, r);
                }
            }
        }
        // The cells beyond this ring lie at least `gap` away in x or in y.
        std::int64_t gap = std::numeric_limits<std::int64_t>::max();
        if (column - ring > 0) {
            gap = std::min(gap, px - (cells.low_x + (column - ring) * cells.side - 1));
        }
        if (column + ring < cells.columns - 1) {
            gap = std::min(gap, cells.low_x + (column + ring + 1) * cells.side - px);
        }
        if (row - ring > 0) {
            gap = std::min(gap, py - (cells.low_y + (row - ring) * cells.side - 1));
        }
        if (row + ring < cells.rows - 1) {
            gap = std::min(gap, cells.low_y + (row + ring + 1) * cells.side - py);
        }
        if (gap == std::numeric_limits<std::int64_t>::max() || farther(square_of_offsets(gap, 0))) {
            return nearest;
        }
    }
}

// The medoids of one search: in cells when they are many, else listed in
// ascending number.
struct MedoidSearch {
    bool in_cells = false;
    MedoidCells cells;
    std::vector<CellMedoid> listed;
};

MedoidSearch search_of(std::span<const Medoid> medoids, std::span<const Point> positions) {
    MedoidSearch search;
    search.in_cells = medoids.size() >= kIndexedFrom;
    if (search.in_cells) {
        search.cells = cells_of(medoids, positions);
        return search;
    }
    for (const Medoid& medoid : medoids) {
        const Point& p = positions[medoid.code];
        search.listed.push_back(
            {static_cast<double>(p.x), static_cast<double>(p.y), medoid.number});
    }
    return search;
}

// The nearest of `nearest` and the search's medoids to p, but the one
// numbered `excluded`.
Nearest nearest_of(const MedoidSearch& search, const Point& p, Nearest nearest,
                   std::uint32_t excluded = kNone) {
    if (search.in_cells) {
        return nearest_in_cells(search.cells, p, nearest, excluded);
    }
    // The sums of squares first, each as `distance_between` adds it: only
    // those within a relative 2^-48 of the least can take the least root
    // (engine/README.md, "The roots of the nearest sums of squares").
    const auto x = static_cast<double>(p.x);
    const auto y = static_cast<double>(p.y);
    std::array<double, kIndexedFrom> squares{};
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t m = 0; m < search.listed.size(); ++m) {
        const double dx = x - search.listed[m].x;
        const double dy = y - search.listed[m].y;
        squares[m] = search.listed[m].number == excluded ? std::numeric_limits<double>::infinity()
                                                         : dx * dx + dy * dy;
        least = std::min(least, squares[m]);
    }
    const double near = least * (1.0 + 0x1p-48);
    for (std::size_t m = 0; m < search.listed.size(); ++m) {
        if (squares[m] <= near && search.listed[m].number != excluded) {
            nearest.offer(std::sqrt(squares[m]), search.listed[m].number);
        }
    }
    return nearest;
}

// The lowest-numbered medoids' entry for `number`, when it has one.
const Medoid* entry_of(std::span<const Medoid> medoids, std::uint32_t number) {
    const auto at = std::lower_bound(medoids.begin(), medoids.end(), number,
                                     [](const Medoid& m, std::uint32_t n) { return m.number < n; });
    return at != medoids.end() && at->number == number ? &*at : nullptr;
}

// Each medoid's index among `medoids` by its number: through a table when
// the numbers are few beside the medoids, else by binary search.
struct Entries {
    std::span<const Medoid> medoids;
    std::vector<std::uint32_t> by_number;  // empty when searched

    // The index of `number`'s entry, or medoids.size() when it has none.
    [[nodiscard]] std::size_t of(std::uint32_t number) const {
        if (!by_number.empty()) {
            return number < by_number.size() ? by_number[number] : medoids.size();
        }
        const Medoid* const at = entry_of(medoids, number);
        return at == nullptr ? medoids.size() : static_cast<std::size_t>(at - medoids.data());
    }
};

Entries entries_of(std::span<const Medoid> medoids) {
    Entries entries{medoids, {}};
    const std::size_t numbers = medoids.empty() ? 0 : std::size_t{medoids.back().number} + 1;
    if (numbers <= 4 * medoids.size() + 1024) {
        entries.by_number.assign(numbers, static_cast<std::uint32_t>(medoids.size()));
        for (std::size_t i = 0; i < medoids.size(); ++i) {
            entries.by_number[medoids[i].number] = static_cast<std::uint32_t>(i);
        }
    }
    return entries;
}

// A previous medoid's positions all keep it when every fresh medoid lies
// more than this many times its reach away (engine/README.md, "Clusters far
// from every fresh medoid"): twice, and a margin far above the rounding.
constexpr double kKeptReach = 2.0 + 0x1p-30;

// A position whose sum of squares to its medoid is below this keeps it
// from rivals `away`: its computed distance times kKeptReach, as computed,
// is below `away` (engine/README.md, "Kept by their squares"), so no root is
// taken where the test of distances would keep it too.
double squares_kept_below(double away) {
    const double root = away / kKeptReach;
    return root * root * (1.0 - 0x1p-45);
}

}  // namespace

std::vector<std::uint32_t> nearest_clusters(
    std::size_t position_count, std::span<const PositionCode> present,
    std::span<const Medoid> medoids, const DistanceTable& distances, const PreviousSearch* previous,
    std::vector<double>* reach, std::vector<std::uint32_t>* kept_whole) {
    std::vector<std::uint32_t> nearest(position_count, kNone);
    if (reach != nullptr) {
        reach->clear();
    }
    if (kept_whole != nullptr) {
        kept_whole->clear();
    }
    if (!distances.table.empty()) {
        for (const PositionCode code : present) {
            Nearest best;
            for (const Medoid& medoid : medoids) {
                best.offer(distances(code, medoid.code), medoid.number);
            }
            nearest[code] = best.number;
        }
        return nearest;
    }
    if (reach != nullptr) {
        reach->assign(medoids.size(), 0.0);
    }
    // The greatest computed distance from each medoid to a position gone to it.
    const Entries entries = entries_of(medoids);
    const auto went = [&](PositionCode code, const Nearest& found) {
        nearest[code] = found.number;
        if (reach != nullptr) {
            double& far = (*reach)[entries.of(found.number)];
            far = std::max(far, found.distance);
        }
    };
    // Each position's search stands alone: when every position is present
    // they go in code order, which reads the tables by code in order.
    const auto for_each_present = [&](auto&& visit) {
        if (present.size() == position_count) {
            for (PositionCode code = 0; code < position_count; ++code) {
                visit(code);
            }
        } else {
            for (const PositionCode code : present) {
                visit(code);
            }
        }
    };
    const auto positions = distances.positions;
    const MedoidSearch all = search_of(medoids, positions);
    if (previous == nullptr) {
        for_each_present(
            [&](PositionCode code) { went(code, nearest_of(all, positions[code], {})); });
        return nearest;
    }
    // The medoids that were not there, at their place and number, when the
    // previous search was made, and which of that search's are still there.
    std::vector<Medoid> fresh;
    std::vector<bool> still(previous->medoids.size(), false);
    std::vector<const Medoid*> moved_to(previous->medoids.size(), nullptr);
    for (const Medoid& medoid : medoids) {
        const Medoid* const before = entry_of(previous->medoids, medoid.number);
        if (before == nullptr || before->code != medoid.code) {
            fresh.push_back(medoid);
            if (before != nullptr) {
                moved_to[static_cast<std::size_t>(before - previous->medoids.data())] = &medoid;
            }
        } else {
            still[static_cast<std::size_t>(before - previous->medoids.data())] = true;
        }
    }
    const MedoidSearch since = search_of(fresh, positions);
    // Each medoid of the search before, how far from it the nearest medoid
    // is that could take its positions: for one still there, the nearest
    // fresh medoid; for one that moved, the nearest other medoid from where
    // it went, and the nearest other fresh one from there. Beyond kKeptReach
    // times its reach, its positions keep it unsearched and its reach
    // carries over.
    std::vector<double> rivals_away(previous->medoids.size(), 0.0);
    std::vector<double> fresh_away(previous->medoids.size(), 0.0);
    std::vector<bool> keeps(previous->medoids.size(), false);
    for (std::size_t i = 0; i < rivals_away.size(); ++i) {
        if (moved_to[i] != nullptr) {
            const Point& at = positions[moved_to[i]->code];
            rivals_away[i] = nearest_of(all, at, {}, moved_to[i]->number).distance;
            fresh_away[i] = nearest_of(since, at, {}, moved_to[i]->number).distance;
        }
        if (still[i]) {
            const Medoid& medoid = previous->medoids[i];
            rivals_away[i] = nearest_of(since, positions[medoid.code], {}).distance;
            keeps[i] = !previous->reach.empty() && rivals_away[i] > previous->reach[i] * kKeptReach;
            if (keeps[i] && reach != nullptr) {
                double& far = (*reach)[entries.of(medoid.number)];
                far = std::max(far, previous->reach[i]);
            }
            if (keeps[i] && kept_whole != nullptr) {
                kept_whole->push_back(medoid.number);
            }
        }
    }
    // What a position reads of its medoid in the search before, side by
    // side: where it stood, where it went, and how far its rivals are.
    struct Was {
        double x;
        double y;
        double now_x = 0.0;
        double now_y = 0.0;
        double rivals_away;
        double fresh_away;
        double rivals_below;  // sums of squares that keep it from its rivals
        double fresh_below;   // and from the fresh ones
        bool keeps;
        bool still;
        bool moved;
    };
    std::vector<Was> was_of;
    was_of.reserve(previous->medoids.size());
    for (std::size_t i = 0; i < previous->medoids.size(); ++i) {
        const Point& at = positions[previous->medoids[i].code];
        Was was{static_cast<double>(at.x),
                static_cast<double>(at.y),
                0.0,
                0.0,
                rivals_away[i],
                fresh_away[i],
                squares_kept_below(rivals_away[i]),
                squares_kept_below(fresh_away[i]),
                keeps[i],
                still[i],
                moved_to[i] != nullptr};
        if (was.moved) {
            const Point& now = positions[moved_to[i]->code];
            was.now_x = static_cast<double>(now.x);
            was.now_y = static_cast<double>(now.y);
        }
        was_of.push_back(was);
    }
    // The greatest sum of squares from each medoid to a position kept by
    // its square alone: rooted into the reach at the end, the same as the
    // greatest root, as the root is monotone.
    std::vector<double> reach_squares(reach != nullptr ? medoids.size() : 0, 0.0);
    const auto stayed = [&](PositionCode code, std::uint32_t number, double square) {
        nearest[code] = number;
        if (reach != nullptr) {
            double& far = reach_squares[entries.of(number)];
            far = std::max(far, square);
        }
    };
    const Entries entries_before = entries_of(previous->medoids);
    const auto search = [&](PositionCode code) {
        const std::uint32_t was_number = previous->cluster_of[code];
        const Was& was = was_of[entries_before.of(was_number)];
        if (was.keeps) {
            nearest[code] = was_number;
            return;
        }
        const Point& p = positions[code];
        const auto x = static_cast<double>(p.x);
        const auto y = static_cast<double>(p.y);
        // Each sum of squares as `distance_between` adds it, rooted only
        // where it must be compared as a distance.
        const auto square_to = [&](double to_x, double to_y) {
            const double dx = x - to_x;
            const double dy = y - to_y;
            return dx * dx + dy * dy;
        };
        if (!was.still) {
            // A position whose medoid moved stays with it where every other
            // medoid is more than twice as far from it; it is offered first
            // elsewhere, which spares the search the cells farther than it.
            Nearest moved;
            if (was.moved) {
                const double square = square_to(was.now_x, was.now_y);
                if (square < was.rivals_below) {
                    stayed(code, was_number, square);
                    return;
                }
                moved.offer(std::sqrt(square), was_number);
                if (was.rivals_away > moved.distance * kKeptReach) {
                    went(code, moved);
                    return;
                }
                // Every medoid still there was farther than its medoid's old
                // place, or as far with a higher number: where the medoid
                // came no farther, only the fresh ones can beat it.
                const double before = square_to(was.x, was.y);
                if (square <= before || moved.distance <= std::sqrt(before)) {
                    if (square < was.fresh_below) {
                        stayed(code, was_number, square);
                        return;
                    }
                    went(code, was.fresh_away > moved.distance * kKeptReach
                                   ? moved
                                   : nearest_of(since, p, moved));
                    return;
                }
            }
            went(code, nearest_of(all, p, moved));
            return;
        }
        // It beat every medoid that is still there: only the fresh ones can
        // beat it now, and only those at most twice as far from its medoid.
        const double square = square_to(was.x, was.y);
        if (square < was.rivals_below) {
            stayed(code, was_number, square);
            return;
        }
        const Nearest kept{std::sqrt(square), was_number};
        if (was.rivals_away > kept.distance * kKeptReach) {
            went(code, kept);
            return;
        }
        went(code, nearest_of(since, p, kept));
    };
    // The clusters kept whole by number, where the numbers are few beside
    // the medoids: most of their positions take their cluster at one look.
    std::vector<std::uint8_t> whole(entries_before.by_number.size(), 0);
    for (std::size_t i = 0; i < previous->medoids.size(); ++i) {
        if (keeps[i] && !whole.empty()) {
            whole[previous->medoids[i].number] = 1;
        }
    }
    for_each_present([&](PositionCode code) {
        const std::uint32_t was_number = previous->cluster_of[code];
        if (was_number < whole.size() && whole[was_number] != 0) {
            nearest[code] = was_number;
        } else {
            search(code);
        }
    });
    for (std::size_t i = 0; i < reach_squares.size(); ++i) {
        (*reach)[i] = std::max((*reach)[i], std::sqrt(reach_squares[i]));
    }
    return nearest;
}

}  // namespace gridmedoids::detail
