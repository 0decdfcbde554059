// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/table_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "gridmedoids/formats/decimal.hpp"
#include "gridmedoids/formats/lines.hpp"
#include "gridmedoids/formats/report_text.hpp"

namespace gridmedoids::formats {
namespace {

// Longer than any line written here but a row's own text: a 32-bit
// cluster, two values and the separators.
constexpr std::size_t kLongestLine = 96;

char* put(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

char* put_whole(char* at, std::int64_t value) { return put_scaled(at, value, 0); }

}  // namespace

template <PositionCodeType Code>
void write_scaled_report(std::ostream& out, const CodedClusters<Code>& clusters, int decimals) {
    std::vector<char> block(kBlock + kLongestLine);
    char* at = block.data();
    for (std::size_t i = 0; i + 1 < clusters.bounds.size(); ++i) {
        std::array<char, 32> prefix{};
        char* const prefix_end = put(put_whole(prefix.data(), clusters.numbers[i]), kAfterCluster);
        const std::string_view before(prefix.data(),
                                      static_cast<std::size_t>(prefix_end - prefix.data()));
        for (std::size_t m = clusters.bounds[i]; m < clusters.bounds[i + 1]; ++m) {
            const Point& p = clusters.positions[clusters.members[m]];
            at = put(at, before);
            at = put_scaled(at, p.x, decimals);
            at = put(at, kBetweenCoordinates);
            at = put_scaled(at, p.y, decimals);
            *at++ = '\n';
            if (static_cast<std::size_t>(at - block.data()) >= kBlock) {
                out.write(block.data(), at - block.data());
                at = block.data();
            }
        }
    }
    out.write(block.data(), at - block.data());
    out.flush();
}

template <PositionCodeType Code>
GrowingText labels_text(TablePoints& input, std::span<const Code> codes,
                        const CodedClusters<Code>& clusters,
                        std::span<const ClusterCentre> medoids) {
    // Every member at one position ends in one cluster: the last pass
    // moves each point to the centre nearest to its position.
    std::vector<std::int32_t> cluster_of(clusters.positions.size(), 0);
    for (std::size_t i = 0; i + 1 < clusters.bounds.size(); ++i) {
        for (std::size_t m = clusters.bounds[i]; m < clusters.bounds[i + 1]; ++m) {
            cluster_of[clusters.members[m]] = clusters.numbers[i];
        }
    }
    std::unordered_map<std::int32_t, Point> centre_of;
    for (const ClusterCentre& centre : medoids) {
        centre_of.emplace(centre.cluster, centre.position);
    }
    // The point, in input order, that is marked as its cluster's medoid:
    // the first at the medoid's position.
    std::vector<std::uint8_t> at_medoid(clusters.positions.size(), 0);
    for (std::size_t code = 0; code < at_medoid.size(); ++code) {
        const auto centre = centre_of.find(cluster_of[code]);
        const Point& p = clusters.positions[code];
        at_medoid[code] =
            centre != centre_of.end() && centre->second.x == p.x && centre->second.y == p.y ? 1 : 0;
    }
    // The points marked, in input order: at most one a cluster.
    std::vector<std::size_t> medoid_points;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (at_medoid[codes[i]] != 0) {
            at_medoid[codes[i]] = 0;
            medoid_points.push_back(i);
        }
    }
    // Whether point `point` is marked, asked of the points in order, first
    // to last or last to first.
    std::size_t forward = 0;
    std::size_t backward = medoid_points.size();
    const auto mark = [&](std::size_t point, bool from_the_last) {
        if (from_the_last) {
            const bool marked = backward != 0 && medoid_points[backward - 1] == point;
            backward -= marked ? 1 : 0;
            return marked ? '1' : '0';
        }
        const bool marked = forward < medoid_points.size() && medoid_points[forward] == point;
        forward += marked ? 1 : 0;
        return marked ? '1' : '0';
    };
    const char delimiter = input.delimiter;
    if (!input.table) {
        GrowingText text;
        std::array<char, kLongestLine> line{};
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const Code code = codes[i];
            const Point& p = clusters.positions[code];
            char* at = put_scaled(line.data(), p.x, input.decimals);
            *at++ = ' ';
            at = put_scaled(at, p.y, input.decimals);
            *at++ = ' ';
            at = put_scaled(at, cluster_of[code], 0);
            *at++ = ' ';
            *at++ = mark(i, false);
            *at++ = '\n';
            text.append(std::string_view(line.data(), static_cast<std::size_t>(at - line.data())));
        }
        return text;
    }
    // A table's rows as they were, each with "<delimiter><cluster><delimiter>"
    // and its medoid mark before its line end, written over the rows kept:
    // from the last row back, as no row moves towards the front.
    constexpr std::string_view kMark = "\xef\xbb\xbf";
    std::unordered_map<std::int32_t, std::string> labels_of;
    std::vector<const std::string*> label(clusters.positions.size(), nullptr);
    for (std::size_t code = 0; code < label.size(); ++code) {
        auto [at, added] = labels_of.try_emplace(cluster_of[code]);
        if (added) {
            std::array<char, 16> digits{};
            at->second.push_back(delimiter);
            at->second.append(digits.data(), put_scaled(digits.data(), cluster_of[code], 0));
            at->second.push_back(delimiter);
        }
        label[code] = &at->second;
    }
    const std::string header_label =
        std::string(1, delimiter) + "cluster" + std::string(1, delimiter) + "medoid";
    const std::size_t lead = input.byte_order_mark ? kMark.size() : 0;
    std::size_t size = lead + input.rows.size() + (input.header ? header_label.size() : 0);
    for (const Code code : codes) {
        size += label[code]->size() + 1;
    }
    GrowingText text = std::move(input.rows);
    std::size_t in = text.size();  // the end of the rows not yet moved
    text.resize(size);
    char* const data = text.data();
    char* out = data + size;
    // Moves the row that ends at `in` (its '\n') to the end of what is
    // left, `after` and `medoid` behind it; the row before it then ends at
    // the new `in`.
    const auto move_row = [&](std::string_view after, std::string_view medoid) {
        std::size_t start = in - 1;
        while (start > 0 && data[start - 1] != '\n') {
            --start;
        }
        std::size_t length = in - 1 - start;
        const bool carriage_return = length != 0 && data[start + length - 1] == '\r';
        length -= carriage_return ? 1 : 0;
        *--out = '\n';
        if (carriage_return) {
            *--out = '\r';
        }
        // Byte by byte: labels are a few bytes, fewer than a call costs.
        for (std::size_t b = medoid.size(); b-- > 0;) {
            *--out = medoid[b];
        }
        for (std::size_t b = after.size(); b-- > 0;) {
            *--out = after[b];
        }
        out -= length;
        // From the last byte on, as the row moves towards the end, over
        // itself perhaps; most rows are a few bytes.
        for (std::size_t b = length; b-- > 0;) {
            out[b] = data[start + b];
        }
        in = start;
    };
    for (std::size_t i = codes.size(); i-- > 0;) {
        const Code code = codes[i];
        const char medoid = mark(i, true);
        move_row(*label[code], std::string_view(&medoid, 1));
    }
    if (input.header) {
        move_row(header_label, {});
    }
    std::copy(kMark.begin(), kMark.begin() + static_cast<std::ptrdiff_t>(lead), data);
    return text;
}

template void write_scaled_report(std::ostream&, const CodedClusters<std::uint8_t>&, int);
template void write_scaled_report(std::ostream&, const CodedClusters<std::uint32_t>&, int);
template GrowingText labels_text(TablePoints&, std::span<const std::uint8_t>,
                                 const CodedClusters<std::uint8_t>&,
                                 std::span<const ClusterCentre>);
template GrowingText labels_text(TablePoints&, std::span<const std::uint32_t>,
                                 const CodedClusters<std::uint32_t>&,
                                 std::span<const ClusterCentre>);

}  // namespace gridmedoids::formats
