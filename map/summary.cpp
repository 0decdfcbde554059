// SPDX-License-Identifier: MIT
#include "summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/formats/decimal.hpp"

namespace gridmedoids::map {
namespace {

// A point's silhouette width from its mean distance to its own cluster, a,
// and to the nearest other, b; 0 where both are 0.
double silhouette_width(double a, double b) {
    const double larger = std::max(a, b);
    return larger == 0 ? 0.0 : (b - a) / larger;
}

// Clusters at least this large are searched on the report's own table of
// positions, when it is small: tabling its distances costs nothing beside
// them. Smaller ones are coded afresh on their own positions.
constexpr std::size_t kOnWholeTable = std::size_t{1} << 16U;

// The silhouettes read the distance from every position to each cluster's
// positions: up to this many positions (8 MiB of distances) a table is
// still faster than a square root each (the map took half the time on a
// report of 1000 positions in 100 clusters spread over all of them).
constexpr std::size_t kSilhouetteTabledPositions = 1024;

// A cluster's distinct positions with their counts.
struct Entry {
    std::uint32_t code;
    std::uint64_t count;
};

// Takes into `census` the census of `members`, as take_census takes it
// (codes in order of first appearance), counted straight by code, with no
// table between code and count: `counts`, by position all 0, is left all 0.
template <class Code>
void census_by_code(std::span<const Code> members, std::span<std::size_t> counts,
                    Census<Code>& census) {
    census.codes.clear();
    census.counts.clear();
    for (const Code code : members) {
        if (counts[code]++ == 0) {
            census.codes.push_back(code);
        }
    }
    for (const Code code : census.codes) {
        census.counts.push_back(counts[code]);
        counts[code] = 0;
    }
}

// A cluster's medoid by the engine's search, from its census. A small
// cluster is searched on its own positions, those of `census`; `slot`, a
// table by position all kNone, serves to recode the members and is left
// all kNone. One with at least as many members as the report has
// positions, past byte codes, is searched where it lies: the search's
// scratch by position then costs no more than a walk over the members, and
// recoding them would cost more.
template <class Code>
std::uint32_t medoid_code(std::span<const Point> positions, std::span<const Code> members,
                          const Census<Code>& census, std::span<std::uint32_t> slot) {
    if (census.codes.size() == 1) {
        return census.codes.front();
    }
    if (positions.size() > kMostByteCoded && members.size() >= positions.size()) {
        return *find_medoid(positions, members, census);
    }
    std::vector<Point> own;
    own.reserve(census.codes.size());
    for (const Code code : census.codes) {
        slot[code] = static_cast<std::uint32_t>(own.size());
        own.push_back(positions[code]);
    }
    const auto recoded = [&](auto narrow_or_wide) {
        using Local = decltype(narrow_or_wide);
        std::vector<Local> codes(members.size());
        std::transform(members.begin(), members.end(), codes.begin(),
                       [&](Code code) { return static_cast<Local>(slot[code]); });
        return census
            .codes[*find_medoid(std::span<const Point>(own), std::span<const Local>(codes))];
    };
    const std::uint32_t medoid =
        census.codes.size() <= kMostByteCoded ? recoded(std::uint8_t{}) : recoded(std::uint32_t{});
    for (const Code code : census.codes) {
        slot[code] = kNone;
    }
    return medoid;
}

// Each cluster's members' distances to its medoid, added in report order as
// the method adds a medoid's sum. Each sum is one chain of additions, so
// four clusters are walked side by side: their chains overlap.
template <class Code>
std::vector<double> distance_sums(std::span<const std::span<const Code>> members,
                                  std::span<const std::uint32_t> medoids,
                                  std::span<const Entry> entries,
                                  std::span<const std::size_t> bounds, std::size_t position_count,
                                  const DistanceTable& distances) {
    constexpr std::size_t kLanes = 4;
    std::vector<double> sums(members.size(), 0.0);
    std::array<std::vector<double>, kLanes> to_medoid;
    for (auto& table : to_medoid) {
        table.resize(position_count);
    }
    for (std::size_t group = 0; group < members.size(); group += kLanes) {
        const std::size_t lanes = std::min(kLanes, members.size() - group);
        std::array<std::span<const Code>, kLanes> left{};
        std::array<double, kLanes> sum{};
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const std::size_t c = group + lane;
            for (std::size_t e = bounds[c]; e < bounds[c + 1]; ++e) {
                to_medoid[lane][entries[e].code] = distances(entries[e].code, medoids[c]);
            }
            left[lane] = members[c];
        }
        // Side by side as far as the shortest goes, then again on the rest.
        for (;;) {
            std::size_t together = SIZE_MAX;
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                if (!left[lane].empty()) {
                    together = std::min(together, left[lane].size());
                }
            }
            if (together == SIZE_MAX) {
                break;
            }
            for (std::size_t i = 0; i < together; ++i) {
                for (std::size_t lane = 0; lane < lanes; ++lane) {
                    if (i < left[lane].size()) {
                        sum[lane] += to_medoid[lane][left[lane][i]];
                    }
                }
            }
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                left[lane] = left[lane].subspan(std::min(together, left[lane].size()));
            }
        }
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            sums[group + lane] = sum[lane];
        }
    }
    return sums;
}

// Each point's silhouette from the clusters' censuses: a point's mean
// distance to the rest of its cluster against the least mean distance to
// another cluster's members. Points at one position share both. Adds each
// cluster's mean width to its figures and returns the mean of all points.
double silhouettes(const DistanceTable& distances, std::size_t position_count,
                   std::span<const Entry> entries, std::span<const std::size_t> bounds,
                   std::vector<ClusterFigures>& clusters, std::uint64_t points,
                   const SilhouetteProgress& progress) {
    // Told after about this many distances, a few times a second at most.
    constexpr std::uint64_t kToldEvery = std::uint64_t{1} << 24U;
    std::uint64_t untold = 0;
    struct Nearest {
        double mean = std::numeric_limits<double>::infinity();
        std::size_t cluster = SIZE_MAX;
    };
    std::vector<Nearest> best(position_count);
    std::vector<Nearest> second(position_count);
    std::vector<double> own_sum(entries.size());
    std::vector<double> sums(position_count);
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t e = bounds[c]; e < bounds[c + 1]; ++e) {
            const auto count = static_cast<double>(entries[e].count);
            for (std::uint32_t p = 0; p < position_count; ++p) {
                sums[p] += count * distances(p, entries[e].code);
            }
            untold += position_count;
            if (untold >= kToldEvery && progress) {
                progress(e + 1, entries.size());
                untold = 0;
            }
        }
        const auto size = static_cast<double>(clusters[c].points);
        for (std::size_t p = 0; p < position_count; ++p) {
            const Nearest here{sums[p] / size, c};
            if (here.mean < best[p].mean) {
                second[p] = best[p];
                best[p] = here;
            } else if (here.mean < second[p].mean) {
                second[p] = here;
            }
        }
        for (std::size_t e = bounds[c]; e < bounds[c + 1]; ++e) {
            own_sum[e] = sums[entries[e].code];
        }
    }
    double all = 0;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        double widths = 0;
        if (clusters[c].points > 1) {
            const auto others = static_cast<double>(clusters[c].points - 1);
            for (std::size_t e = bounds[c]; e < bounds[c + 1]; ++e) {
                const std::uint32_t p = entries[e].code;
                const double a = own_sum[e] / others;
                const double b = best[p].cluster != c ? best[p].mean : second[p].mean;
                widths += static_cast<double>(entries[e].count) * silhouette_width(a, b);
            }
        }
        clusters[c].silhouette = widths / static_cast<double>(clusters[c].points);
        all += widths;
    }
    return all / static_cast<double>(points);
}

// The medoids in order of x, for the search of each point's nearest other
// medoid: outward from the point's x, stopping once the difference in x
// alone reaches the least square found, so that with the medoids spread
// across the plane a point reads few of them.
struct MedoidsByX {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::size_t> cluster;

    explicit MedoidsByX(const std::vector<ClusterFigures>& clusters) {
        std::vector<std::size_t> order(clusters.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return clusters[a].medoid.x < clusters[b].medoid.x;
        });
        for (const std::size_t c : order) {
            x.push_back(static_cast<double>(clusters[c].medoid.x));
            y.push_back(static_cast<double>(clusters[c].medoid.y));
            cluster.push_back(c);
        }
    }

    // The least square distance from (px, py) to a medoid of a cluster
    // other than `own`. The squares are those distance_between roots, and a
    // rounded sum of squares is never below its first term, so the medoids
    // passed by cannot be nearer.
    [[nodiscard]] double nearest_other(double px, double py, std::size_t own) const {
        double least = std::numeric_limits<double>::infinity();
        const auto from =
            static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), px) - x.begin());
        const auto visit = [&](std::size_t i) {
            const double dx = px - x[i];
            if (dx * dx >= least) {
                return false;
            }
            const double dy = py - y[i];
            const double square = dx * dx + dy * dy;
            least = cluster[i] != own && square < least ? square : least;
            return true;
        };
        for (std::size_t i = from; i < x.size() && visit(i); ++i) {
        }
        for (std::size_t i = from; i-- > 0 && visit(i);) {
        }
        return least;
    }
};

// Each point's medoid silhouette: its distance a to its own cluster's
// medoid against the least distance b to another cluster's medoid, (b - a)
// / max(a, b), or 0 where both are 0. Points at one position share it. The
// root of the least square is the least distance: the root keeps the order.
// Adds each cluster's mean width to its figures and returns the mean of all
// points.
double medoid_silhouettes(std::span<const Point> positions, std::span<const Entry> entries,
                          std::span<const std::size_t> bounds,
                          std::vector<ClusterFigures>& clusters, std::uint64_t points) {
    const MedoidsByX medoids(clusters);
    double all = 0;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const auto mx = static_cast<double>(clusters[c].medoid.x);
        const auto my = static_cast<double>(clusters[c].medoid.y);
        double widths = 0;
        for (std::size_t e = bounds[c]; e < bounds[c + 1]; ++e) {
            const auto x = static_cast<double>(positions[entries[e].code].x);
            const auto y = static_cast<double>(positions[entries[e].code].y);
            const double a = distance_between(x, y, mx, my);
            const double b = std::sqrt(medoids.nearest_other(x, y, c));
            widths += static_cast<double>(entries[e].count) * silhouette_width(a, b);
        }
        clusters[c].silhouette = widths / static_cast<double>(clusters[c].points);
        all += widths;
    }
    return all / static_cast<double>(points);
}

}  // namespace

Summary summarize(Report report, SilhouetteChoice choice, const SilhouetteProgress& progress) {
    Summary summary;
    summary.points = report.points;
    const std::span<const Point> positions(report.positions);
    const DistanceTable distances(positions, kSilhouetteTabledPositions);

    std::vector<std::uint32_t> order(report.clusters.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return report.clusters[a].number < report.clusters[b].number;
    });

    std::vector<Entry> entries;
    std::vector<std::size_t> bounds{0};
    std::vector<std::uint32_t> slot(positions.size(), kNone);
    std::vector<std::size_t> counts(positions.size(), 0);
    std::vector<std::uint32_t> medoids;
    std::vector<char> is_medoid(positions.size(), 0);
    const auto enter = [&](const auto& taken) {
        for (std::size_t i = 0; i < taken.codes.size(); ++i) {
            entries.push_back({taken.codes[i], taken.counts[i]});
        }
    };
    const auto measure = [&](auto code) {
        using Code = decltype(code);
        std::vector<std::span<const Code>> members;
        Census<Code> census;
        for (const std::uint32_t index : order) {
            const ReportCluster& cluster = report.clusters[index];
            if constexpr (sizeof(Code) == 1) {
                members.push_back(cluster.narrow.codes());
            } else {
                members.push_back(cluster.wide.codes());
            }
            if (positions.size() <= kMostByteCoded && members.back().size() >= kOnWholeTable) {
                // The engine's census serves its medoid search and the figures.
                const auto whole = census_of(positions, members.back());
                enter(whole);
                medoids.push_back(*find_medoid(positions, members.back(), whole));
            } else {
                census_by_code(members.back(), std::span(counts), census);
                enter(census);
                medoids.push_back(medoid_code(positions, members.back(), census, std::span(slot)));
            }
            is_medoid[medoids.back()] = 1;
            bounds.push_back(entries.size());
            ClusterFigures& figures = summary.clusters.emplace_back();
            figures.number = cluster.number;
            figures.points = members.back().size();
            figures.medoid = positions[medoids.back()];
        }
        const auto sums = distance_sums(std::span<const std::span<const Code>>(members), medoids,
                                        entries, bounds, positions.size(), distances);
        for (std::size_t c = 0; c < sums.size(); ++c) {
            ClusterFigures& figures = summary.clusters[c];
            figures.distance_sum = sums[c];
            figures.mean_distance = sums[c] / static_cast<double>(figures.points);
            summary.total_distance += sums[c];
        }
    };
    if (report.wide) {
        measure(std::uint32_t{});
    } else {
        measure(std::uint8_t{});
    }
    report.clusters.clear();

    summary.silhouette_kind =
        choice == SilhouetteChoice::medoid || (choice == SilhouetteChoice::automatic &&
                                               !common::exact_silhouettes_fit(positions.size(), 1))
            ? SilhouetteKind::medoid
            : SilhouetteKind::exact;
    if (summary.clusters.size() >= 2) {
        summary.silhouette =
            summary.silhouette_kind == SilhouetteKind::exact
                ? silhouettes(distances, positions.size(), entries, bounds, summary.clusters,
                              summary.points, progress)
                : medoid_silhouettes(positions, entries, bounds, summary.clusters, summary.points);
    }

    std::vector<PositionTally> by_code(positions.size());
    for (std::size_t c = 0; c < summary.clusters.size(); ++c) {
        for (std::size_t e = bounds[c]; e < bounds[c + 1]; ++e) {
            PositionTally& tally = by_code[entries[e].code];
            tally.points += entries[e].count;
            tally.clusters.emplace_back(summary.clusters[c].number, entries[e].count);
        }
    }
    for (std::size_t code = 0; code < positions.size(); ++code) {
        by_code[code].position = positions[code];
        by_code[code].medoid = is_medoid[code] != 0;
    }
    std::sort(by_code.begin(), by_code.end(), [](const PositionTally& a, const PositionTally& b) {
        return a.position.y != b.position.y ? a.position.y < b.position.y
                                            : a.position.x < b.position.x;
    });
    summary.positions = std::move(by_code);
    return summary;
}

Summary summarize(Report report, int decimals, SilhouetteChoice choice,
                  const SilhouetteProgress& progress) {
    Summary summary = summarize(std::move(report), choice, progress);
    const auto scale = static_cast<double>(formats::power_of_ten(decimals));
    for (ClusterFigures& c : summary.clusters) {
        c.distance_sum /= scale;
        c.mean_distance /= scale;
    }
    summary.total_distance /= scale;
    summary.decimals = decimals;
    return summary;
}

}  // namespace gridmedoids::map
