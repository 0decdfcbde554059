// SPDX-License-Identifier: MIT
#include <array>

#include "gridmedoids/formats/json_number.hpp"
#include "gridmedoids/formats/passes.hpp"

namespace gridmedoids::formats {
namespace {

// [[a, b, ...], ...]: each row's numbers as `numbers_of` gives them, the
// first `whole` of each row whole numbers, the rest at 10^decimals.
template <class Row, class NumbersOf>
void put_rows(std::string& out, const std::vector<Row>& rows, std::size_t whole, int decimals,
              NumbersOf&& numbers_of) {
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The separator goes in front of every row but the first, so no comma trails and an empty
        // `rows` comes out as "[]".
        out += i == 0 ? "[" : ", [";
        std::size_t column = 0;
        for (const std::int64_t number : numbers_of(rows[i])) {
            out += column == 0 ? "" : ", ";
            // For centres, `whole` is 1: column 0, the cluster, gets 0 decimals, while columns 1
            // and 2, x and y, get the run's.
            put_json_scaled(out, number, column < whole ? 0 : decimals);
            ++column;
        }
        out += ']';
    }
    out += ']';
}

void put_sizes(std::string& out, const std::vector<ClusterSize>& sizes) {
    out += "\"sizes\": ";
    // Both columns are whole numbers, so the 0 passed for decimals is never used.
    put_rows(out, sizes, 2, 0, [](const ClusterSize& size) {
        return std::array<std::int64_t, 2>{size.cluster, static_cast<std::int64_t>(size.points)};
    });
}

}  // namespace

// Builds the text in memory, one JSON object a line: the run's header as pass 0, then the recorded
// passes in order, each line ended by '\n'.
std::string passes_json_lines(const RunHeader& run, const ClusteringRecord& record) {
    std::string out = R"({"pass": 0, "seed": )";
    put_json_number(out, run.seed);
    out += ", \"points\": ";
    put_json_number(out, run.points);
    out += ", \"clusters\": ";
    put_json_number(out, run.clusters);
    // Written only when not 0, so a reader has to take a missing key as 0.
    if (run.decimals != 0) {
        out += ", \"decimals\": ";
        put_json_number(out, run.decimals);
    }
    out += ", ";
    put_sizes(out, record.dealt);
    // Any other start leaves the key out.
    if (run.start == RecordedStart::spread) {
        out += R"(, "start": "spread")";
    }
    out += "}\n";
    for (std::size_t p = 0; p < record.passes.size(); ++p) {
        const PassRecord& pass = record.passes[p];
        out += "{\"pass\": ";
        // Counted from 1, since the header line has taken 0: `passes[0]` is written as pass 1.
        put_json_number(out, p + 1);
        out += ", \"centres\": ";
        put_rows(out, pass.centres, 1, run.decimals, [](const ClusterCentre& centre) {
            return std::array<std::int64_t, 3>{centre.cluster, centre.position.x,
                                               centre.position.y};
        });
        out += ", \"moved\": ";
        put_json_number(out, pass.moved);
        out += ", ";
        put_sizes(out, pass.sizes);
        out += ", \"total_distance\": ";
        // Written without `run.decimals`, unlike the centres' coordinates.
        put_json_number(out, pass.total_distance);
        out += "}\n";
    }
    return out;
}

}  // namespace gridmedoids::formats
