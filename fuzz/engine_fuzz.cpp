// SPDX-License-Identifier: MIT
// libFuzzer target: the engine against the direct method on arbitrary
// small inputs. The bytes choose the points (on the grid, near it, or
// anywhere in 32 bits), k (often at one of the engine's switches) and the
// generator's seed; cluster_points, cluster_codes and refine_clusters must
// each give exactly the direct method's clusters, or the run aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "decoded.hpp"
#include "direct_clustering.hpp"
#include "gridmedoids/engine.hpp"

namespace {

using namespace gridmedoids;

// Reads the input from the front; past its end, zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t next32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8U) | next();
        }
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Numbers of clusters where the engine changes its ways, and a few others.
constexpr std::int32_t kSwitches[] = {1,      2,      3,       7,       255,       256,
                                      257,    1024,   1025,    65535,   65536,     65537,
                                      131072, 131073, 2097152, 2097153, 2147483647};

Point point_from(Bytes& bytes, std::uint8_t spread) {
    switch (spread % 3) {
        case 0:  // the grid
            return {bytes.next() % 20, bytes.next() % 5};
        case 1:  // near it, with repeats
            return {static_cast<std::int8_t>(bytes.next()), static_cast<std::int8_t>(bytes.next())};
        default:  // anywhere
            return {static_cast<std::int32_t>(bytes.next32()),
                    static_cast<std::int32_t>(bytes.next32())};
    }
}

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "the engine differs from the direct method: %s\n", what);
        std::abort();
    }
}

using testing::decoded;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const std::uint8_t choice = bytes.next();
    const std::uint8_t spread = bytes.next();
    const unsigned seed = bytes.next32();
    const std::size_t n = bytes.next() % 65;
    Cluster points;
    for (std::size_t i = 0; i < n; ++i) {
        points.push_back(point_from(bytes, spread));
    }

    if (choice % 2 == 0) {
        // A given working set, refined.
        const std::size_t k = 1 + bytes.next() % 12;
        ClusterSet working(k);
        for (const Point& p : points) {
            working[bytes.next() % k].push_back(p);
        }
        ClusterSet expected = working;
        direct::refine_clusters(expected);
        refine_clusters(working);
        require(working == expected, "refine_clusters");
        return 0;
    }

    const std::uint8_t pick = bytes.next();
    const std::int32_t k = pick < 2 * std::size(kSwitches)
                               ? kSwitches[pick % std::size(kSwitches)]
                               : 1 + static_cast<std::int32_t>(bytes.next() % 80);
    std::srand(seed);
    const auto expected = direct::cluster_points_held(points.begin(), points.end(), k);
    if (k <= 4096) {
        std::srand(seed);
        const ClusterSet clusters = cluster_points(points.begin(), points.end(), k);
        ClusterSet all(static_cast<std::size_t>(k));
        for (const auto& [number, members] : expected) {
            all[static_cast<std::size_t>(number)] = members;
        }
        require(clusters == all, "cluster_points");
    }
    std::vector<Point> positions;
    std::vector<std::uint8_t> codes;
    for (const Point& p : points) {
        std::size_t code = 0;
        while (code < positions.size() && !(positions[code] == p)) {
            ++code;
        }
        if (code == positions.size()) {
            positions.push_back(p);
        }
        codes.push_back(static_cast<std::uint8_t>(code));  // at most 64 positions
    }
    RandValues values = rand_after_srand(seed);
    require(
        decoded(cluster_codes(CodedPoints<std::uint8_t>{positions, codes}, k, values)) == expected,
        "cluster_codes");
    return 0;
}
