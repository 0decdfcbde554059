// SPDX-License-Identifier: MIT
#include "sweep.hpp"

#include <array>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "gridmedoids/formats/json_number.hpp"
#include "options.hpp"
#include "quoting.hpp"
#include "silhouette_rule.hpp"

namespace gridmedoids::run {
namespace {

// Plain decimal digits from 1 to 2147483647.
std::optional<std::int32_t> count_in(std::string_view text) {
    std::int64_t count = 0;
    // Ten characters are enough for 2147483647 and keep the sum far inside 64 bits. Leading zeros
    // count towards the ten.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        count = count * 10 + (c - '0');
    }
    // Zero gets this far, and so do ten-digit numbers too large for 32 bits, such as 4294967296.
    if (count < 1 || count > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(count);
}

// One distinct position of one cluster, with the points there.
struct Entry {
    // The index of the cluster among those of the run, not the number it is reported under.
    std::size_t cluster = 0;
    Point at;
    std::uint64_t count = 0;
};

// Folds points at the same place into one weighted entry, so the work below depends on distinct
// positions rather than points. Entries come out cluster after cluster in rising order, which the
// exact silhouette relies on.
template <class Code>
std::vector<Entry> entries_of(const CodedClusters<Code>& clusters) {
    std::vector<Entry> entries;
    for (std::size_t c = 0; c < clusters.numbers.size(); ++c) {
        const std::span<const Code> members(clusters.members.data() + clusters.bounds[c],
                                            clusters.bounds[c + 1] - clusters.bounds[c]);
        // A census is taken of each cluster separately, so a position is counted with the members
        // of that cluster only. Its codes and counts run in parallel.
        const Census<Code> census = census_of(std::span<const Point>(clusters.positions), members);
        for (std::size_t i = 0; i < census.codes.size(); ++i) {
            entries.push_back({c, clusters.positions[census.codes[i]], census.counts[i]});
        }
    }
    return entries;
}

// Runs from -1 to 1: a = 1, b = 4 gives 0.75, and a = 4, b = 1 gives -0.75. Two zero distances
// would be 0 / 0, so they are answered with 0.
double width(double a, double b) {
    const double larger = std::max(a, b);
    return larger == 0 ? 0.0 : (b - a) / larger;
}

}  // namespace

std::optional<ClusterRange> cluster_range_from(const std::string& value) {
    const std::size_t dots = value.find("..");
    // Without dots the value is no range at all, which is the caller's to handle; with dots it
    // must be a good range or it throws.
    if (dots == std::string::npos) {
        return std::nullopt;
    }
    // The split is at the first "..": "2..5" gives 2 and 5, while "2...5" leaves ".5" as the
    // second part and is refused.
    const auto first = count_in(std::string_view(value).substr(0, dots));
    const auto last = count_in(std::string_view(value).substr(dots + 2));
    if (!first || !last || *first > *last) {
        throw common::UsageError{
            "the numbers of clusters (--clusters) must be a range A..B of whole numbers, "
            "1 <= A <= B <= 2147483647, not " +
            common::in_quotes(value)};
    }
    return ClusterRange{*first, *last};
}

SilhouetteKind silhouette_kind_for(std::size_t distinct_positions, std::uint64_t rows) {
    return common::exact_silhouettes_fit(distinct_positions, rows) ? SilhouetteKind::exact
                                                                   : SilhouetteKind::medoid;
}

template <class Code>
std::optional<double> silhouette_of(const CodedClusters<Code>& clusters,
                                    const std::vector<ClusterCentre>& medoids,
                                    SilhouetteKind kind) {
    const std::size_t count = clusters.numbers.size();
    // With a single cluster there is no other one to measure b against.
    if (count < 2) {
        return std::nullopt;
    }
    const std::vector<Entry> entries = entries_of(clusters);
    // Points per cluster, added up from the entries' counts; the exact kind divides by them, and
    // the final mean takes its total from them.
    std::vector<std::uint64_t> sizes(count, 0);
    for (const Entry& e : entries) {
        sizes[e.cluster] += e.count;
    }
    const auto d = [](const Point& a, const Point& b) { return distance_to(a, b.x, b.y); };
    double widths = 0;
    if (kind == SilhouetteKind::medoid) {
        for (const Entry& e : entries) {
            // Starts at infinity so that any distance replaces it; with at least two clusters
            // there is always another medoid to do so. The medoids must be in the clusters' order,
            // as they are looked up by cluster index.
            double b = std::numeric_limits<double>::infinity();
            for (std::size_t c = 0; c < count; ++c) {
                if (c != e.cluster) {
                    b = std::min(b, d(e.at, medoids[c].position));
                }
            }
            // All points of an entry share one position and so one width, which therefore counts
            // once for each of them.
            widths += static_cast<double>(e.count) * width(d(e.at, medoids[e.cluster].position), b);
        }
    } else {
        // Each entry's summed distance to every cluster's points.
        std::vector<double> own(entries.size(), 0);
        std::vector<double> nearest_other(entries.size(), std::numeric_limits<double>::infinity());
        std::size_t from = 0;
        // Takes the clusters one at a time as the target and measures every entry against it. The
        // entries of cluster c are the run from `from` up to `to`, found by walking on from where
        // the last cluster ended; entries in another order would be missed.
        for (std::size_t c = 0; c < count; ++c) {
            std::size_t to = from;
            while (to < entries.size() && entries[to].cluster == c) {
                ++to;
            }
            for (std::size_t e = 0; e < entries.size(); ++e) {
                double sum = 0;
                for (std::size_t q = from; q < to; ++q) {
                    sum += static_cast<double>(entries[q].count) * d(entries[e].at, entries[q].at);
                }
                // The sum to an entry's own cluster stays undivided, since its mean leaves the
                // point itself out and is taken later. For another cluster the mean is over all
                // its points, and the least one is kept.
                if (entries[e].cluster == c) {
                    own[e] = sum;
                } else {
                    nearest_other[e] =
                        std::min(nearest_other[e], sum / static_cast<double>(sizes[c]));
                }
            }
            from = to;
        }
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::uint64_t size = sizes[entries[e].cluster];
            // A point alone in its cluster adds a width of 0 but still counts in the mean; the
            // test also keeps size - 1 from being zero. For three points, two at one place and the
            // third 3 away, the first place has a sum of 2 * 0 + 1 * 3 = 3 and a = 3 / 2 = 1.5;
            // with b = 6 its width is 4.5 / 6 = 0.75, added twice.
            if (size > 1) {
                widths += static_cast<double>(entries[e].count) *
                          width(own[e] / static_cast<double>(size - 1), nearest_other[e]);
            }
        }
    }
    std::uint64_t points = 0;
    for (const std::uint64_t size : sizes) {
        points += size;
    }
    return widths / static_cast<double>(points);
}

template <class Code>
SweepLine sweep_line(CodedPoints<Code> points, std::int32_t k, const StartChoice& choice,
                     RandValues& values, SilhouetteKind kind, unsigned seed,
                     const SweepObserver& observer) {
    // A record is asked for even with one start, because the total distance, the number of passes
    // and the medoids are all read from it.
    const KeptRun<Code> kept =
        best_of_starts(std::move(points), k, choice, values, true, observer.starts);
    SweepLine line;
    // The k asked for; the clusters that ended up holding points are counted separately and may be
    // fewer.
    line.k = k;
    line.clusters = kept.clusters.numbers.size();
    line.passes = kept.record.passes.size();
    line.total_distance = total_distance(kept.clusters, kept.record);
    // Without a pass there are no medoids to take and back() would be undefined, so the silhouette
    // stays absent and the observer is not told of any measuring.
    if (!kept.record.passes.empty()) {
        if (observer.measuring) {
            observer.measuring();
        }
        line.silhouette = silhouette_of(kept.clusters, kept.record.passes.back().centres, kind);
    }
    // Only noted in the line: nothing here seeds the generator, so `values` must already be in the
    // state that belongs to this seed.
    line.seed = seed;
    return line;
}

std::string sweep_table(const std::vector<SweepLine>& lines, SilhouetteKind kind) {
    const char* heading = kind == SilhouetteKind::exact ? "silhouette" : "medoid silhouette";
    // A row at its least widths takes 73 characters with its line end. The widths are minimums, so
    // a longer number pushes the columns after it to the right, and the heading uses the same
    // widths to stay aligned.
    std::array<char, 160> text{};
    std::string out;
    std::snprintf(text.data(), text.size(), "%10s %8s %6s %16s %17s %10s\n", "k", "clusters",
                  "passes", "total distance", heading, "seed");
    out += text.data();
    for (const SweepLine& line : lines) {
        // Made into text first, so that a number and the dash for a missing one fit the same
        // right-aligned column.
        std::array<char, 32> silhouette{};
        if (line.silhouette) {
            std::snprintf(silhouette.data(), silhouette.size(), "%.4f", *line.silhouette);
        } else {
            std::snprintf(silhouette.data(), silhouette.size(), "-");
        }
        std::snprintf(text.data(), text.size(), "%10d %8zu %6zu %16.3f %17s %10u\n", line.k,
                      line.clusters, line.passes, line.total_distance, silhouette.data(),
                      line.seed);
        out += text.data();
    }
    return out;
}

std::string sweep_json_lines(const std::vector<SweepLine>& lines, SilhouetteKind kind) {
    std::string out;
    for (const SweepLine& line : lines) {
        out += "{\"k\": ";
        formats::put_json_number(out, line.k);
        out += ", \"clusters\": ";
        formats::put_json_number(out, line.clusters);
        out += ", \"passes\": ";
        formats::put_json_number(out, line.passes);
        out += ", \"total_distance\": ";
        formats::put_json_number(out, line.total_distance);
        // The key itself names the kind, so a line read on its own cannot pass one measure off as
        // the other.
        out += kind == SilhouetteKind::exact ? ", \"silhouette\": " : ", \"medoid_silhouette\": ";
        if (line.silhouette) {
            formats::put_json_number(out, *line.silhouette);
        } else {
            // The key is written even without a value, so every line has the same fields.
            out += "null";
        }
        out += ", \"seed\": ";
        formats::put_json_number(out, line.seed);
        out += "}\n";
    }
    return out;
}

// Both code types that best_of_starts is instantiated for are made here as well; supporting
// another takes lines in both places.
template SweepLine sweep_line(CodedPoints<std::uint8_t>, std::int32_t, const StartChoice&,
                              RandValues&, SilhouetteKind, unsigned, const SweepObserver&);
template SweepLine sweep_line(CodedPoints<std::uint32_t>, std::int32_t, const StartChoice&,
                              RandValues&, SilhouetteKind, unsigned, const SweepObserver&);
template std::optional<double> silhouette_of(const CodedClusters<std::uint8_t>&,
                                             const std::vector<ClusterCentre>&, SilhouetteKind);
template std::optional<double> silhouette_of(const CodedClusters<std::uint32_t>&,
                                             const std::vector<ClusterCentre>&, SilhouetteKind);

}  // namespace gridmedoids::run
