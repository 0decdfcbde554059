// SPDX-License-Identifier: MIT
#include "passes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "gridmedoids/grid.hpp"
#include "quoting.hpp"

namespace gridmedoids::map {
namespace {

using nlohmann::json;

// Input is read in blocks of this size.
constexpr std::size_t kBlock = std::size_t{1} << 16U;

// A faulty line is quoted up to this many bytes.
constexpr std::size_t kExcerpt = 40;

std::string excerpt(std::string_view line) {
    std::string found = common::in_quotes(line.substr(0, kExcerpt));
    return line.size() > kExcerpt ? found + "..." : found;
}

std::string points(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " point" : " points");
}

// A value as JSON writes it, ASCII only, cut as a faulty line is.
std::string json_excerpt(const json& value) {
    const std::string text = value.dump(-1, ' ', true);
    return text.size() > kExcerpt ? text.substr(0, kExcerpt) + "..." : text;
}

// Calls `take(line)` for each line, without its line end; the last may
// lack one. Each byte is searched for a line end once, whatever the reads.
template <class Take>
void for_each_line(const ReadSome& read_some, Take&& take) {
    std::string pending;
    std::vector<char> block(kBlock);
    for (;;) {
        const std::size_t got = read_some(std::span(block));
        if (got == 0) {
            break;
        }
        std::string_view bytes(block.data(), got);
        for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
             end = bytes.find('\n')) {
            if (pending.empty()) {
                take(bytes.substr(0, end));
            } else {
                pending.append(bytes.substr(0, end));
                take(std::string_view(pending));
                pending.clear();
            }
            bytes.remove_prefix(end + 1);
        }
        pending.append(bytes);
    }
    if (!pending.empty()) {
        take(std::string_view(pending));
    }
}

// Builds the record line by line, checking each as it comes.
class RecordBuilder {
public:
    void take(std::string_view text) {
        ++line_;
        const json object = json::parse(text.begin(), text.end(), nullptr, false);
        if (object.is_discarded() || !object.is_object()) {
            fault("expected a JSON object, found " + excerpt(text));
        }
        const auto pass = whole(object, "pass", 0, std::numeric_limits<std::int64_t>::max());
        if (static_cast<std::uint64_t>(pass) != line_ - 1) {
            fault("expected pass " + std::to_string(line_ - 1) + ", found pass " +
                  std::to_string(pass));
        }
        if (pass == 0) {
            record_.seed = static_cast<std::uint64_t>(whole(object, "seed", 0, 4294967295));
            record_.points = static_cast<std::uint64_t>(
                whole(object, "points", 0, std::numeric_limits<std::int64_t>::max()));
            record_.clusters = whole(object, "clusters", 1, 2147483647);
            record_.passes.push_back({{}, 0, sizes(object), 0});
            return;
        }
        const Pass& before = record_.passes.back();
        if (pass > 1 && before.moved == 0) {
            fault("pass " + std::to_string(pass - 1) + " moved nothing, so no pass follows it");
        }
        Pass next;
        next.centres = centres(object, before.sizes);
        next.moved = static_cast<std::uint64_t>(whole(object, "moved", 0, points_limit()));
        next.sizes = sizes(object);
        const json& total = field(object, "total_distance");
        if (!total.is_number() || !std::isfinite(total.get<double>()) || total.get<double>() < 0) {
            fault("\"total_distance\" must be a number not below 0");
        }
        next.total_distance = total.get<double>();
        record_.passes.push_back(std::move(next));
    }

    PassRecord done() && {
        if (record_.passes.empty()) {
            throw PassesFault(1, "the record is empty");
        }
        if (record_.passes.size() == 1) {
            fault("the record ends after the deal, before its first pass");
        }
        if (record_.passes.back().moved != 0) {
            fault("the record ends with pass " + std::to_string(record_.passes.size() - 1) +
                  ", which moved " + points(record_.passes.back().moved) +
                  ": the last pass moves none");
        }
        return std::move(record_);
    }

private:
    [[noreturn]] void fault(const std::string& what) const { throw PassesFault(line_, what); }

    [[nodiscard]] std::int64_t points_limit() const {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(record_.points, std::numeric_limits<std::int64_t>::max()));
    }

    const json& field(const json& object, const char* name) const {
        const auto at = object.find(name);
        if (at == object.end()) {
            fault(std::string("no \"") + name + "\"");
        }
        return *at;
    }

    // A whole number in [low, high], alone or inside an array.
    std::int64_t number(const json& value, const std::string& what, std::int64_t low,
                        std::int64_t high) const {
        std::optional<std::int64_t> got;
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() <=
                std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
                got = static_cast<std::int64_t>(value.get<std::uint64_t>());
            }
        } else if (value.is_number_integer()) {
            got = value.get<std::int64_t>();
        }
        if (!got || *got < low || *got > high) {
            fault(what + " must be a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not " + json_excerpt(value));
        }
        return *got;
    }

    std::int64_t whole(const json& object, const char* name, std::int64_t low,
                       std::int64_t high) const {
        return number(field(object, name), std::string("\"") + name + "\"", low, high);
    }

    // The [[c, ...], ...] arrays: each of `width` numbers, c ascending.
    const json& rows(const json& object, const char* name, std::size_t width) const {
        const json& value = field(object, name);
        const std::string shape =
            width == 2 ? "[[cluster, points], ...]" : "[[cluster, x, y], ...]";
        if (!value.is_array()) {
            fault(std::string("\"") + name + "\" must be " + shape);
        }
        for (const json& row : value) {
            if (!row.is_array() || row.size() != width) {
                fault(std::string("\"") + name + "\" must be " + shape + ", not holding " +
                      json_excerpt(row));
            }
        }
        return value;
    }

    std::int32_t cluster_in(const json& row, const char* name, std::int64_t after) const {
        const auto cluster =
            number(row[0], std::string("a cluster in \"") + name + "\"", 0, record_.clusters - 1);
        if (cluster <= after) {
            fault(std::string("the clusters in \"") + name + "\" must ascend, and " +
                  std::to_string(cluster) + " follows " + std::to_string(after));
        }
        return static_cast<std::int32_t>(cluster);
    }

    ClusterSizes sizes(const json& object) const {
        ClusterSizes sizes;
        std::uint64_t total = 0;
        std::int64_t after = -1;
        for (const json& row : rows(object, "sizes", 2)) {
            const std::int32_t cluster = cluster_in(row, "sizes", after);
            after = cluster;
            const auto size = static_cast<std::uint64_t>(
                number(row[1], "a size in \"sizes\"", 1, points_limit()));
            total += size;
            sizes.emplace_back(cluster, size);
        }
        if (total != record_.points) {
            fault("the sizes add up to " + std::to_string(total) + " points, not the " +
                  std::to_string(record_.points) + " of the record");
        }
        return sizes;
    }

    std::vector<Centre> centres(const json& object, const ClusterSizes& held) const {
        std::vector<Centre> centres;
        const json& value = rows(object, "centres", 3);
        centres.reserve(value.size());
        std::int64_t after = -1;
        constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
        for (const json& row : value) {
            const std::int32_t cluster = cluster_in(row, "centres", after);
            after = cluster;
            if (centres.size() >= held.size() || held[centres.size()].first != cluster) {
                fault("cluster " + std::to_string(cluster) +
                      " has a centre but held no point at the start of the pass");
            }
            centres.push_back(
                {cluster,
                 {static_cast<std::int32_t>(number(row[1], "a centre's x", kLow, kHigh)),
                  static_cast<std::int32_t>(number(row[2], "a centre's y", kLow, kHigh))}});
        }
        if (centres.size() != held.size()) {
            fault("cluster " + std::to_string(held[centres.size()].first) +
                  " held points at the start of the pass but has no centre");
        }
        return centres;
    }

    PassRecord record_;
    std::uint64_t line_ = 0;
};

}  // namespace

PassRecord read_passes(const ReadSome& read_some) {
    RecordBuilder builder;
    for_each_line(read_some, [&](std::string_view line) { builder.take(line); });
    return std::move(builder).done();
}

PassRecord read_passes(std::string_view text) {
    return read_passes([text](std::span<char> room) mutable {
        const std::size_t size = std::min(room.size(), text.size());
        std::copy_n(text.begin(), size, room.begin());
        text.remove_prefix(size);
        return size;
    });
}

namespace {

std::string where(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

}  // namespace

PassViews views_of(const PassRecord& record, const Summary& summary) {
    if (record.points != summary.points) {
        throw std::invalid_argument("the record has " + points(record.points) + ", the report " +
                                    std::to_string(summary.points));
    }
    // The report's clusters are the last pass's, size for size.
    std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> last_sizes;  // record, report
    for (const auto& [cluster, size] : record.passes.back().sizes) {
        last_sizes[cluster].first = size;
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
    const auto key = [](Point p) {
        return (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32U) |
               static_cast<std::uint32_t>(p.y);
    };
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        index.emplace(key(positions[i].position), i);
    }

    PassViews views;
    views.clusters.emplace_back();
    views.centres.emplace_back();
    for (std::size_t p = 1; p < record.passes.size(); ++p) {
        const Pass& pass = record.passes[p];
        const std::string name = "pass " + std::to_string(p);
        // Of the centres at one position only the lowest cluster can win.
        std::vector<char> centre_at(positions.size(), 0);
        std::vector<Centre> distinct;
        for (const Centre& centre : pass.centres) {
            const auto at = index.find(key(centre.position));
            if (at == index.end()) {
                throw std::invalid_argument(
                    name + " has cluster " + std::to_string(centre.cluster) + "'s centre at " +
                    where(centre.position) + ", where the report has no point");
            }
            if (centre_at[at->second] == 0) {
                centre_at[at->second] = 1;
                distinct.push_back(centre);
            }
        }
        std::vector<std::int32_t> clusters(positions.size());
        std::unordered_map<std::int32_t, std::uint64_t> sizes;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Point here = positions[i].position;
            double best = std::numeric_limits<double>::infinity();
            std::int32_t chosen = 0;
            for (const Centre& centre : distinct) {
                const double d = distance_to(here, centre.position.x, centre.position.y);
                if (d < best || (d == best && centre.cluster < chosen)) {
                    best = d;
                    chosen = centre.cluster;
                }
            }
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
                                        where(positions[i].position) + " in cluster " +
                                        std::to_string(last[i]) + ", the report in cluster" +
                                        (held.size() == 1 ? "" : "s") + numbers);
        }
    }
    return views;
}

}  // namespace gridmedoids::map
