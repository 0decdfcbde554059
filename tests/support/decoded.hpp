// SPDX-License-Identifier: MIT
// The engine's compact result as the clusters it holds, by number: the form
// in which the direct method gives them.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::testing {

// Throws std::logic_error when the clusters do not stand in ascending
// number, each once, as the result promises.
template <class Code>
std::map<std::int32_t, Cluster> decoded(const CodedClusters<Code>& coded) {
    std::map<std::int32_t, Cluster> held;
    for (std::size_t i = 0; i < coded.numbers.size(); ++i) {
        if (i > 0 && coded.numbers[i] <= coded.numbers[i - 1]) {
            throw std::logic_error("cluster " + std::to_string(coded.numbers[i]) + " after " +
                                   std::to_string(coded.numbers[i - 1]));
        }
        Cluster& cluster = held[coded.numbers[i]];
        for (std::size_t m = coded.bounds[i]; m < coded.bounds[i + 1]; ++m) {
            cluster.push_back(coded.positions[coded.members[m]]);
        }
    }
    return held;
}

}  // namespace gridmedoids::testing
