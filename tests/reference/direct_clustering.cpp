// SPDX-License-Identifier: MIT
#include "direct_clustering.hpp"

#include <limits>
#include <vector>

namespace gridmedoids::direct {

// Each sum runs over the whole range, the point itself included. Strict less-than keeps the
// earliest point on a tie: for two points both sums are the same distance, so the first is the
// medoid. An empty range never enters the loop and gives no medoid.
std::optional<Point> find_medoid(Cluster::const_iterator first, Cluster::const_iterator last) {
    std::optional<Point> medoid;
    double best = std::numeric_limits<double>::infinity();
    for (auto p = first; p != last; ++p) {
        double sum = 0.0;
        for (auto q = first; q != last; ++q) {
            sum += distance_to(*p, q->x, q->y);
        }
        if (sum < best) {
            best = sum;
            medoid = *p;
        }
    }
    return medoid;
}

namespace {

// The loop, with cluster i numbered numbers[i] in the record when one is
// asked for.
void refine_numbered(ClusterSet& working, const std::vector<std::int32_t>& numbers,
                     ClusteringRecord* record) {
    const std::size_t k = working.size();
    std::vector<std::optional<Point>> medoids(k);
    // Starting from true forces at least one pass, so even a settled or empty set gets a pass that
    // moves nothing, and that pass ends the loop.
    bool moved = true;
    while (moved) {
        PassRecord pass;
        // Every medoid is fixed before any point is reassigned, so the moves within a pass cannot
        // influence each other.
        for (std::size_t i = 0; i < k; ++i) {
            medoids[i] = direct::find_medoid(working[i].begin(), working[i].end());
            if (medoids[i]) {
                pass.centres.push_back({numbers[i], *medoids[i]});
            }
        }
        moved = false;
        // Points are read from the old clusters and appended to new ones, so a new cluster is
        // ordered by old cluster, then by old place. That order decides ties in the next pass's
        // find_medoid.
        ClusterSet fresh(k);
        for (std::size_t d = 0; d < k; ++d) {
            for (const Point& p : working[d]) {
                double best = std::numeric_limits<double>::infinity();
                // The 0 is always replaced: a point in cluster d means that d has a medoid, so at
                // least one distance is compared.
                std::size_t chosen = 0;
                for (std::size_t j = 0; j < k; ++j) {
                    if (!medoids[j]) {
                        continue;
                    }
                    const double d_j = distance_to(p, medoids[j]->x, medoids[j]->y);
                    // On equal distances the lowest index wins, even over the point's own cluster:
                    // a point of cluster 2 equally far from medoids 0 and 2 moves to 0.
                    if (d_j < best) {
                        best = d_j;
                        chosen = j;
                    }
                }
                moved = moved || chosen != d;
                pass.moved += chosen != d ? 1 : 0;
                pass.total_distance += best;
                fresh[chosen].push_back(p);
            }
        }
        working = fresh;
        if (record != nullptr) {
            for (std::size_t i = 0; i < k; ++i) {
                // Sizes are taken after the moves but centres before them, so a cluster emptied in
                // this pass has a centre and no size.
                if (!working[i].empty()) {
                    pass.sizes.push_back({numbers[i], working[i].size()});
                }
            }
            record->passes.push_back(pass);
        }
    }
}

std::map<std::int32_t, Cluster> held_recorded(Cluster::const_iterator first,
                                              Cluster::const_iterator last, std::int32_t k,
                                              ClusteringRecord* record) {
    std::map<std::int32_t, Cluster> held;
    for (auto p = first; p != last; ++p) {
        // One draw is made per point, in input order, so the deal depends on the order of the
        // points as well as on the seed.
        held[random_below(k)].push_back(*p);
    }
    ClusterSet working;
    std::vector<std::int32_t> numbers;
    // The map runs in rising number, so working indices keep the order of the numbers and ties
    // fall as they would with all k clusters. Draws of 7, 2, 7 make index 0 stand for cluster 2
    // and index 1 for cluster 7.
    for (const auto& [number, cluster] : held) {
        working.push_back(cluster);
        numbers.push_back(number);
        if (record != nullptr) {
            record->dealt.push_back({number, cluster.size()});
        }
    }
    refine_numbered(working, numbers, record);
    auto cluster = working.begin();
    // Refining keeps the number and order of the clusters, so walking both side by side puts each
    // result back under its own number. Emptied clusters may be dropped only after this.
    for (auto& [number, points] : held) {
        points = *cluster++;
    }
    std::erase_if(held, [](const auto& entry) { return entry.second.empty(); });
    return held;
}

}  // namespace

void refine_clusters(ClusterSet& working) {
    // The numbers are read for the centres even when no record is asked for, so there must be one
    // per cluster; their zeros go nowhere.
    std::vector<std::int32_t> numbers(working.size());
    refine_numbered(working, numbers, nullptr);
}

void refine_clusters(ClusterSet& working, ClusteringRecord& record) {
    std::vector<std::int32_t> numbers(working.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = static_cast<std::int32_t>(i);
    }
    // Passes are appended and the deal is left alone, so a caller that reuses a record must reset
    // it first.
    refine_numbered(working, numbers, &record);
}

ClusterSet cluster_points(Cluster::const_iterator first, Cluster::const_iterator last,
                          std::int32_t k) {
    ClusterSet working(static_cast<std::size_t>(k));
    for (auto p = first; p != last; ++p) {
        // All k clusters exist from the start, so an index is the cluster's number and clusters
        // that draw no point stay in the result as empty ones.
        working[static_cast<std::size_t>(random_below(k))].push_back(*p);
    }
    direct::refine_clusters(working);
    return working;
}

std::map<std::int32_t, Cluster> cluster_points_held(Cluster::const_iterator first,
                                                    Cluster::const_iterator last, std::int32_t k) {
    return held_recorded(first, last, k, nullptr);
}

std::map<std::int32_t, Cluster> cluster_points_held(Cluster::const_iterator first,
                                                    Cluster::const_iterator last, std::int32_t k,
                                                    ClusteringRecord& record) {
    record = {};
    return held_recorded(first, last, k, &record);
}

}  // namespace gridmedoids::direct
