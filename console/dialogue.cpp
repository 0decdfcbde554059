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
#include "gridmedoids/grid.hpp"
#include "gridmedoids/huge_pages.hpp"
#include "quoting.hpp"
#include "report_text.hpp"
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

// Writes nothing that needs memory of its own.
int fail(std::ostream& err, std::string_view message) {
    err << "gridmedoids: " << message << '\n' << std::flush;
    return 1;
}

// The drawing tells its progress after this many points.
constexpr std::size_t kProgressEvery = std::size_t{1} << 16U;

// The report goes out in blocks of this size: small enough to stay in the
// cache while the kernel copies them.
constexpr std::size_t kBlock = std::size_t{1} << 17U;

// Texts are copied as whole slots whatever their length, so that a copy
// needs no loop. A position's text, "-2147483648 -2147483648\n" at the
// longest, fits a slot of 32; a cluster's prefix, "-2147483648 : ", one of
// 16; a line one of 16, 32 or 48, the least that holds every line.
constexpr std::size_t kPositionSlot = 32;
constexpr std::size_t kPrefixSlot = 16;
constexpr std::size_t kMostLine = kPrefixSlot + kPositionSlot;
constexpr std::size_t kMostDigits = 11;  // "-2147483648"
static_assert(kPositionSlot >= 2 * kMostDigits + common::kBetweenCoordinates.size() + 1);
static_assert(kPrefixSlot >= kMostDigits + common::kAfterCluster.size());

template <class Integer>
char* put_decimal(char* at, Integer value) {
    return std::to_chars(at, at + 11, value).ptr;
}

// The report's text as it is made: it goes out, and the progress is told,
// once it holds kBlock bytes or more.
class ReportBlock {
public:
    ReportBlock(std::ostream& out, const Progressed& progressed)
        : out_(out), progressed_(progressed), text_(kBlock + kMostLine), at_(text_.data()) {}

    [[nodiscard]] char* at() const { return at_; }

    // How many lines of `slot` bytes, each copied whole, surely fit from
    // here; at least one for a slot of kMostLine or less.
    [[nodiscard]] std::size_t room(std::size_t slot) const {
        return static_cast<std::size_t>(text_.data() + text_.size() - at_) / slot;
    }

    // Takes `lines` lines of `bytes` bytes in all, put at at().
    void advance(std::size_t bytes, std::size_t lines) {
        at_ += bytes;
        lines_ += lines;
        if (at_ >= text_.data() + kBlock) {
            write();
        }
    }

    void write() {
        if (at_ == text_.data()) {
            return;
        }
        out_.write(text_.data(), at_ - text_.data());
        at_ = text_.data();
        if (progressed_) {
            progressed_(lines_);
        }
    }

private:
    std::ostream& out_;
    const Progressed& progressed_;
    std::vector<char> text_;
    char* at_;
    std::uint64_t lines_ = 0;
};

// The report's text by the code of each position: each position's text is
// formatted once and each cluster's prefix once. A cluster with fewer
// members than positions has each line put together as it goes; a larger
// one has the line of every position made first, then copied line by line.
class ReportLines {
public:
    explicit ReportLines(std::span<const Point> positions)
        : positions_(positions.size() * kPositionSlot), position_length_(positions.size()) {
        std::size_t longest = 0;
        for (std::size_t code = 0; code < positions.size(); ++code) {
            char* const slot = positions_.data() + code * kPositionSlot;
            char* at = put_decimal(slot, positions[code].x);
            at = std::copy(common::kBetweenCoordinates.begin(), common::kBetweenCoordinates.end(),
                           at);
            at = put_decimal(at, positions[code].y);
            *at++ = '\n';
            position_length_[code] = static_cast<std::uint8_t>(at - slot);
            longest = std::max(longest, std::size_t{position_length_[code]});
        }
        longest_position_ = longest;
        lines_.resize(positions.size() * kMostLine);
        line_length_.resize(positions.size());
    }

    // Writes the lines of cluster `number`, whose members' codes are
    // `members`, in order.
    template <class Code>
    void put_cluster(std::int32_t number, std::span<const Code> members, ReportBlock& out) {
        std::array<char, kPrefixSlot> prefix{};
        const auto prefix_length = static_cast<std::size_t>(
            std::copy(common::kAfterCluster.begin(), common::kAfterCluster.end(),
                      put_decimal(prefix.data(), number)) -
            prefix.data());
        if (members.size() < position_length_.size()) {
            for (const Code code : members) {
                char* at = out.at();
                std::memcpy(at, prefix.data(), kPrefixSlot);
                std::memcpy(at + prefix_length, positions_.data() + code * kPositionSlot,
                            kPositionSlot);
                out.advance(prefix_length + position_length_[code], 1);
            }
            return;
        }
        const std::size_t longest = prefix_length + longest_position_;
        if (longest <= 16) {
            put_all<16>(prefix, prefix_length, members, out);
        } else if (longest <= 32) {
            put_all<32>(prefix, prefix_length, members, out);
        } else {
            put_all<kMostLine>(prefix, prefix_length, members, out);
        }
    }

private:
    template <std::size_t Slot, class Code>
    void put_all(const std::array<char, kPrefixSlot>& prefix, std::size_t prefix_length,
                 std::span<const Code> members, ReportBlock& out) {
        char* const lines = lines_.data();
        std::uint8_t* const lengths = line_length_.data();
        for (std::size_t code = 0; code < line_length_.size(); ++code) {
            char* const line = lines + code * Slot;
            std::copy_n(prefix.data(), prefix_length, line);
            std::copy_n(positions_.data() + code * kPositionSlot, position_length_[code],
                        line + prefix_length);
            lengths[code] = static_cast<std::uint8_t>(prefix_length + position_length_[code]);
        }
        // As many lines at a time as surely fit.
        const Code* const codes = members.data();
        for (std::size_t first = 0; first < members.size();) {
            const std::size_t last = std::min(members.size(), first + out.room(Slot));
            char* at = out.at();
            for (std::size_t m = first; m < last; ++m) {
                // Read before the copy, whose bytes could alias them (see
                // `scatter` in engine/src/counting.hpp).
                const std::size_t code = codes[m];
                const std::size_t length = lengths[code];
                std::memcpy(at, lines + code * Slot, Slot);
                at += length;
            }
            out.advance(static_cast<std::size_t>(at - out.at()), last - first);
            first = last;
        }
    }

    std::vector<char> positions_;
    std::vector<std::uint8_t> position_length_;
    std::size_t longest_position_ = 0;
    std::vector<char> lines_;
    std::vector<std::uint8_t> line_length_;
};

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

char* put_count(char* at, std::int64_t count, std::string_view noun) {
    at = std::to_chars(at, at + 20, count).ptr;
    *at++ = ' ';
    at = std::copy(noun.begin(), noun.end(), at);
    if (count != 1 && count != -1) {
        *at++ = 's';
    }
    return at;
}

std::string count_of(std::int64_t count, std::string_view noun) {
    std::array<char, 64> text{};
    return {text.data(), put_count(text.data(), count, noun)};
}

CodedPoints<std::uint8_t> draw_grid_points(std::int32_t count, RandValues& values,
                                           const Progressed& progressed) {
    CodedPoints<std::uint8_t> points;
    for (std::size_t code = 0; code < grid::kPositions; ++code) {
        points.positions.push_back(grid::position_of(code));
    }
    const std::size_t size = count > 0 ? static_cast<std::size_t>(count) : 0;
    points.codes.reserve(size);
    advise_huge_pages(points.codes.data(), size);
    // The values come in blocks, x and y of each point in turn. The codes
    // grow as they are drawn, so that their pages are first touched here,
    // where the progress is told, rather than all at once before.
    std::array<std::int32_t, kValueBlock> drawn{};
    std::size_t told = 0;
    for (std::size_t first = 0; first < size; first += drawn.size() / 2) {
        const std::size_t block = std::min(drawn.size() / 2, size - first);
        if (first + block > points.codes.size()) {
            points.codes.resize(std::min(size, first + kProgressEvery));
        }
        values.fill(std::span(drawn).first(2 * block));
        // Through plain pointers, so that the compiler can vectorise the
        // loop; values are never negative, so unsigned remainders are the
        // same, and cheaper.
        const std::int32_t* const pairs = drawn.data();
        std::uint8_t* const codes = points.codes.data() + first;
        for (std::size_t i = 0; i < block; ++i) {
            const std::uint32_t x = static_cast<std::uint32_t>(pairs[2 * i]) % grid::kWidth;
            const std::uint32_t y = static_cast<std::uint32_t>(pairs[2 * i + 1]) % grid::kHeight;
            codes[i] = static_cast<std::uint8_t>(y * grid::kWidth + x);
        }
        if (progressed && first - told >= kProgressEvery) {
            told = first;
            progressed(first);
        }
    }
    return points;
}

template <PositionCodeType Code>
void write_report(std::ostream& out, const CodedClusters<Code>& clusters,
                  const Progressed& progressed) {
    ReportBlock block(out, progressed);
    ReportLines lines(clusters.positions);
    for (std::size_t i = 0; i < clusters.numbers.size(); ++i) {
        const auto members =
            std::span(clusters.members)
                .subspan(clusters.bounds[i], clusters.bounds[i + 1] - clusters.bounds[i]);
        lines.put_cluster(clusters.numbers[i], members, block);
    }
    block.write();
    out.flush();
}

template void write_report(std::ostream&, const CodedClusters<std::uint8_t>&, const Progressed&);
template void write_report(std::ostream&, const CodedClusters<std::uint32_t>&, const Progressed&);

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
    prompt(out, common::kPointsPrompt);
    const CountReply points = read_count(in);
    if (points.error != CountError::none) {
        return fail(err, describe("points", points));
    }
    request.points = points.value;
    prompt(out, common::kClustersPrompt);
    const CountReply clusters = read_count(in);
    if (clusters.error != CountError::none) {
        return fail(err, describe("clusters", clusters));
    }
    request.clusters = clusters.value;
    if (clusters.value < 0 || (clusters.value == 0 && points.value > 0)) {
        return fail(err, count_of(clusters.value, "cluster") +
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
        common::StatusLine status(options.err_is_terminal ? &err : nullptr, options.clock,
                                  options.err_width, options.err_descriptor);
        auto drawn = draw_grid_points(points.value, values, [&](std::uint64_t done) {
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
            write_report(out, result);
        } else {
            write_report(out, result, [&](std::uint64_t done) {
                status.update({"writing the report", "writing"}, done, n);
            });
        }
    }

    prompt(out, common::kClosingPrompt);
    char closing = 0;
    in >> closing;
    return 0;
}

// Composed in place: with memory exhausted nothing may be allocated.
int fail_for_memory(std::ostream& err, const Request& request) {
    std::array<char, 96> text{};
    char* at = text.data();
    const auto put = [&](std::string_view part) { at = std::copy(part.begin(), part.end(), at); };
    put("not enough memory");
    if (request.points && request.clusters) {
        put(" for ");
        at = put_count(at, *request.points, "point");
        put(" in ");
        at = put_count(at, *request.clusters, "cluster");
    }
    return fail(err, std::string_view(text.data(), static_cast<std::size_t>(at - text.data())));
}

int fail_to_read(std::ostream& err, const std::system_error& error) {
    constexpr std::string_view kCannot = "could not read standard input";
    // A stream's own failure carries no reason worth showing.
    if (error.code().category() == std::iostream_category()) {
        return fail(err, kCannot);
    }
    err << "gridmedoids: " << kCannot << ": " << std::strerror(error.code().value()) << '\n'
        << std::flush;
    return 1;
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
            return fail(err, "could not write to standard output");
        }
        return fail_to_read(err, error);
    }
}

}  // namespace gridmedoids::console
