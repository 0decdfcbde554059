// SPDX-License-Identifier: MIT
#include "summary.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>

namespace gridmedoids::map {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Clusters at least this large are searched on the report's own table of
// positions, when it is small: tabling its distances costs nothing beside
// them. Smaller ones are coded afresh on their own positions.
constexpr std::size_t kOnWholeTable = std::size_t{1} << 16U;

// Distances between the report's positions, each exactly `distance_to`'s;
// tabled when there are few positions.
class Distances {
public:
    explicit Distances(std::span<const Point> positions) : positions_(positions) {
        const std::size_t count = positions.size();
        if (count <= kTabled) {
            table_.resize(count * count);
            for (std::size_t from = 0; from < count; ++from) {
                for (std::size_t to = 0; to < count; ++to) {
                    table_[from * count + to] =
                        distance_to(positions[from], positions[to].x, positions[to].y);
                }
            }
        }
    }

    double operator()(std::uint32_t from, std::uint32_t to) const {
        if (table_.empty()) {
            return distance_to(positions_[from], positions_[to].x, positions_[to].y);
        }
        return table_[std::size_t{from} * positions_.size() + to];
    }

private:
    static constexpr std::size_t kTabled = 1024;
    std::span<const Point> positions_;
    std::vector<double> table_;
};

// A cluster's distinct positions with their counts.
struct Entry {
    std::uint32_t code;
    std::uint64_t count;
};

// The census of a small cluster's members.
template <class Code>
void take_census(std::span<const Code> members, std::vector<std::uint32_t>& slot,
                 std::vector<Entry>& entries) {
    const std::size_t first = entries.size();
    for (const Code code : members) {
        std::uint32_t& at = slot[code];
        if (at == kNone) {
            at = static_cast<std::uint32_t>(entries.size() - first);
            entries.push_back({code, 0});
        }
        ++entries[first + at].count;
    }
    for (std::size_t i = first; i < entries.size(); ++i) {
        slot[entries[i].code] = kNone;
    }
}

// A small cluster's medoid, by the engine's search on the cluster's own
// positions. `slot` is scratch sized by the report's positions, all kNone,
// and left so.
template <class Code>
std::uint32_t medoid_code(std::span<const Point> positions, std::span<const Code> members,
                          std::span<const Entry> census, std::vector<std::uint32_t>& slot) {
    if (census.size() == 1) {
        return census.front().code;
    }
    std::vector<Point> own;
    own.reserve(census.size());
    for (const Entry& entry : census) {
        slot[entry.code] = static_cast<std::uint32_t>(own.size());
        own.push_back(positions[entry.code]);
    }
    const auto recoded = [&](auto narrow_or_wide) {
        using Local = decltype(narrow_or_wide);
        std::vector<Local> codes(members.size());
        std::transform(members.begin(), members.end(), codes.begin(),
                       [&](Code code) { return static_cast<Local>(slot[code]); });
        return census[*find_medoid(std::span<const Point>(own), std::span<const Local>(codes))]
            .code;
    };
    const std::uint32_t medoid =
        census.size() <= 256 ? recoded(std::uint8_t{}) : recoded(std::uint32_t{});
    for (const Entry& entry : census) {
        slot[entry.code] = kNone;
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
                                  const Distances& distances) {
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
double silhouettes(const Distances& distances, std::size_t position_count,
                   std::span<const Entry> entries, std::span<const std::size_t> bounds,
                   std::vector<ClusterFigures>& clusters, std::uint64_t points) {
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
                const double larger = std::max(a, b);
                const double width = larger == 0 ? 0.0 : (b - a) / larger;
                widths += static_cast<double>(entries[e].count) * width;
            }
        }
        clusters[c].silhouette = widths / static_cast<double>(clusters[c].points);
        all += widths;
    }
    return all / static_cast<double>(points);
}

}  // namespace

Summary summarize(Report report) {
    Summary summary;
    summary.points = report.points;
    const std::span<const Point> positions(report.positions);
    const Distances distances(positions);

    std::vector<std::uint32_t> order(report.clusters.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return report.clusters[a].number < report.clusters[b].number;
    });

    std::vector<Entry> entries;
    std::vector<std::size_t> bounds{0};
    std::vector<std::uint32_t> slot(positions.size(), kNone);
    std::vector<std::uint32_t> medoids;
    std::vector<char> is_medoid(positions.size(), 0);
    const auto measure = [&](auto code) {
        using Code = decltype(code);
        std::vector<std::span<const Code>> members;
        for (const std::uint32_t index : order) {
            const ReportCluster& cluster = report.clusters[index];
            if constexpr (sizeof(Code) == 1) {
                members.push_back(cluster.narrow.codes());
            } else {
                members.push_back(cluster.wide.codes());
            }
            if (positions.size() <= 256 && members.back().size() >= kOnWholeTable) {
                // The engine's census serves its medoid search and the figures.
                const auto census = census_of(positions, members.back());
                for (std::size_t i = 0; i < census.codes.size(); ++i) {
                    entries.push_back({census.codes[i], census.counts[i]});
                }
                medoids.push_back(*find_medoid(positions, members.back(), census));
            } else {
                take_census(members.back(), slot, entries);
                const auto census = std::span<const Entry>(entries).subspan(bounds.back());
                medoids.push_back(medoid_code(positions, members.back(), census, slot));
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

    if (summary.clusters.size() >= 2) {
        summary.silhouette = silhouettes(distances, positions.size(), entries, bounds,
                                         summary.clusters, summary.points);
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

}  // namespace gridmedoids::map
