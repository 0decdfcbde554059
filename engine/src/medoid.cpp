// SPDX-License-Identifier: MIT
// The medoid search over a census: sums estimated from the counts, and
// exact member-by-member sums only where the estimates cannot decide.
#include "medoid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace gridmedoids::detail {

MedoidScratch::MedoidScratch(std::size_t position_count) : slot(position_count, kNone) {}

namespace {

// From this many census entries on, the candidates are found through lower
// bounds first: most positions of a wide cluster are too far from its
// middle to be its medoid, and a bound costs far less than an estimate.
constexpr std::size_t kBoundedFrom = 128;

// The census entries' coordinates, converted as `distance_to` converts them.
void gather_coordinates(std::span<const PositionCode> codes, std::span<const Point> positions,
                        MedoidScratch& scratch) {
    scratch.xs.resize(codes.size());
    scratch.ys.resize(codes.size());
    for (std::size_t l = 0; l < codes.size(); ++l) {
        scratch.xs[l] = static_cast<double>(positions[codes[l]].x);
        scratch.ys[l] = static_cast<double>(positions[codes[l]].y);
    }
}

// The sum of term(0), ..., term(count - 1) in four running sums: the
// estimate's bound holds for any order of addition, and the compiler may
// keep the four in vector lanes.
template <class Term>
double sum_in_four_lanes(std::size_t count, Term&& term) {
    std::array<double, 4> sum{};
    std::size_t l = 0;
    for (; l + 4 <= count; l += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            sum[lane] += term(l + lane);
        }
    }
    for (; l < count; ++l) {
        sum[0] += term(l);
    }
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Entry i's sum estimated from the counts, each distance computed as
// `distance_to` computes it.
double estimate_at(std::size_t i, const MedoidScratch& scratch) {
    const double* const xs = scratch.xs.data();
    const double* const ys = scratch.ys.data();
    const double* const weight = scratch.weight.data();
    const double x = xs[i];
    const double y = ys[i];
    return sum_in_four_lanes(scratch.weight.size(), [=](std::size_t l) {
        return weight[l] * distance_between(x, y, xs[l], ys[l]);
    });
}

// The estimates of entries `at` into scratch.estimate, each the same as
// `estimate_at` gives (the same products and additions, in the same
// order), a few at a time: one walk over the census serves them all, and
// a wide census is read from memory once for each few, not for each.
void estimate_each(std::span<const std::uint32_t> at, MedoidScratch& scratch) {
    constexpr std::size_t kAtOnce = 4;
    const double* const xs = scratch.xs.data();
    const double* const ys = scratch.ys.data();
    const double* const weight = scratch.weight.data();
    const std::size_t count = scratch.weight.size();
    std::size_t first = 0;
    for (; first + kAtOnce <= at.size(); first += kAtOnce) {
        std::array<double, kAtOnce> x{};
        std::array<double, kAtOnce> y{};
        for (std::size_t e = 0; e < kAtOnce; ++e) {
            x[e] = xs[at[first + e]];
            y[e] = ys[at[first + e]];
        }
        std::array<std::array<double, 4>, kAtOnce> sum{};
        std::size_t l = 0;
        for (; l + 4 <= count; l += 4) {
            for (std::size_t e = 0; e < kAtOnce; ++e) {
                for (std::size_t lane = 0; lane < 4; ++lane) {
                    sum[e][lane] +=
                        weight[l + lane] * distance_between(x[e], y[e], xs[l + lane], ys[l + lane]);
                }
            }
        }
        for (; l < count; ++l) {
            for (std::size_t e = 0; e < kAtOnce; ++e) {
                sum[e][0] += weight[l] * distance_between(x[e], y[e], xs[l], ys[l]);
            }
        }
        for (std::size_t e = 0; e < kAtOnce; ++e) {
            scratch.estimate[at[first + e]] = (sum[e][0] + sum[e][1]) + (sum[e][2] + sum[e][3]);
        }
    }
    for (; first < at.size(); ++first) {
        scratch.estimate[at[first]] = estimate_at(at[first], scratch);
    }
}

// The estimate of every entry.
void estimate_all(std::span<const PositionCode> codes, const DistanceTable& distances,
                  MedoidScratch& scratch) {
    const std::size_t distinct = codes.size();
    auto& estimate = scratch.estimate;
    estimate.resize(distinct);
    if (distances.table.empty()) {
        gather_coordinates(codes, distances.positions, scratch);
        for (std::size_t i = 0; i < distinct; ++i) {
            estimate[i] = estimate_at(i, scratch);
        }
        return;
    }
    // A row of the table at a time, with no test per distance.
    const double* const table = distances.table.data();
    const std::size_t width = distances.positions.size();
    const double* const weight = scratch.weight.data();
    for (std::size_t i = 0; i < distinct; ++i) {
        const double* const row = table + static_cast<std::size_t>(codes[i]) * width;
        estimate[i] =
            sum_in_four_lanes(distinct, [=](std::size_t l) { return weight[l] * row[codes[l]]; });
    }
}

std::uint64_t difference(std::uint64_t a, std::uint64_t b) { return a >= b ? a - b : b - a; }

// The census's box cut into cells, each with its members' count and offset
// sums; only cells that hold members are kept.
void take_cells(std::span<const PositionCode> codes, std::span<const std::size_t> counts,
                std::span<const Point> positions, MedoidScratch& scratch) {
    const std::size_t distinct = codes.size();
    std::int32_t low_x = positions[codes[0]].x;
    std::int32_t low_y = positions[codes[0]].y;
    for (const PositionCode code : codes) {
        low_x = std::min(low_x, positions[code].x);
        low_y = std::min(low_y, positions[code].y);
    }
    scratch.offset_x.resize(distinct);
    scratch.offset_y.resize(distinct);
    std::uint64_t width = 1;
    std::uint64_t height = 1;
    for (std::size_t l = 0; l < distinct; ++l) {
        const Point& p = positions[codes[l]];
        scratch.offset_x[l] = static_cast<std::uint32_t>(static_cast<std::int64_t>(p.x) - low_x);
        scratch.offset_y[l] = static_cast<std::uint32_t>(static_cast<std::int64_t>(p.y) - low_y);
        width = std::max<std::uint64_t>(width, std::uint64_t{scratch.offset_x[l]} + 1);
        height = std::max<std::uint64_t>(height, std::uint64_t{scratch.offset_y[l]} + 1);
    }
    // Cells on a side: about three quarters of the fourth root of the
    // entries, the fastest on wide random clusters (more cells make
    // tighter bounds, but each bound costs a distance per cell).
    const auto side = static_cast<std::uint64_t>(
        std::max(1.0, std::round(0.75 * std::sqrt(std::sqrt(static_cast<double>(distinct))))));
    auto& cells = scratch.cells;
    // Below 2^16 cells, whatever std::size_t is.
    cells.assign(static_cast<std::size_t>(side * side), CellSums{});
    for (std::size_t l = 0; l < distinct; ++l) {
        const std::uint64_t column = scratch.offset_x[l] * side / width;
        const std::uint64_t row = scratch.offset_y[l] * side / height;
        CellSums& cell = cells[static_cast<std::size_t>(row * side + column)];
        // In 64 bits wherever std::size_t is narrower.
        const std::uint64_t count = counts[l];
        cell.count += count;
        cell.x += count * scratch.offset_x[l];
        cell.y += count * scratch.offset_y[l];
    }
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [](const CellSums& cell) { return cell.count == 0; }),
                cells.end());
}

// A lower bound of entry i's sum: for each cell, the distance from i to
// the cell's mean times its count, which is at most the sum of the
// distances to its members (the distance is convex). count x offset_i -
// offset sum is exact in 64 bits; only its conversion, the squares, their
// sum and the root round.
double lower_bound_at(std::size_t i, const MedoidScratch& scratch) {
    const std::uint64_t x = scratch.offset_x[i];
    const std::uint64_t y = scratch.offset_y[i];
    double bound = 0.0;
    for (const CellSums& cell : scratch.cells) {
        const auto dx = static_cast<double>(difference(cell.count * x, cell.x));
        const auto dy = static_cast<double>(difference(cell.count * y, cell.y));
        bound += std::sqrt(dx * dx + dy * dy);
    }
    return bound;
}

// Estimates of the entries in ascending order of their lower bounds, until
// no bound left can reach the least estimate: the entries never estimated
// keep +infinity, and none of them can be the medoid.
void estimate_bounded(std::span<const PositionCode> codes, std::span<const std::size_t> counts,
                      std::span<const Point> positions, double slack, MedoidScratch& scratch) {
    const std::size_t distinct = codes.size();
    gather_coordinates(codes, positions, scratch);
    take_cells(codes, counts, positions, scratch);
    auto& lower = scratch.lower;
    lower.resize(distinct);
    for (std::size_t i = 0; i < distinct; ++i) {
        lower[i] = lower_bound_at(i, scratch);
    }
    auto& order = scratch.by_lower;
    order.resize(distinct);
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    // The order among equal bounds changes what is estimated, not the result.
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return lower[a] < lower[b]; });
    auto& estimate = scratch.estimate;
    estimate.assign(distinct, std::numeric_limits<double>::infinity());
    double least = std::numeric_limits<double>::infinity();
    for (const std::uint32_t i : order) {
        if (lower[i] * (1.0 - slack) > least * (1.0 + slack)) {
            break;
        }
        estimate[i] = estimate_at(i, scratch);
        least = std::min(least, estimate[i]);
    }
}

// The anchored search holds for boxes narrower than this: differences of
// coordinates below 2^26 have exact squares and sums of squares.
constexpr std::int64_t kAnchoredExtent = std::int64_t{1} << 26;

// The most radii p of the discs around the anchor within which the
// quadratic bound is taken, in steps of the radii (below), each with its
// own curvature: a small disc's bound curves more, a large one reaches
// farther. Each search takes the one that leaves the fewest positions to
// estimate; from kOneRadiusFrom entries on, where each walk costs more
// than the estimates it spares, only the largest.
constexpr std::array<double, 4> kMostRadii{8.0, 16.0, 32.0, 64.0};
constexpr std::size_t kOneRadiusFrom = 4096;

// The first of kMostRadii a census of `distinct` entries tries.
std::size_t first_radius(std::size_t distinct) {
    return distinct < kOneRadiusFrom ? 0 : kMostRadii.size() - 1;
}

// The step of the radii for a census of `distinct` entries in a box of
// width x height: 1 where positions stand close, else the largest power
// of two at most an eighth of their mean spacing. The anchor may lie a
// spacing from the geometric median, and the disc must reach a few times
// as far: radii of a few units leave sparse positions no disc at all.
// A power of two keeps every radius and its square exact.
double radius_step(double width, double height, std::size_t distinct) {
    const double spacing = std::sqrt(width * height / static_cast<double>(distinct));
    double step = 1.0;
    while (step * 16.0 <= spacing) {
        step *= 2.0;
    }
    return step;
}

// How many times the radii are widened, and by how much each time, before
// the bounded search is left to decide.
constexpr int kWiderTries = 2;
constexpr double kWiderRadii = 4.0;

// The most moves of the anchor towards the geometric median.
constexpr int kAnchorSteps = 8;

// The curvature of the bound within p of the anchor.
struct Curvature {
    double axx = 0;  // sum of count (I - u u^T) / (2 (r + p))
    double ayy = 0;
    double axy = 0;
    double weights = 0;  // sum of count / (2 (r + p))
};

// What one walk from an anchor gives: its estimate, and the terms of the
// quadratic lower bound of every sum within each radius of it.
struct AnchorTerms {
    double estimate = 0;
    double step = 1;                                // of the radii
    std::array<double, kMostRadii.size()> radii{};  // kMostRadii in steps
    double gx = 0;  // the sum of count x unit vector from each member to the anchor
    double gy = 0;
    std::array<Curvature, kMostRadii.size()> curvatures;  // by radius
    double others = 0;                                    // the members not at the anchor
    double at_anchor = 0;
    // Weiszfeld's step towards the members' geometric median: the mean of
    // the other members weighted by count / r.
    double toward_x = 0;
    double toward_y = 0;
    double toward_weights = 0;
};

// Adds the terms of entries first to last - 1 to `terms`, for the radii
// from kMostRadii[First] on. Every sum is a running sum in its own
// variable, added in entry order: in registers, not through memory.
template <std::size_t First>
void add_anchor_terms(double x, double y, std::size_t first, std::size_t last,
                      const MedoidScratch& scratch, AnchorTerms& terms) {
    constexpr std::size_t kRadii = kMostRadii.size() - First;
    double estimate = terms.estimate;
    double gx = terms.gx;
    double gy = terms.gy;
    double others = terms.others;
    double toward_x = terms.toward_x;
    double toward_y = terms.toward_y;
    double toward_weights = terms.toward_weights;
    std::array<double, kRadii> radii{};
    std::array<Curvature, kRadii> curvatures{};
    for (std::size_t k = 0; k < kRadii; ++k) {
        radii[k] = terms.radii[First + k];
        curvatures[k] = terms.curvatures[First + k];
    }
    const double* const xs = scratch.xs.data();
    const double* const ys = scratch.ys.data();
    const double* const weight = scratch.weight.data();
    for (std::size_t l = first; l < last; ++l) {
        const double c = weight[l];
        const double r = distance_between(x, y, xs[l], ys[l]);
        const double inverse = 1.0 / r;
        const double ux = (x - xs[l]) * inverse;
        const double uy = (y - ys[l]) * inverse;
        estimate += c * r;
        gx += c * ux;
        gy += c * uy;
        for (std::size_t k = 0; k < kRadii; ++k) {
            const double w = c / (2.0 * (r + radii[k]));
            curvatures[k].axx += w * (1.0 - ux * ux);
            curvatures[k].ayy += w * (1.0 - uy * uy);
            curvatures[k].axy -= w * (ux * uy);
            curvatures[k].weights += w;
        }
        others += c;
        toward_x += c * inverse * xs[l];
        toward_y += c * inverse * ys[l];
        toward_weights += c * inverse;
    }
    terms.estimate = estimate;
    terms.gx = gx;
    terms.gy = gy;
    terms.others = others;
    terms.toward_x = toward_x;
    terms.toward_y = toward_y;
    terms.toward_weights = toward_weights;
    for (std::size_t k = 0; k < kRadii; ++k) {
        terms.curvatures[First + k] = curvatures[k];
    }
}

// The terms from entry a, and its estimate: each distance times its
// count, added in one running sum in entry order (the anchor's own term
// is zero).
AnchorTerms anchor_terms(std::size_t a, double step, const MedoidScratch& scratch) {
    AnchorTerms terms;
    terms.step = step;
    for (std::size_t k = 0; k < kMostRadii.size(); ++k) {
        terms.radii[k] = kMostRadii[k] * step;
    }
    const double x = scratch.xs[a];
    const double y = scratch.ys[a];
    const std::size_t distinct = scratch.weight.size();
    const auto add =
        first_radius(distinct) == 0 ? add_anchor_terms<0> : add_anchor_terms<kMostRadii.size() - 1>;
    add(x, y, 0, a, scratch, terms);
    add(x, y, a + 1, distinct, scratch, terms);
    terms.at_anchor = scratch.weight[a];
    return terms;
}

// The disc of radius p (t.radii[k]) around the anchor: the least radius,
// from the step to p, whose circle lies above the margin everywhere (0
// when none does), and the terms of the bound within it.
struct Disc {
    double radius = 0;
    double error_g = 0;  // bounds of the errors of the computed gradient and curvature terms
    double error_a = 0;
    double curvature_size = 0;
    std::size_t k = 0;
};

Disc disc_of(const AnchorTerms& t, std::size_t k, double margin, std::size_t distinct) {
    const double u = 0x1p-53;
    const auto d = static_cast<double>(distinct);
    const Curvature& c = t.curvatures[k];
    Disc disc;
    disc.k = k;
    disc.error_g = 2.0 * (d + 6.0) * u * t.others;
    disc.error_a = 3.0 * (d + 16.0) * u * c.weights;
    const double g = std::abs(t.gx) + std::abs(t.gy) + 2.0 * disc.error_g;
    const double curvature = std::min(c.axx, c.ayy) - std::abs(c.axy) - 2.0 * disc.error_a;
    disc.curvature_size = std::abs(c.axx) + std::abs(c.ayy) + std::abs(c.axy) + 2.0 * disc.error_a;
    for (double rho = t.step; rho <= t.radii[k]; rho += t.step) {
        const double rise = t.at_anchor * rho - g * rho + curvature * rho * rho;
        const double rounding =
            16.0 * u * (t.at_anchor * rho + g * rho + disc.curvature_size * rho * rho);
        if (rise - rounding > margin) {
            disc.radius = rho;
            break;
        }
    }
    return disc;
}

// For each disc that proves every position outside it out, the entries
// other than the anchor, entry a, within it whose bound does not rise
// above the margin, into left[disc.k]: one walk over the entries for all
// the discs, each entry's test the one a walk for its disc alone makes.
void left_in_discs(std::size_t a, const AnchorTerms& t, std::span<const Disc> discs, double margin,
                   const MedoidScratch& scratch,
                   std::array<std::vector<std::uint32_t>, kMostRadii.size()>& left) {
    const double u = 0x1p-53;
    double widest = 0;
    for (const Disc& disc : discs) {
        left[disc.k].clear();
        widest = std::max(widest, disc.radius);
    }
    const double x = scratch.xs[a];
    const double y = scratch.ys[a];
    const std::size_t distinct = scratch.xs.size();
    for (std::size_t l = 0; l < distinct; ++l) {
        const double dx = scratch.xs[l] - x;
        const double dy = scratch.ys[l] - y;
        if (l == a || dx * dx + dy * dy > widest * widest) {
            continue;
        }
        for (const Disc& disc : discs) {
            if (dx * dx + dy * dy > disc.radius * disc.radius) {
                continue;
            }
            const Curvature& c = t.curvatures[disc.k];
            const double l1 = std::abs(dx) + std::abs(dy);
            const double rise = t.gx * dx + t.gy * dy + c.axx * dx * dx + 2.0 * c.axy * dx * dy +
                                c.ayy * dy * dy + t.at_anchor * std::sqrt(dx * dx + dy * dy);
            const double size = std::abs(t.gx) * std::abs(dx) + std::abs(t.gy) * std::abs(dy) +
                                disc.curvature_size * 2.0 * l1 * l1 + t.at_anchor * l1;
            const double low =
                rise - 2.0 * (disc.error_g * l1 + disc.error_a * l1 * l1) - 16.0 * u * size;
            if (low <= margin) {
                left[disc.k].push_back(static_cast<std::uint32_t>(l));
            }
        }
    }
}

// Estimates through a quadratic lower bound around the anchor, census
// entry a (engine/README.md, "The anchored medoid search"): positions
// whose bound rises more than the margin above the anchor's sum keep
// +infinity. False when no disc of at most the largest of kMostRadii
// proves every position outside it out, and nothing is estimated.
bool estimate_anchored(std::size_t a, const AnchorTerms& t, double slack, std::size_t distinct,
                       MedoidScratch& scratch) {
    const double margin = 2.0 * slack * t.estimate;
    std::array<Disc, kMostRadii.size()> discs{};
    std::size_t proved = 0;
    for (std::size_t k = first_radius(distinct); k < kMostRadii.size(); ++k) {
        const Disc disc = disc_of(t, k, margin, distinct);
        if (disc.radius > 0) {
            discs[proved++] = disc;
        }
    }
    if (proved == 0) {
        return false;
    }
    left_in_discs(a, t, std::span(discs).first(proved), margin, scratch, scratch.left);
    // Which radius is taken decides only how much is estimated: the first
    // that leaves the fewest.
    std::size_t fewest = discs[0].k;
    for (std::size_t i = 1; i < proved; ++i) {
        if (scratch.left[discs[i].k].size() < scratch.left[fewest].size()) {
            fewest = discs[i].k;
        }
    }
    auto& estimate = scratch.estimate;
    estimate.assign(distinct, std::numeric_limits<double>::infinity());
    estimate[a] = t.estimate;
    estimate_each(scratch.left[fewest], scratch);
    return true;
}

// The entry nearest (x, y): the anchor nearest a point the search aims at.
std::size_t entry_nearest(double x, double y, const MedoidScratch& scratch) {
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t l = 0; l < scratch.xs.size(); ++l) {
        const double dx = scratch.xs[l] - x;
        const double dy = scratch.ys[l] - y;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = l;
        }
    }
    return nearest;
}

// The anchored search from `hint` (an entry, or distinct for none) or
// from where its terms point; false when it proves too little.
bool estimate_from_anchors(std::size_t hint, std::span<const PositionCode> codes,
                           std::span<const Point> positions, double slack, MedoidScratch& scratch) {
    const std::size_t distinct = codes.size();
    gather_coordinates(codes, positions, scratch);
    double low_x = scratch.xs[0];
    double high_x = low_x;
    double low_y = scratch.ys[0];
    double high_y = low_y;
    for (std::size_t l = 0; l < distinct; ++l) {
        low_x = std::min(low_x, scratch.xs[l]);
        high_x = std::max(high_x, scratch.xs[l]);
        low_y = std::min(low_y, scratch.ys[l]);
        high_y = std::max(high_y, scratch.ys[l]);
    }
    if (high_x - low_x >= static_cast<double>(kAnchoredExtent) ||
        high_y - low_y >= static_cast<double>(kAnchoredExtent)) {
        return false;
    }
    std::size_t anchor = hint;
    if (anchor >= distinct) {
        double sum_x = 0;
        double sum_y = 0;
        double members = 0;
        for (std::size_t l = 0; l < distinct; ++l) {
            sum_x += scratch.weight[l] * scratch.xs[l];
            sum_y += scratch.weight[l] * scratch.ys[l];
            members += scratch.weight[l];
        }
        anchor = entry_nearest(sum_x / members, sum_y / members, scratch);
    }
    // Weiszfeld's steps bring the anchor near the geometric median, where
    // the medoid lies and the bound leaves few positions to estimate. They
    // decide only where the bound is taken: nothing rests on them.
    const double radii_step = radius_step(high_x - low_x + 1.0, high_y - low_y + 1.0, distinct);
    AnchorTerms terms = anchor_terms(anchor, radii_step, scratch);
    for (int step = 0; step < kAnchorSteps && terms.toward_weights > 0; ++step) {
        const double x = terms.toward_x / terms.toward_weights;
        const double y = terms.toward_y / terms.toward_weights;
        if (std::abs(x - scratch.xs[anchor]) <= 1.0 && std::abs(y - scratch.ys[anchor]) <= 1.0) {
            break;
        }
        const std::size_t next = entry_nearest(x, y, scratch);
        if (next == anchor) {
            break;
        }
        anchor = next;
        terms = anchor_terms(anchor, radii_step, scratch);
    }
    // Where no disc proves enough, discs reaching kWiderRadii times as far
    // cost one more walk, far less than the bounded search.
    for (int wider = 0; !estimate_anchored(anchor, terms, slack, distinct, scratch); ++wider) {
        if (wider == kWiderTries) {
            return false;
        }
        terms = anchor_terms(anchor, terms.step * kWiderRadii, scratch);
    }
    return true;
}

}  // namespace

std::span<const std::uint32_t> medoid_candidates(std::span<const PositionCode> codes,
                                                 std::span<const std::size_t> counts,
                                                 const DistanceTable& distances,
                                                 MedoidScratch& scratch, PositionCode hint) {
    const std::size_t distinct = codes.size();
    auto& weight = scratch.weight;
    weight.resize(distinct);
    for (std::size_t l = 0; l < distinct; ++l) {
        weight[l] = static_cast<double>(counts[l]);
    }
    // Each position's sum from the member counts. The exact sum (added member
    // by member, rounding each time) lies within `slack` of this estimate, by
    // the standard error bound of recursive summation of non-negative terms
    // with a fourfold margin; only positions that may reach the least sum
    // need the exact sum.
    const std::size_t members = std::accumulate(counts.begin(), counts.end(), std::size_t{0});
    const double slack = static_cast<double>(members + distinct + 4) * 0x1p-51;
    // The cells' sums are exact below 2^32 members.
    if (distinct >= kBoundedFrom && distances.table.empty() &&
        members <= std::numeric_limits<std::uint32_t>::max()) {
        const auto hinted = std::find(codes.begin(), codes.end(), hint);
        const auto hint_entry = static_cast<std::size_t>(hinted - codes.begin());
        if (!estimate_from_anchors(hint_entry, codes, distances.positions, slack, scratch)) {
            estimate_bounded(codes, counts, distances.positions, slack, scratch);
        }
    } else {
        estimate_all(codes, distances, scratch);
    }
    const auto& estimate = scratch.estimate;
    const double least_upper = *std::min_element(estimate.begin(), estimate.end()) * (1.0 + slack);
    auto& candidates = scratch.candidates;
    candidates.clear();
    for (std::size_t i = 0; i < distinct; ++i) {
        if (estimate[i] * (1.0 - slack) <= least_upper) {
            candidates.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return candidates;
}

template <class Code>
std::uint32_t least_exact_sum(std::span<const Code> members, std::span<const PositionCode> codes,
                              std::span<const std::uint32_t> candidates,
                              const DistanceTable& distances, MedoidScratch& scratch,
                              ProgressThrottle* throttle) {
    const std::size_t distinct = codes.size();
    const std::size_t width = candidates.size();
    for (std::size_t l = 0; l < distinct; ++l) {
        scratch.slot[codes[l]] = static_cast<std::uint32_t>(l);
    }
    auto& rows = scratch.rows;
    rows.resize(width * distinct);
    for (std::size_t c = 0; c < width; ++c) {
        for (std::size_t l = 0; l < distinct; ++l) {
            rows[c * distinct + l] = distances(codes[candidates[c]], codes[l]);
        }
    }
    // All candidates' sums in one walk over the members in list order.
    auto& sums = scratch.sums;
    sums.assign(width, 0.0);
    for_each_block(members.size(), throttle, [&](std::size_t first, std::size_t last) {
        for (const Code code : members.subspan(first, last - first)) {
            // A member outside the census given: not the members' census.
            if (code >= scratch.slot.size() || scratch.slot[code] == kNone) {
                throw std::invalid_argument("a member whose position is not in the census");
            }
            const std::size_t l = scratch.slot[code];
            for (std::size_t c = 0; c < width; ++c) {
                sums[c] += rows[c * distinct + l];
            }
        }
    });
    for (const PositionCode code : codes) {
        scratch.slot[code] = kNone;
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

template std::uint32_t least_exact_sum(std::span<const std::uint8_t>, std::span<const PositionCode>,
                                       std::span<const std::uint32_t>, const DistanceTable&,
                                       MedoidScratch&, ProgressThrottle*);
template std::uint32_t least_exact_sum(std::span<const std::uint32_t>,
                                       std::span<const PositionCode>,
                                       std::span<const std::uint32_t>, const DistanceTable&,
                                       MedoidScratch&, ProgressThrottle*);

}  // namespace gridmedoids::detail
