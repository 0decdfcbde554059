// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/table_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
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
        const std::string_view before(prefix.data(), static_cast<std::size_t>(prefix_end - prefix.data()));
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
std::string labels_text(const TablePoints& input, std::span<const Code> codes,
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
    // Whether a code is still to be marked as its cluster's medoid: only
    // its first point is.
    std::vector<std::uint8_t> medoid(clusters.positions.size(), 0);
    for (std::size_t code = 0; code < clusters.positions.size(); ++code) {
        const auto centre = centre_of.find(cluster_of[code]);
        const Point& p = clusters.positions[code];
        medoid[code] = centre != centre_of.end() && centre->second.x == p.x && centre->second.y == p.y
                           ? 1
                           : 0;
    }
    const char delimiter = input.delimiter;
    std::string text;
    std::array<char, kLongestLine> line{};
    const auto put_labels = [&](char* at, Code code) {
        at = put_whole(at, cluster_of[code]);
        *at++ = delimiter;
        *at++ = medoid[code] != 0 ? '1' : '0';
        medoid[code] = 0;
        return at;
    };
    if (!input.table) {
        text.reserve(codes.size() * 12);
        for (const Code code : codes) {
            const Point& p = clusters.positions[code];
            char* at = put_scaled(line.data(), p.x, input.decimals);
            *at++ = ' ';
            at = put_scaled(at, p.y, input.decimals);
            *at++ = ' ';
            at = put_labels(at, code);
            *at++ = '\n';
            text.append(line.data(), at);
        }
        return text;
    }
    text.reserve(input.rows.size() + codes.size() * 8 + 32);
    if (input.byte_order_mark) {
        text.append("\xef\xbb\xbf");
    }
    std::string_view rows = input.rows;
    const auto next_row = [&] {
        const std::size_t end = rows.find('\n');
        std::string_view row = rows.substr(0, end);
        rows.remove_prefix(end + 1);
        const bool carriage_return = !row.empty() && row.back() == '\r';
        if (carriage_return) {
            row.remove_suffix(1);
        }
        text.append(row);
        text.push_back(delimiter);
        return carriage_return;
    };
    const auto end_row = [&](bool carriage_return) {
        text.append(carriage_return ? "\r\n" : "\n");
    };
    if (input.header) {
        const bool carriage_return = next_row();
        text.append("cluster");
        text.push_back(delimiter);
        text.append("medoid");
        end_row(carriage_return);
    }
    for (const Code code : codes) {
        const bool carriage_return = next_row();
        text.append(line.data(), put_labels(line.data(), code));
        end_row(carriage_return);
    }
    return text;
}

template void write_scaled_report(std::ostream&, const CodedClusters<std::uint8_t>&, int);
template void write_scaled_report(std::ostream&, const CodedClusters<std::uint32_t>&, int);
template std::string labels_text(const TablePoints&, std::span<const std::uint8_t>,
                                 const CodedClusters<std::uint8_t>&, std::span<const ClusterCentre>);
template std::string labels_text(const TablePoints&, std::span<const std::uint32_t>,
                                 const CodedClusters<std::uint32_t>&,
                                 std::span<const ClusterCentre>);

}  // namespace gridmedoids::formats
