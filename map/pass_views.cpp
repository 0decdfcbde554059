// SPDX-License-Identifier: MIT
#include "pass_views.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/formats/decimal.hpp"
#include "pass_figures.hpp"

namespace gridmedoids::map {
namespace {

std::string points(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " point" : " points");
}

std::string where(Point p, int decimals) {
    return "(" + formats::scaled_text(p.x, decimals) + ", " + formats::scaled_text(p.y, decimals) +
           ")";
}

// A pass's centres, at distinct positions, in square cells of a grid over
// their extent, about one centre a cell, so that a position's nearest
// centre is found among the cells around it rather than among them all.
// A cell is passed by only when no centre in it can be as near as the
// nearest found: every bound below is a distance_between of offsets no
// larger than those of any centre it stands for, and a rounded sum of
// squares grows with its terms, so no bound exceeds a distance it bounds.
class CentreCells {
public:
    explicit CentreCells(std::span<const ClusterCentre> centres) {
        if (centres.empty()) {
            return;
        }
        left_ = right_ = centres.front().position.x;
        bottom_ = top_ = centres.front().position.y;
        for (const ClusterCentre& centre : centres) {
            left_ = std::min<std::int64_t>(left_, centre.position.x);
            right_ = std::max<std::int64_t>(right_, centre.position.x);
            bottom_ = std::min<std::int64_t>(bottom_, centre.position.y);
            top_ = std::max<std::int64_t>(top_, centre.position.y);
        }
        const double area =
            (static_cast<double>(right_ - left_) + 1) * (static_cast<double>(top_ - bottom_) + 1);
        side_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(std::sqrt(
                                              area / static_cast<double>(centres.size())))));
        // A long thin extent would make far more cells than centres.
        const auto most_cells = 4 * static_cast<std::int64_t>(centres.size()) + 16;
        while (((right_ - left_) / side_ + 1) * ((top_ - bottom_) / side_ + 1) > most_cells) {
            side_ *= 2;
        }
        columns_ = (right_ - left_) / side_ + 1;
        rows_ = (top_ - bottom_) / side_ + 1;
        std::vector<std::size_t> cell_of(centres.size());
        starts_.assign(static_cast<std::size_t>(columns_ * rows_) + 1, 0);
        for (std::size_t i = 0; i < centres.size(); ++i) {
            cell_of[i] = cell(column_of(centres[i].position.x), row_of(centres[i].position.y));
            ++starts_[cell_of[i] + 1];
        }
        for (std::size_t c = 1; c < starts_.size(); ++c) {
            starts_[c] += starts_[c - 1];
        }
        std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
        centres_.resize(centres.size());
        for (std::size_t i = 0; i < centres.size(); ++i) {
            centres_[next[cell_of[i]]++] = centres[i];
        }
    }

    // The cluster of the centre nearest `p`, the lowest cluster number of
    // those equally near; 0 when there is none.
    [[nodiscard]] std::int32_t nearest(Point p) const {
        double best = std::numeric_limits<double>::infinity();
        std::int32_t chosen = 0;
        if (centres_.empty()) {
            return chosen;
        }
        const std::int64_t column = std::clamp<std::int64_t>(column_of(p.x), 0, columns_ - 1);
        const std::int64_t row = std::clamp<std::int64_t>(row_of(p.y), 0, rows_ - 1);
        const auto px = static_cast<double>(p.x);
        const auto py = static_cast<double>(p.y);
        const auto visit = [&](std::int64_t c, std::int64_t r) {
            // The least offsets from p to the cell, 0 on a side p lies within.
            const double dx = gap(p.x, left_ + c * side_, left_ + (c + 1) * side_ - 1);
            const double dy = gap(p.y, bottom_ + r * side_, bottom_ + (r + 1) * side_ - 1);
            if (distance_between(dx, dy, 0, 0) > best) {
                return;
            }
            const std::size_t at = cell(c, r);
            for (std::size_t i = starts_[at]; i < starts_[at + 1]; ++i) {
                const ClusterCentre& centre = centres_[i];
                const double d = distance_between(px, py, static_cast<double>(centre.position.x),
                                                  static_cast<double>(centre.position.y));
                if (d < best || (d == best && centre.cluster < chosen)) {
                    best = d;
                    chosen = centre.cluster;
                }
            }
        };
        // Rings of cells around p's own, until every centre outside the
        // cells seen lies farther than the nearest found.
        for (std::int64_t ring = 0;; ++ring) {
            const std::int64_t c0 = column - ring;
            const std::int64_t c1 = column + ring;
            const std::int64_t r0 = row - ring;
            const std::int64_t r1 = row + ring;
            for (std::int64_t c = std::max<std::int64_t>(c0, 0); c <= std::min(c1, columns_ - 1);
                 ++c) {
                if (r0 >= 0) {
                    visit(c, r0);
                }
                if (r1 < rows_ && r1 != r0) {
                    visit(c, r1);
                }
            }
            for (std::int64_t r = std::max<std::int64_t>(r0 + 1, 0);
                 r <= std::min(r1 - 1, rows_ - 1); ++r) {
                if (c0 >= 0) {
                    visit(c0, r);
                }
                if (c1 < columns_ && c1 != c0) {
                    visit(c1, r);
                }
            }
            // The least offset from p to a cell past these rings, on the
            // sides where there are cells past them.
            double beyond = std::numeric_limits<double>::infinity();
            if (c0 > 0) {
                beyond = std::min(beyond, gap(p.x, left_ + c0 * side_ - 1, left_ + c0 * side_ - 1));
            }
            if (c1 < columns_ - 1) {
                beyond =
                    std::min(beyond, gap(p.x, left_ + (c1 + 1) * side_, left_ + (c1 + 1) * side_));
            }
            if (r0 > 0) {
                beyond =
                    std::min(beyond, gap(p.y, bottom_ + r0 * side_ - 1, bottom_ + r0 * side_ - 1));
            }
            if (r1 < rows_ - 1) {
                beyond = std::min(beyond,
                                  gap(p.y, bottom_ + (r1 + 1) * side_, bottom_ + (r1 + 1) * side_));
            }
            if (beyond == std::numeric_limits<double>::infinity() ||
                distance_between(beyond, 0, 0, 0) > best) {
                return chosen;
            }
        }
    }

private:
    // A cell's column or row; out of range for positions outside the
    // extent, which nearest takes as in the cells at its edge.
    [[nodiscard]] std::int64_t column_of(std::int64_t x) const { return (x - left_) / side_; }
    [[nodiscard]] std::int64_t row_of(std::int64_t y) const { return (y - bottom_) / side_; }
    [[nodiscard]] std::size_t cell(std::int64_t c, std::int64_t r) const {
        return static_cast<std::size_t>(r * columns_ + c);
    }

    // How far v lies outside [low, high], as a double: exact, as 64-bit
    // differences of 32-bit values below 2^53 are.
    static double gap(std::int64_t v, std::int64_t low, std::int64_t high) {
        return static_cast<double>(v < low ? low - v : v > high ? v - high : 0);
    }

    std::int64_t left_ = 0;
    std::int64_t right_ = 0;
    std::int64_t bottom_ = 0;
    std::int64_t top_ = 0;
    std::int64_t side_ = 1;
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
    std::vector<std::size_t> starts_;  // cell -> its centres, [starts_[cell], starts_[cell + 1])
    std::vector<ClusterCentre> centres_;
};

}  // namespace

PassViews views_of(const PassesRecord& passes, const Summary& summary) {
    const ClusteringRecord& record = passes.record;
    if (passes.run.points != summary.points) {
        throw std::invalid_argument("the record has " + points(passes.run.points) +
                                    ", the report " + std::to_string(summary.points));
    }
    // Centres and positions are compared as whole numbers at the same scale.
    if (passes.run.decimals != summary.decimals) {
        throw std::invalid_argument("the record's values have " +
                                    std::to_string(passes.run.decimals) +
                                    " decimals, the report's " + std::to_string(summary.decimals));
    }
    // The report's clusters are the last pass's, size for size.
    std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> last_sizes;  // record, report
    for (const ClusterSize& size : record.passes.back().sizes) {
        last_sizes[size.cluster].first = size.points;
    }
    for (const ClusterFigures& cluster : summary.clusters) {
        last_sizes[cluster.number].second = cluster.points;
    }
    for (const auto& [cluster, sizes] : last_sizes) {
        if (sizes.first != sizes.second) {
            throw std::invalid_argument("the last pass leaves cluster " + std::to_string(cluster) +
                                        " with " + points(sizes.first) + ", the report with " +
                                        std::to_string(sizes.second));
        }
    }
    const std::vector<PositionTally>& positions = summary.positions;
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        index.emplace(position_key(positions[i].position), i);
    }

    PassViews views;
    views.clusters.emplace_back();
    views.centres.emplace_back();
    for (std::size_t p = 1; p <= record.passes.size(); ++p) {
        const PassRecord& pass = record.passes[p - 1];
        const std::string name = "pass " + std::to_string(p);
        // Of the centres at one position only the lowest cluster can win.
        std::vector<char> centre_at(positions.size(), 0);
        std::vector<ClusterCentre> distinct;
        for (const ClusterCentre& centre : pass.centres) {
            const auto at = index.find(position_key(centre.position));
            if (at == index.end()) {
                throw std::invalid_argument(
                    name + " has cluster " + std::to_string(centre.cluster) + "'s centre at " +
                    where(centre.position, summary.decimals) + ", where the report has no point");
            }
            if (centre_at[at->second] == 0) {
                centre_at[at->second] = 1;
                distinct.push_back(centre);
            }
        }
        std::vector<std::int32_t> clusters(positions.size());
        std::unordered_map<std::int32_t, std::uint64_t> sizes;
        const CentreCells cells{std::span<const ClusterCentre>(distinct)};
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const std::int32_t chosen = cells.nearest(positions[i].position);
            clusters[i] = chosen;
            sizes[chosen] += positions[i].points;
        }
        for (const auto& [cluster, size] : pass.sizes) {
            const auto found = sizes.find(cluster);
            const std::uint64_t given = found == sizes.end() ? 0 : found->second;
            if (given != size) {
                throw std::invalid_argument(name + "'s centres give cluster " +
                                            std::to_string(cluster) + " " + points(given) +
                                            " of the report, the record " + std::to_string(size));
            }
        }
        if (sizes.size() != pass.sizes.size()) {
            throw std::invalid_argument(name + "'s centres give the report's points to " +
                                        std::to_string(sizes.size()) + " clusters, the record to " +
                                        std::to_string(pass.sizes.size()));
        }
        views.clusters.push_back(std::move(clusters));
        views.centres.push_back(std::move(centre_at));
    }
    const std::vector<std::int32_t>& last = views.clusters.back();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& held = positions[i].clusters;
        if (held.size() != 1 || held.front().first != last[i]) {
            std::string numbers;
            for (const auto& [number, count] : held) {
                numbers += (numbers.empty() ? " " : ", ") + std::to_string(number);
            }
            throw std::invalid_argument("the last pass puts the points at " +
                                        where(positions[i].position, summary.decimals) +
                                        " in cluster " + std::to_string(last[i]) +
                                        ", the report in cluster" + (held.size() == 1 ? "" : "s") +
                                        numbers);
        }
    }
    check_pass_figures(passes, views, summary);
    return views;
}

}  // namespace gridmedoids::map
