// SPDX-License-Identifier: MIT
// The engine's compact result as the clusters it holds, by number: the form
// in which the direct method gives them.
#pragma once

#include <cstdint>
#include <map>

#include "gridmedoids/engine.hpp"

namespace gridmedoids::testing {

template <class Code>
std::map<std::int32_t, Cluster> decoded(const CodedClusters<Code>& coded) {
    std::map<std::int32_t, Cluster> held;
    for (std::size_t i = 0; i < coded.numbers.size(); ++i) {
        Cluster& cluster = held[coded.numbers[i]];
        for (std::size_t m = coded.bounds[i]; m < coded.bounds[i + 1]; ++m) {
            cluster.push_back(coded.positions[coded.members[m]]);
        }
    }
    return held;
}

}  // namespace gridmedoids::testing
