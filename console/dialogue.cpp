// SPDX-License-Identifier: MIT
#include "dialogue.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "dialogue_parts.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/report_text.hpp"
#include "gridmedoids/grid.hpp"
#include "messages.hpp"
#include "quoting.hpp"
#include "status_line.hpp"

namespace gridmedoids::console {
namespace {

bool is_digit(std::istream::int_type c) { return c >= '0' && c <= '9'; }

// The blanks that end a reply, as the stream's skipping knows them.
bool is_blank(std::istream::int_type c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string describe(const char* what, const CountReply& reply) {
    const std::string subject = std::string("the number of ") + what;
    std::string found = common::in_quotes(reply.read.substr(0, kReadExcerpt));
    if (reply.read.size() > kReadExcerpt) {
        found += "...";
    }
    switch (reply.error) {
        case CountError::not_an_integer:
            return subject + " must be a whole number (decimal digits, optionally signed), not " +
                   found;
        case CountError::out_of_range:
            return subject + " must lie between -2147483648 and 2147483647, not " + found;
        case CountError::end_of_input:
            return "the input ended before " + subject + " was given";
        case CountError::none:
            break;
    }
    return {};
}

int fail(std::ostream& err, std::string_view message) {
    return common::fail(err, common::kDialogueName, message);
}

}  // namespace

CountReply read_count(std::istream& in) {
    const std::istream::sentry ready(in);  // flushes the tied output, skips whitespace
    if (!ready) {
        return {0, in.eof() ? CountError::end_of_input : CountError::not_an_integer, {}};
    }
    using traits = std::istream::traits_type;
    std::streambuf& source = *in.rdbuf();
    CountReply reply;
    // Keeps what is read, one byte past the excerpt at most.
    const auto take = [&](std::istream::int_type c) {
        if (reply.read.size() <= kReadExcerpt) {
            reply.read += traits::to_char_type(c);
        }
        return source.snextc();
    };
    auto next = source.sgetc();
    const bool negative = traits::eq_int_type(next, '-');
    if (negative || traits::eq_int_type(next, '+')) {
        next = take(next);
    }
    const std::int64_t limit = negative ? std::int64_t{1} << 31U : (std::int64_t{1} << 31U) - 1;
    std::int64_t magnitude = 0;
    bool seen_digit = false;
    bool fits = true;
    for (; is_digit(next); next = take(next)) {
        seen_digit = true;
        if (fits) {
            magnitude = magnitude * 10 + (next - '0');
            fits = magnitude <= limit;
        }
    }
    if (seen_digit && fits) {
        if (traits::eq_int_type(next, traits::eof())) {
            in.setstate(std::ios::eofbit);
        }
        reply.value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
        reply.read.clear();
        return reply;
    }
    // Not a count: the rest of the reply, for the message.
    while (!traits::eq_int_type(next, traits::eof()) && !is_blank(next) &&
           reply.read.size() <= kReadExcerpt) {
        next = take(next);
    }
    in.setstate(traits::eq_int_type(next, traits::eof()) ? std::ios::eofbit | std::ios::failbit
                                                         : std::ios::failbit);
    reply.error = seen_digit ? CountError::out_of_range : CountError::not_an_integer;
    return reply;
}

int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, unsigned seed,
                 const RunOptions& options) {
    return run_dialogue(in, out, err, rand_after_srand(seed), options);
}

namespace {

// The counts as far as they are known, for the memory message.
struct Request {
    std::optional<std::int32_t> points;
    std::optional<std::int32_t> clusters;
};

// Makes a failed read or write throw out of every call on `stream`: a read
// error then never passes for the end of the input, and no work follows a
// failed write. Restores the stream's own choice at the end of the run.
class ErrorsThrow {
public:
    explicit ErrorsThrow(std::ios& stream) : stream_(stream), before_(stream.exceptions()) {}
    ErrorsThrow(const ErrorsThrow&) = delete;
    ErrorsThrow& operator=(const ErrorsThrow&) = delete;
    ~ErrorsThrow() {
        // Setting the mask back on a bad stream throws once it is set, when
        // the caller's mask holds badbit: the stream is left as it is.
        try {
            stream_.exceptions(before_);
        } catch (const std::ios::failure&) {
        }
    }
    void arm() { stream_.exceptions(before_ | std::ios::badbit); }

private:
    std::ios& stream_;
    std::ios::iostate before_;
};

// Each prompt reaches the screen before its reply is read, and before any
// message about that reply: the input's tie flushes nothing once the input
// has ended.
void prompt(std::ostream& out, std::string_view text) { out << text << std::flush; }

int converse(std::istream& in, std::ostream& out, std::ostream& err, RandValues& values,
             const RunOptions& options, Request& request) {
    prompt(out, formats::kPointsPrompt);
    const CountReply points = read_count(in);
    if (points.error != CountError::none) {
        return fail(err, describe("points", points));
    }
    request.points = points.value;
    prompt(out, formats::kClustersPrompt);
    const CountReply clusters = read_count(in);
    if (clusters.error != CountError::none) {
        return fail(err, describe("clusters", clusters));
    }
    request.clusters = clusters.value;
    if (clusters.value < 0 || (clusters.value == 0 && points.value > 0)) {
        return fail(err, common::count_of(clusters.value, "cluster") +
                             ": the number of clusters must be at least 1, "
                             "or 0 when no point is drawn");
    }

    // The work, told on a terminal's standard error while it lasts.
    const std::uint64_t n = points.value > 0 ? static_cast<std::uint64_t>(points.value) : 0;
    // Where the address space is too small for the run (32 bits), at once
    // rather than after drawing points that could never be clustered.
    if (!cluster_codes_can_fit<std::uint8_t>(n)) {
        throw std::bad_alloc();
    }
    {
        StatusLine status(options.err_is_terminal ? &err : nullptr, options.clock,
                          options.err_width, options.err_descriptor);
        auto drawn = grid::draw_grid_points(points.value, values, [&](std::uint64_t done) {
            status.update({"drawing the points", "drawing"}, done, n);
        });
        const auto result =
            cluster_codes(std::move(drawn), clusters.value, values, [&](const Progress& p) {
                switch (p.step) {
                    case Progress::Step::dealing:
                        status.update({"dealing the points into the clusters", "dealing the points",
                                       "dealing"},
                                      p.done, p.total);
                        break;
                    case Progress::Step::pass:
                        status.update({"pass " + std::to_string(p.pass)}, p.done, p.total);
                        break;
                    case Progress::Step::ordering:
                        status.update(
                            {"putting the members in order", "ordering the members", "ordering"},
                            p.done, p.total);
                        break;
                }
            });
        // Report lines on the same screen would break the status line.
        if (options.out_is_terminal) {
            status.erase();
            formats::write_report(out, result);
        } else {
            formats::write_report(out, result, [&](std::uint64_t done) {
                status.update({"writing the report", "writing"}, done, n);
            });
        }
    }

    prompt(out, formats::kClosingPrompt);
    char closing = 0;
    in >> closing;
    return 0;
}

int fail_for_memory(std::ostream& err, const Request& request) {
    return common::fail_for_memory(
        err, common::kDialogueName,
        request.points && request.clusters
            ? std::optional(common::RunCounts{*request.points, *request.clusters})
            : std::nullopt);
}

int fail_to_read(std::ostream& err, const std::system_error& error) {
    // A stream's own failure carries no reason worth showing.
    if (error.code().category() == std::iostream_category()) {
        return fail(err, "could not read standard input");
    }
    return fail(err, common::could_not_read("standard input", std::strerror(error.code().value())));
}

}  // namespace

int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, RandValues values,
                 const RunOptions& options) {
    Request request;
    ErrorsThrow read_errors(in);
    ErrorsThrow write_errors(out);
    try {
        read_errors.arm();
        write_errors.arm();
        return converse(in, out, err, values, options, request);
    } catch (const std::bad_alloc&) {
        return fail_for_memory(err, request);
    } catch (const std::system_error& error) {
        if (out.bad()) {
            return fail(err, common::kCouldNotWriteOutput);
        }
        return fail_to_read(err, error);
    }
}

}  // namespace gridmedoids::console
