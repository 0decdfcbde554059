// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes as a report, as a person's table (or
// points) and as a passes record. Each reader must give the same result, or
// the same fault, whether the bytes come whole or in pieces of the size the
// first byte chooses, and a record it takes must read back from what its
// writer makes of it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "gridmedoids/formats/passes.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/table_reader.hpp"

namespace {

using namespace gridmedoids;
using namespace gridmedoids::formats;

// Compares readers by turning whatever they give into text. Each reader runs once on the whole
// input and once on a source that hands out small pieces; `shown` writes a result as text,
// outcome_of does the same for a fault, and the two texts must be equal. The text of an accepted
// passes record is also what its writer makes, so it is read and written once more and must come
// out unchanged.
void require(bool holds, const char* what, const std::string& whole, const std::string& cut) {
    if (!holds) {
        std::fprintf(stderr, "violated: %s\nwhole: %.300s\npieces: %.300s\n", what, whole.c_str(),
                     cut.c_str());
        std::abort();
    }
}

ReadSome pieces(std::string_view text, std::size_t size) {
    // The lambda owns its view and shortens it at each call, so it can be read through only once.
    // Seven bytes in pieces of 3 come as 3, 3, 1 and then 0 for the end.
    return [text, size](std::span<char> room) mutable {
        const std::size_t n = std::min({size, room.size(), text.size()});
        std::copy_n(text.begin(), n, room.begin());
        text.remove_prefix(n);
        return n;
    };
}

// A result, or its fault, as one comparable text.
std::string outcome_of(const std::function<std::string()>& read) {
    try {
        return read();
    } catch (const FormatFault& fault) {
        // Only a FormatFault is an accepted refusal; another exception passes through and ends the
        // run as a crash.
        return "fault at line " + std::to_string(fault.line()) + ": " + fault.what();
    }
}

std::string shown(const Report& report) {
    std::string text = std::to_string(report.points);
    for (const Point& p : report.positions) {
        text += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
    for (const ReportCluster& cluster : report.clusters) {
        text += "\n" + std::to_string(cluster.number) + ":";
        // Both widths are written alike, so the text does not tell which of them held a code.
        for (const auto code : cluster.narrow.codes()) {
            text += " " + std::to_string(code);
        }
        for (const auto code : cluster.wide.codes()) {
            text += " " + std::to_string(code);
        }
    }
    return text;
}

std::string shown(const TableCodes& points) {
    return std::visit(
        [](const auto& read) {
            // Here the width of the codes is part of the text, "1:" for one-byte codes, so both
            // readings must also choose the same width.
            std::string text = std::to_string(sizeof(read.codes[0])) + ":";
            for (const auto code : read.codes) {
                // at() throws on a code without a position, and outcome_of does not take that for
                // a fault.
                const Point p = read.positions.at(code);
                text += " " + std::to_string(p.x) + "," + std::to_string(p.y);
            }
            return text;
        },
        points);
}

std::string shown(const TablePoints& table) {
    return shown(table.points) + " at " + std::to_string(table.decimals) + " decimals\n" +
           std::string(table.rows.view());
}

std::string shown(const PassesRecord& record) {
    return passes_json_lines(record.run, record.record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // From 1 to 64, never 0, which would look like the end of the input: a first byte of 0 or 64
    // gives 1, and 63 gives 64.
    const std::size_t piece = std::size_t{data[0]} % 64 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // `read` is generic because it is called with both a string_view and a ReadSome.
    const auto same = [&](const char* what, const auto& read) {
        std::string whole = outcome_of([&] { return shown(read(text)); });
        const std::string cut = outcome_of([&] { return shown(read(pieces(text, piece))); });
        require(whole == cut, what, whole, cut);
        return whole;
    };
    same("the report alike in pieces", [](const auto& in) { return read_report(in); });
    same("a table alike in pieces", [](const auto& in) {
        TableOptions options;
        // The rows are part of the text compared, so they have to be kept.
        options.keep_rows = true;
        return read_table(in, options);
    });
    const std::string record =
        same("the record alike in pieces", [](const auto& in) { return read_passes(in); });
    // A refused input leaves the fault's text here, which is no record to read back.
    if (record.rfind("fault at line ", 0) != 0) {
        // Called without outcome_of: a fault on the writer's own text must end the run, not be
        // compared.
        const std::string again = shown(read_passes(std::string_view(record)));
        require(again == record, "the record reads back as written", record, again);
    }
    return 0;
}
