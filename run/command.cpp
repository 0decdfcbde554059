// SPDX-License-Identifier: MIT
#include "command.hpp"

#include <array>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "gridmedoids/formats/passes.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/report_text.hpp"
#include "gridmedoids/formats/table_reader.hpp"
#include "gridmedoids/formats/table_writer.hpp"
#include "gridmedoids/formats/whole_number.hpp"
#include "gridmedoids/grid.hpp"
#include "messages.hpp"
#include "named_input.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "own_points.hpp"
#include "posix_streams.hpp"
#include "quoting.hpp"
#include "version.hpp"

namespace gridmedoids::run {
namespace {

constexpr std::string_view kName = common::kRunName;

constexpr std::string_view kUsageBeforeLine =
    "Usage: gridmedoids-run -n N -k K [OPTION]...\n"
    "  or:  gridmedoids-run --input FILE -k K [OPTION]...\n"
    "Draw N points on the 20 by 5 grid, or read them from FILE, group them into\n"
    "K clusters around medoids as gridmedoids does, and write one report line\n"
    "\"";
constexpr std::string_view kUsageBeforePosition =
    "\" per point. With the same seed, N and K the report is\n"
    "the one gridmedoids writes for those replies in the second whose time is\n"
    "the seed.\n"
    "\n"
    "  -n, --points=N     draw N points (N of 0 or less draws none)\n"
    "  -k, --clusters=K   group them into K clusters (at least 1, or 0 with no\n"
    "                     point)\n"
    "      --seed=S       seed the generator with S, from 0 to 4294967295 (the\n"
    "                     default: the clock, as gridmedoids seeds it)\n"
    "      --input=FILE   cluster the points in FILE instead, one \"";
constexpr std::string_view kUsageAfterPosition =
    "\" a\n"
    "                     line, report lines or a table (CSV, TSV, a header,\n"
    "                     decimals); - is standard input\n"
    "      --delimiter=C  the table's fields are separated by C: , ; | tab or space\n"
    "                     (the default: found from its first line)\n"
    "      --columns=A,B  x and y are the table's columns A and B, by number from 1\n"
    "                     or by name in its header (the default: x and y, else the\n"
    "                     first two)\n"
    "      --labels=FILE  write each input row with its cluster and whether it is\n"
    "                     its cluster's medoid to FILE, in input order\n"
    "      --passes=FILE  write the method's passes to FILE as JSON Lines\n"
    "      --quiet        do not write the seed to standard error\n"
    "      --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be read or used, memory\n"
    "runs out or an output cannot be written, 2 for a usage error.\n";
constexpr std::string_view kUsage =
    formats::Joined<kUsageBeforeLine, formats::kReportLine, kUsageBeforePosition,
                    formats::kPositionForm, kUsageAfterPosition>::text;

enum OptionIndex : std::size_t {
    points,
    clusters,
    seed,
    input,
    passes,
    quiet,
    help,
    version,
    delimiter,
    columns,
    labels
};

using Value = common::KnownOption::Value;
constexpr std::array<common::KnownOption, 11> kKnown{{
    {"points", 'n', Value::required},
    {"clusters", 'k', Value::required},
    {"seed", 0, Value::required},
    {"input", 0, Value::required},
    {"passes", 0, Value::required},
    {"quiet", 0, Value::none},
    {"help", 0, Value::none},
    {"version", 0, Value::none},
    {"delimiter", 0, Value::required},
    {"columns", 0, Value::required},
    {"labels", 0, Value::required},
}};

struct Options {
    std::optional<std::int32_t> points;
    std::optional<std::int32_t> clusters;
    std::optional<unsigned> seed;
    std::optional<std::string> input;
    std::optional<std::string> passes;
    std::optional<std::string> labels;
    formats::TableOptions table;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

using common::UsageError;

// A count as the dialogue takes its replies: optionally signed decimal
// digits that fit 32 bits.
std::int32_t count_from(const std::string& value, std::string_view what) {
    const formats::WholeNumber count = formats::parse_whole(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
        formats::Signs::plus_or_minus);
    const std::string subject =
        "the number of " + std::string(what) + " (--" + std::string(what) + ")";
    switch (count.fault) {
        case formats::NumberFault::none:
            break;
        case formats::NumberFault::out_of_range:
            throw UsageError{subject + " must lie between -2147483648 and 2147483647, not " +
                             common::excerpt_in_quotes(value)};
        case formats::NumberFault::not_a_number:
            throw UsageError{subject +
                             " must be a whole number (decimal digits, optionally signed), not " +
                             common::excerpt_in_quotes(value)};
    }
    return static_cast<std::int32_t>(count.value);
}

unsigned seed_from(const std::string& value) {
    const formats::WholeNumber seed = formats::parse_whole(value, 0, 4294967295);
    if (seed.fault != formats::NumberFault::none) {
        throw UsageError{"the seed (--seed) must be a whole number from 0 to 4294967295, not " +
                         common::excerpt_in_quotes(value)};
    }
    return static_cast<unsigned>(seed.value);
}

// The dialogue's rule for the number of clusters.
void check_clusters(std::int32_t clusters, bool with_points) {
    if (clusters < 0 || (clusters == 0 && with_points)) {
        throw UsageError{"--clusters " + std::to_string(clusters) +
                         ": the number of clusters must be at least 1, "
                         "or 0 when no point is drawn"};
    }
}

Options parse(const std::vector<std::string>& arguments) {
    const common::ParsedArguments parsed = common::parse_options(kKnown, arguments);
    if (!parsed.operands.empty()) {
        throw UsageError{"extra operand " + common::argument_in_quotes(parsed.operands.front())};
    }
    Options options;
    std::optional<std::string> delimiter_given;
    std::optional<std::string> columns_given;
    for (const common::GivenOption& option : parsed.options) {
        switch (option.known) {
            case points:
                options.points = count_from(option.value, "points");
                break;
            case clusters:
                options.clusters = count_from(option.value, "clusters");
                break;
            case seed:
                options.seed = seed_from(option.value);
                break;
            case input:
                options.input = option.value;
                break;
            case passes:
                // Standard output holds the report, and a file named "-"
                // would surprise whoever meant standard output.
                if (option.value == "-") {
                    throw UsageError{"--passes -: standard output holds the report; give a file"};
                }
                options.passes = option.value;
                break;
            case delimiter:
                delimiter_given = option.value;
                break;
            case columns:
                columns_given = option.value;
                break;
            case labels:
                if (option.value == "-") {
                    throw UsageError{"--labels -: standard output holds the report; give a file"};
                }
                options.labels = option.value;
                break;
            case quiet:
                options.quiet = true;
                break;
            case help:
                options.help = true;
                break;
            case version:
                options.version = true;
                break;
            default:
                break;
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (options.points && options.input) {
        throw UsageError{"--points and --input cannot both be given"};
    }
    if (!options.points && !options.input) {
        throw UsageError{"the points must be given: --points N, or --input FILE"};
    }
    if (!options.input && (delimiter_given || columns_given || options.labels)) {
        throw UsageError{"--delimiter, --columns and --labels are about --input FILE"};
    }
    options.table = table_options(delimiter_given, columns_given, options.labels.has_value());
    if (!options.clusters) {
        throw UsageError{"the number of clusters must be given: --clusters K"};
    }
    if (options.points) {
        check_clusters(*options.clusters, *options.points > 0);
    }
    return options;
}

int fail(std::ostream& err, std::string_view message) { return common::fail(err, kName, message); }

// The points of --input, or a message and the status to end with.
struct ReadInput {
    formats::TablePoints points;
    std::optional<int> status;
};

ReadInput read_input(const std::string& file, const formats::TableOptions& table, std::ostream& err,
                     const Surroundings& surroundings) {
    ReadInput input;
    const auto failure =
        common::read_named(file, surroundings.standard_input, [&](const ReadSome& in) {
            try {
                input.points = formats::read_table(in, table);
                return std::optional<std::string>();
            } catch (const formats::FormatFault& fault) {
                return std::optional(formats::located(common::input_name(file), fault));
            }
        });
    if (failure) {
        input.status = fail(err, *failure);
    }
    return input;
}

// Clusters, writes the passes, the labels of `input`'s points and then the
// report, with `input`'s decimals; the exit status.
template <class Code>
int cluster_and_write(CodedPoints<Code> points, const Options& options,
                      const formats::RunHeader& request, RandValues& values, std::ostream& out,
                      std::ostream& err, formats::TablePoints* input = nullptr) {
    ClusteringRecord record;
    // The engine takes the points over; the labels need their codes after.
    const std::vector<Code> codes = options.labels ? points.codes : std::vector<Code>();
    const auto result = cluster_codes(std::move(points), request.clusters, values, {},
                                      options.passes || options.labels ? &record : nullptr);
    if (options.passes) {
        if (const auto reason = common::replace_file(*options.passes,
                                                     formats::passes_json_lines(request, record))) {
            return fail(err, common::could_not_write(common::shown_name(*options.passes), *reason));
        }
    }
    if (options.labels) {
        if (const auto failure =
                write_labels<Code>(*options.labels, *input, codes, result, record)) {
            return fail(err, *failure);
        }
    }
    if (input != nullptr && input->decimals != 0) {
        formats::write_scaled_report(out, result, input->decimals);
    } else {
        formats::write_report(out, result);
    }
    if (!out) {
        return fail(err, common::kCouldNotWriteOutput);
    }
    return 0;
}

// The request as far as it is known, for the memory message.
struct Known {
    formats::RunHeader request;
    bool counted = false;  // the counts are known
};

int run_parsed(const Options& options, std::ostream& out, std::ostream& err,
               const Surroundings& surroundings, Known& known) {
    formats::RunHeader& request = known.request;
    request.seed = options.seed.value_or(surroundings.clock_seed);
    request.clusters = *options.clusters;
    if (!options.quiet) {
        err << kName << ": seed " << request.seed << '\n' << std::flush;
    }
    if (options.points) {
        request.points = *options.points > 0 ? static_cast<std::uint64_t>(*options.points) : 0;
        known.counted = true;
        // Where the address space is too small for the run (32 bits), at once
        // rather than after drawing points that could never be clustered.
        if (!cluster_codes_can_fit<std::uint8_t>(request.points)) {
            throw std::bad_alloc();
        }
        // The dialogue's own road: the same draws, the same engine call.
        RandValues values = rand_after_srand(request.seed);
        return cluster_and_write(grid::draw_grid_points(*options.points, values), options, request,
                                 values, out, err);
    }
    ReadInput input = read_input(*options.input, options.table, err, surroundings);
    if (input.status) {
        return *input.status;
    }
    request.points =
        std::visit([](const auto& points) { return points.codes.size(); }, input.points.points);
    known.counted = true;
    try {
        check_clusters(request.clusters, request.points > 0);
    } catch (const UsageError& usage) {
        return common::usage_error(err, kName, usage.message);
    }
    RandValues values = rand_after_srand(request.seed);
    return std::visit(
        [&](auto& points) {
            return cluster_and_write(std::move(points), options, request, values, out, err,
                                     &input.points);
        },
        input.points.points);
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                const Surroundings& surroundings) {
    Known known;
    try {
        Options options;
        try {
            options = parse(arguments);
        } catch (const UsageError& usage) {
            return common::usage_error(err, kName, usage.message);
        }
        if (options.help || options.version) {
            if (options.help) {
                out << kUsage;
            } else {
                out << common::version_text(kName);
            }
            return out.flush() ? 0 : fail(err, common::kCouldNotWriteOutput);
        }
        return run_parsed(options, out, err, surroundings, known);
    } catch (const std::bad_alloc&) {
        return common::fail_for_memory(
            err, kName,
            known.counted
                ? std::optional(common::RunCounts{static_cast<std::int64_t>(known.request.points),
                                                  known.request.clusters})
                : std::nullopt);
    } catch (const std::length_error&) {
        // Only a file of 2^32 - 1 points or more gets here: drawn counts are
        // 32-bit.
        return fail(err, "too many points: at most 4294967294 can be clustered");
    }
}

}  // namespace gridmedoids::run
