// SPDX-License-Identifier: MIT
#include "passes_record.hpp"

#include <array>
#include <charconv>

namespace gridmedoids::run {
namespace {

// Builds the whole record in memory as one string that each step appends to, so the order of the
// appends is the order of the fields. The pass 0 line comes from the request and the dealt sizes,
// and each recorded pass then adds a line of its own. Both kinds of line write their sizes through
// the same helper.
template <class Number>
void put(std::string& out, Number number) {
    // The longest shortest-form double takes 24 characters, and a 64-bit integer fewer, so the
    // conversion cannot run out of room and its error code is not looked at.
    std::array<char, 32> text{};
    out.append(text.data(), std::to_chars(text.data(), text.data() + text.size(), number).ptr);
}

// Sizes of 5 points in cluster 1 and 2 in cluster 3 give "sizes": [[1, 5], [3, 2]]; an empty list
// gives [].
void put_sizes(std::string& out, const std::vector<ClusterSize>& sizes) {
    out += "\"sizes\": [";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        out += i == 0 ? "[" : ", [";
        put(out, sizes[i].cluster);
        out += ", ";
        put(out, sizes[i].points);
        out += ']';
    }
    out += ']';
}

}  // namespace

std::string passes_json_lines(const RunRequest& request, const ClusteringRecord& record) {
    std::string out = R"({"pass": 0, "seed": )";
    put(out, request.seed);
    out += ", \"points\": ";
    put(out, request.points);
    out += ", \"clusters\": ";
    put(out, request.clusters);
    out += ", ";
    put_sizes(out, record.dealt);
    out += "}\n";
    for (std::size_t p = 0; p < record.passes.size(); ++p) {
        const PassRecord& pass = record.passes[p];
        out += "{\"pass\": ";
        // The deal's line has taken number 0, so passes[0] is written as pass 1.
        put(out, p + 1);
        out += ", \"centres\": [";
        for (std::size_t i = 0; i < pass.centres.size(); ++i) {
            out += i == 0 ? "[" : ", [";
            put(out, pass.centres[i].cluster);
            out += ", ";
            put(out, pass.centres[i].position.x);
            out += ", ";
            put(out, pass.centres[i].position.y);
            out += ']';
        }
        out += "], \"moved\": ";
        put(out, pass.moved);
        out += ", ";
        put_sizes(out, pass.sizes);
        out += ", \"total_distance\": ";
        put(out, pass.total_distance);
        out += "}\n";
    }
    return out;
}

}  // namespace gridmedoids::run
