// SPDX-License-Identifier: MIT
#include <array>
#include <charconv>

#include "gridmedoids/formats/passes.hpp"

namespace gridmedoids::formats {
namespace {

template <class Number>
void put(std::string& out, Number number) {
    std::array<char, 32> text{};
    out.append(text.data(), std::to_chars(text.data(), text.data() + text.size(), number).ptr);
}

// [[a, b, ...], ...]: each row's numbers as `numbers_of` gives them.
template <class Row, class NumbersOf>
void put_rows(std::string& out, const std::vector<Row>& rows, NumbersOf&& numbers_of) {
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += i == 0 ? "[" : ", [";
        bool first = true;
        for (const std::int64_t number : numbers_of(rows[i])) {
            out += first ? "" : ", ";
            put(out, number);
            first = false;
        }
        out += ']';
    }
    out += ']';
}

void put_sizes(std::string& out, const std::vector<ClusterSize>& sizes) {
    out += "\"sizes\": ";
    put_rows(out, sizes, [](const ClusterSize& size) {
        return std::array<std::int64_t, 2>{size.cluster, static_cast<std::int64_t>(size.points)};
    });
}

}  // namespace

std::string passes_json_lines(const RunHeader& run, const ClusteringRecord& record) {
    std::string out = R"({"pass": 0, "seed": )";
    put(out, run.seed);
    out += ", \"points\": ";
    put(out, run.points);
    out += ", \"clusters\": ";
    put(out, run.clusters);
    out += ", ";
    put_sizes(out, record.dealt);
    if (run.start == RecordedStart::spread) {
        out += R"(, "start": "spread")";
    }
    out += "}\n";
    for (std::size_t p = 0; p < record.passes.size(); ++p) {
        const PassRecord& pass = record.passes[p];
        out += "{\"pass\": ";
        put(out, p + 1);
        out += ", \"centres\": ";
        put_rows(out, pass.centres, [](const ClusterCentre& centre) {
            return std::array<std::int64_t, 3>{centre.cluster, centre.position.x,
                                               centre.position.y};
        });
        out += ", \"moved\": ";
        put(out, pass.moved);
        out += ", ";
        put_sizes(out, pass.sizes);
        out += ", \"total_distance\": ";
        put(out, pass.total_distance);
        out += "}\n";
    }
    return out;
}

}  // namespace gridmedoids::formats
