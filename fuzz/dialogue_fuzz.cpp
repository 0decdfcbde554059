// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes as the replies to the dialogue. Every run
// must end with status 0 or 1; status 1 with one message on the error stream
// and only prompts on the output; status 0 with the prompts, one well-formed
// report line per point and the closing prompt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "dialogue.hpp"
#include "dialogue_parts.hpp"

namespace {

using gridmedoids::console::read_count;
using gridmedoids::console::run_dialogue;

// Parses the same replies twice: first with read_count alone, to learn the two counts, then
// through run_dialogue, whose streams are captured. The counts from the first pass decide whether
// the input is run at all and later say how many report lines and which cluster numbers to expect.
// The output is then cut into prompts, report and closing prompt, and the report is walked line by
// line; the first check that fails aborts the process.
constexpr std::string_view kPoints = "Enter number of poins ";
constexpr std::string_view kClusters = "Enter number of clasters ";
constexpr std::string_view kClosing = "type any char";
constexpr std::int32_t kLargestCount = 100'000;  // keeps every run short

// The abort is what makes libFuzzer keep the input as a crash; the output is cut to 300 bytes
// since a report can be very long.
void require(bool holds, const char* what, const std::string& out, const std::string& err) {
    if (!holds) {
        std::fprintf(stderr, "violated: %s\nstdout: %.300s\nstderr: %s\n", what, out.c_str(),
                     err.c_str());
        std::abort();
    }
}

// Reads "<cluster> : <x> <y>\n" at `at`, advancing past it.
bool read_line(std::string_view text, std::size_t& at, long& cluster, long& x, long& y) {
    const auto number = [&](long& value, char end) {
        const std::size_t start = at;
        value = 0;
        // At most ten digits are taken, so an eleventh is met where `end` should be and the line
        // is refused.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 10) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start || at >= text.size() || text[at] != end) {
            return false;
        }
        ++at;
        return true;
    };
    // For "3 : 12 4\n" the first call takes "3 ", leaving `at` on the colon; a text that stops
    // there gives a shorter substr, which does not match.
    if (!number(cluster, ' ') || text.substr(at, 2) != ": ") {
        return false;
    }
    at += 2;
    return number(x, ' ') && number(y, '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string replies(reinterpret_cast<const char*>(data), size);
    // A stream of its own, since reading the counts uses it up; run_dialogue must start from the
    // first byte.
    std::istringstream probe(replies);
    const auto points = read_count(probe);
    const auto clusters = read_count(probe);
    if (points.value > kLargestCount || clusters.value > kLargestCount) {
        // Tells libFuzzer to leave this input out of the corpus.
        return -1;
    }

    std::istringstream in(replies);
    std::ostringstream out_stream;
    std::ostringstream err_stream;
    const int status = run_dialogue(in, out_stream, err_stream, 7);
    const std::string out = out_stream.str();
    const std::string err = err_stream.str();

    require(status == 0 || status == 1, "status is 0 or 1", out, err);
    const std::string prompts = std::string(kPoints) + std::string(kClusters);
    if (status == 1) {
        require(err.rfind("gridmedoids: ", 0) == 0, "a message on the error stream", out, err);
        // The first line end must also be the last byte. An empty text would pass here, as npos
        // equals size() - 1 wrapped round, but the check above has already refused it.
        require(err.find('\n') == err.size() - 1, "one line of error", out, err);
        require(out == kPoints || out == prompts, "only prompts on the output", out, err);
        return 0;
    }
    require(err.empty(), "nothing on the error stream", out, err);
    // The size is checked too, so that the prompts and the closing prompt cannot overlap and the
    // subtractions below cannot wrap.
    require(out.size() >= prompts.size() + kClosing.size() && out.rfind(prompts, 0) == 0,
            "the prompts first", out, err);
    require(std::string_view(out).substr(out.size() - kClosing.size()) == kClosing,
            "the closing prompt last", out, err);
    const std::string_view report =
        std::string_view(out).substr(prompts.size(), out.size() - prompts.size() - kClosing.size());
    std::size_t at = 0;
    long lines = 0;
    long last_cluster = 0;
    while (at < report.size()) {
        long cluster = 0;
        long x = 0;
        long y = 0;
        // Each pass takes a whole line or aborts, so the loop always moves on.
        require(read_line(report, at, cluster, x, y), "a well-formed report line", out, err);
        require(cluster >= last_cluster && cluster < clusters.value,
                "cluster numbers never decrease and lie below k", out, err);
        require(x >= 0 && x < 20 && y >= 0 && y < 5, "points on the grid", out, err);
        last_cluster = cluster;
        ++lines;
    }
    // A count of zero or less must give an empty report.
    require(lines == (points.value > 0 ? points.value : 0), "one line per point", out, err);
    return 0;
}
