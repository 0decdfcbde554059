#include "dialogue.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <istream>
#include <new>
#include <ostream>
#include <string>

namespace gridmedoids::console {
namespace {

constexpr std::int32_t kGridWidth = 20;
constexpr std::int32_t kGridHeight = 5;

bool is_digit(std::istream::int_type c) { return c >= '0' && c <= '9'; }

std::string describe(const char* what, CountError error) {
    const std::string subject = std::string("the number of ") + what;
    switch (error) {
        case CountError::not_an_integer:
            return subject + " must be a whole number (decimal digits, optionally signed)";
        case CountError::out_of_range:
            return subject + " must lie between -2147483648 and 2147483647";
        case CountError::end_of_input:
            return "the input ended before " + subject + " was given";
        case CountError::none:
            break;
    }
    return {};
}

int fail(std::ostream& err, const std::string& message) {
    err << "gridmedoids: " << message << '\n';
    return 1;
}

template <class Integer>
void append_decimal(std::string& text, Integer value) {
    std::array<char, 24> digits{};
    text.append(digits.data(),
                std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
}

Cluster draw_points(std::int32_t count) {
    Cluster points;
    if (count > 0) {
        points.reserve(static_cast<std::size_t>(count));
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t x = random_below(kGridWidth);
        const std::int32_t y = random_below(kGridHeight);
        points.push_back({x, y});
    }
    return points;
}

}  // namespace

CountReply read_count(std::istream& in) {
    const std::istream::sentry ready(in);  // flushes the tied output, skips whitespace
    if (!ready) {
        return {0, in.eof() ? CountError::end_of_input : CountError::not_an_integer};
    }
    using traits = std::istream::traits_type;
    std::streambuf& source = *in.rdbuf();
    auto next = source.sgetc();
    const bool negative = traits::eq_int_type(next, '-');
    if (negative || traits::eq_int_type(next, '+')) {
        next = source.snextc();
    }
    const std::int64_t limit = negative ? std::int64_t{1} << 31U : (std::int64_t{1} << 31U) - 1;
    std::int64_t magnitude = 0;
    bool seen_digit = false;
    bool fits = true;
    for (; is_digit(next); next = source.snextc()) {
        seen_digit = true;
        if (fits) {
            magnitude = magnitude * 10 + (next - '0');
            fits = magnitude <= limit;
        }
    }
    if (traits::eq_int_type(next, traits::eof())) {
        in.setstate(std::ios::eofbit);
    }
    if (!seen_digit || !fits) {
        in.setstate(std::ios::failbit);
        return {0, seen_digit ? CountError::out_of_range : CountError::not_an_integer};
    }
    return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), CountError::none};
}

void append_report_line(std::string& report, std::size_t cluster, const Point& p) {
    append_decimal(report, cluster);
    report += " : ";
    append_decimal(report, p.x);
    report += ' ';
    append_decimal(report, p.y);
    report += '\n';
}

void write_report(std::ostream& out, const ClusterSet& clusters) {
    // Formatting into one buffer spares the stream's per-number overhead.
    constexpr std::size_t kChunk = std::size_t{1} << 16U;
    std::string chunk;
    chunk.reserve(kChunk + 64);
    for (std::size_t number = 0; number < clusters.size(); ++number) {
        for (const Point& p : clusters[number]) {
            append_report_line(chunk, number, p);
            if (chunk.size() >= kChunk) {
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                chunk.clear();
            }
        }
    }
    if (!chunk.empty()) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    out.flush();
}

int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, unsigned seed) {
    std::srand(seed);

    out << "Enter number of poins ";
    const CountReply points = read_count(in);
    if (points.error != CountError::none) {
        return fail(err, describe("points", points.error));
    }
    out << "Enter number of clasters ";
    const CountReply clusters = read_count(in);
    if (clusters.error != CountError::none) {
        return fail(err, describe("clusters", clusters.error));
    }
    if (clusters.value < 0 || (clusters.value == 0 && points.value > 0)) {
        return fail(err, std::to_string(clusters.value) +
                             " clusters: the number of clusters must be at least 1, "
                             "or 0 when no point is drawn");
    }

    try {
        const Cluster drawn = draw_points(points.value);
        write_report(out, cluster_points(drawn.begin(), drawn.end(), clusters.value));
    } catch (const std::bad_alloc&) {
        return fail(err, "not enough memory for " + std::to_string(points.value) + " points in " +
                             std::to_string(clusters.value) + " clusters");
    }

    out << "type any char";
    char closing = 0;
    in >> closing;
    if (!out.flush()) {
        return fail(err, "could not write to standard output");
    }
    return 0;
}

}  // namespace gridmedoids::console
