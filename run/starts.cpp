// SPDX-License-Identifier: MIT
#include "starts.hpp"

#include <stdexcept>

#include "gridmedoids/formats/json_number.hpp"

namespace gridmedoids::run {
namespace {

// Start number `start`, told to `observer`, into `record` when there is one.
template <class Code>
CodedClusters<Code> one_start(CodedPoints<Code> points, std::int32_t k, StartKind kind,
                              RandValues& values, ClusteringRecord* record, std::size_t start,
                              const StartsObserver& observer) {
    // An empty std::function throws when called, so each callback is tested first.
    if (observer.starting) {
        observer.starting(start);
    }
    // Stands in for the record when none is made, so that the observer gets a valid reference
    // either way. The callback below refers to it and to the observer, and must not be kept beyond
    // this call.
    const ClusteringRecord none;
    ProgressObserver progress;
    if (observer.progress) {
        progress = [&observer, start, record, &none](const Progress& p) {
            observer.progress(start, p, record != nullptr ? *record : none);
        };
    }
    if (kind == StartKind::spread) {
        return cluster_codes_spread(std::move(points), k, values, progress, record);
    }
    return cluster_codes(std::move(points), k, values, progress, record);
}

}  // namespace

// Every start draws from the same generator, so the order of the starts is part of the result:
// running them in another order or side by side would give each one other values.
template <class Code>
KeptRun<Code> best_of_starts(CodedPoints<Code> points, std::int32_t k, const StartChoice& choice,
                             RandValues& values, bool recorded, const StartsObserver& observer) {
    KeptRun<Code> kept;
    // With one start there is nothing to compare: totals stays empty, start stays 0, and a record
    // is made only if asked for.
    if (choice.restarts <= 1) {
        // One start hands the points over, as a run always did.
        kept.clusters = one_start(std::move(points), k, choice.kind, values,
                                  recorded ? &kept.record : nullptr, 0, observer);
        return kept;
    }
    // Runs one start and keeps it if it beats the best so far. Its number is the count of totals
    // already stored, as each call adds its own total last.
    const auto consider = [&](CodedPoints<Code> given) {
        ClusteringRecord record;
        auto clusters = one_start(std::move(given), k, choice.kind, values, &record,
                                  kept.totals.size(), observer);
        // Measured here because the clusters and the record may be moved from just below.
        const double total = total_distance(clusters, record);
        // Strictly less: the earliest of equal totals stays.
        if (kept.totals.empty() || total < kept.totals[kept.start]) {
            // This is the index the total gets when it is appended below, so totals[kept.start] is
            // the kept total at every later comparison. Totals of 9, 7 and 7 leave start at 1.
            kept.start = kept.totals.size();
            kept.clusters = std::move(clusters);
            kept.record = std::move(record);
        }
        kept.totals.push_back(total);
    };
    // A run consumes its points, so all starts but the last get a copy: three restarts make two
    // copies here and one move after the loop.
    for (std::int32_t start = 1; start < choice.restarts; ++start) {
        consider(points);
    }
    // The last start takes the points themselves.
    consider(std::move(points));
    return kept;
}

template <class Code>
double total_distance(const CodedClusters<Code>& clusters, const ClusteringRecord& record) {
    // Without clusters the record may have no passes, and back() on an empty vector is undefined,
    // so this test has to come first.
    if (clusters.numbers.empty()) {
        return 0;
    }
    // Centres and clusters are paired by index alone. The length check below catches a record of
    // another run only when the counts differ.
    const std::vector<ClusterCentre>& centres = record.passes.back().centres;
    if (centres.size() != clusters.numbers.size()) {
        throw std::logic_error("total_distance: the record is not the clusters'");
    }
    double total = 0;
    for (std::size_t i = 0; i < clusters.numbers.size(); ++i) {
        const Point& medoid = centres[i].position;
        // Cluster i owns the members from bounds[i] up to but not including bounds[i + 1]. A
        // member is a code, so its place is found through positions.
        for (std::size_t m = clusters.bounds[i]; m < clusters.bounds[i + 1]; ++m) {
            total += distance_to(clusters.positions[clusters.members[m]], medoid.x, medoid.y);
        }
    }
    return total;
}

// Counts the codes in use rather than the length of positions, which may list a position no point
// stands at: codes 0, 2, 2 over three positions give 2.
template <class Code>
std::size_t distinct_positions(const CodedPoints<Code>& points) {
    std::vector<char> seen(points.positions.size(), 0);
    std::size_t distinct = 0;
    for (const Code code : points.codes) {
        distinct += seen[code] == 0 ? 1U : 0U;
        seen[code] = 1;
    }
    return distinct;
}

// The added text begins with a comma because it follows the fields already there. Start 1 with
// totals 9.5 and 7.25 is told as restart 2.
std::string with_starts_told(std::string record_lines, std::size_t start,
                             const std::vector<double>& totals) {
    std::string told = ", \"restart\": " + std::to_string(start + 1) + ", \"restart_totals\": [";
    for (std::size_t i = 0; i < totals.size(); ++i) {
        told += i == 0 ? "" : ", ";
        formats::put_json_number(told, totals[i]);
    }
    told += ']';
    // The first line ends with its object's brace and a line end.
    record_lines.insert(record_lines.find("}\n"), told);
    return record_lines;
}

// The templates are defined in this file alone, so other files can link only against the code
// types listed here. A further type needs its own lines.
template KeptRun<std::uint8_t> best_of_starts(CodedPoints<std::uint8_t>, std::int32_t,
                                              const StartChoice&, RandValues&, bool,
                                              const StartsObserver&);
template KeptRun<std::uint32_t> best_of_starts(CodedPoints<std::uint32_t>, std::int32_t,
                                               const StartChoice&, RandValues&, bool,
                                               const StartsObserver&);
template double total_distance(const CodedClusters<std::uint8_t>&, const ClusteringRecord&);
template double total_distance(const CodedClusters<std::uint32_t>&, const ClusteringRecord&);
template std::size_t distinct_positions(const CodedPoints<std::uint8_t>&);
template std::size_t distinct_positions(const CodedPoints<std::uint32_t>&);

}  // namespace gridmedoids::run
