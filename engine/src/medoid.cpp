// SPDX-License-Identifier: MIT
// The medoid search over a census: sums estimated from the counts, and
// exact member-by-member sums only where the estimates cannot decide.
#include "medoid.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>

namespace gridmedoids::detail {

MedoidScratch::MedoidScratch(std::size_t position_count) : slot(position_count, kNone) {}

std::span<const std::uint32_t> medoid_candidates(std::span<const PositionCode> codes,
                                                 std::span<const std::size_t> counts,
                                                 const DistanceTable& distances,
                                                 MedoidScratch& scratch) {
    const std::size_t distinct = codes.size();
    // Each position's sum from the member counts. The exact sum (added member
    // by member, rounding each time) lies within `slack` of this estimate, by
    // the standard error bound of recursive summation of non-negative terms
    // with a fourfold margin; only positions that may reach the least sum
    // need the exact sum.
    auto& estimate = scratch.estimate;
    estimate.resize(distinct);
    auto& weight = scratch.weight;
    weight.resize(distinct);
    for (std::size_t l = 0; l < distinct; ++l) {
        weight[l] = static_cast<double>(counts[l]);
    }
    // The bound holds for any order of addition, so four running sums.
    const auto estimate_with = [&](auto&& distance_from) {
        for (std::size_t i = 0; i < distinct; ++i) {
            const auto from = distance_from(codes[i]);
            std::array<double, 4> sum{};
            std::size_t l = 0;
            for (; l + 4 <= distinct; l += 4) {
                for (std::size_t lane = 0; lane < 4; ++lane) {
                    sum[lane] += weight[l + lane] * from(codes[l + lane]);
                }
            }
            for (; l < distinct; ++l) {
                sum[0] += weight[l] * from(codes[l]);
            }
            estimate[i] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        }
    };
    if (distances.table.empty()) {
        estimate_with([&](PositionCode code) {
            return [&distances, code](PositionCode to) { return distances(code, to); };
        });
    } else {
        // A row of the table at a time, with no test per distance.
        const double* const table = distances.table.data();
        const std::size_t width = distances.positions.size();
        estimate_with([=](PositionCode code) {
            return [row = table + std::size_t{code} * width](PositionCode to) { return row[to]; };
        });
    }
    const std::size_t members = std::accumulate(counts.begin(), counts.end(), std::size_t{0});
    const double slack = static_cast<double>(members + distinct + 4) * 0x1p-51;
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
