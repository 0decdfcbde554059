// SPDX-License-Identifier: MIT
#include "command.hpp"

#include <array>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>

#include "gridmedoids/formats/passes.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/table_reader.hpp"
#include "messages.hpp"
#include "named_input.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "pass_views.hpp"
#include "posix_streams.hpp"
#include "quoting.hpp"
#include "render.hpp"
#include "summary.hpp"
#include "version.hpp"

namespace gridmedoids::map {
namespace {

constexpr std::string_view kName = common::kMapName;

constexpr std::string_view kUsage =
    "Usage: gridmedoids-map [OPTION]... [FILE]\n"
    "Summarise a report of gridmedoids: each cluster's points, medoid, distances\n"
    "and silhouette width, and a map of the 20 by 5 grid. With no FILE, or when\n"
    "FILE is -, read standard input.\n"
    "\n"
    "      --passes=RECORD  also show the method's passes from RECORD, which\n"
    "                       gridmedoids-run --passes wrote beside the report\n"
    "      --svg=FILE       also draw the map as an SVG picture in FILE; with\n"
    "                       --passes, a small map of every pass before it\n"
    "      --html=FILE      also write the figures and the map as one page in\n"
    "                       FILE; with --passes, a page that steps through them\n"
    "      --json           write the summary and the points at each position as JSON\n"
    "      --color[=WHEN]   colour the map: 'always', 'never' or 'auto' (the\n"
    "                       default: on a terminal, unless NO_COLOR is set)\n"
    "      --help           display this help and exit\n"
    "      --version        output version information and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the report or the record cannot be read or\n"
    "used or the output cannot be written, 2 for a usage error.\n";

enum class When { automatic, always, never };

struct Options {
    std::optional<std::string> svg;
    std::optional<std::string> passes;
    std::optional<std::string> html;
    bool json = false;
    When colour = When::automatic;
    std::string file = "-";
    bool help = false;
    bool version = false;
};

using common::UsageError;

enum OptionIndex : std::size_t { passes, svg, html, json, color, help, version };

using Value = common::KnownOption::Value;
constexpr std::array<common::KnownOption, 7> kKnown{{
    {"passes", 0, Value::required},
    {"svg", 0, Value::required},
    {"html", 0, Value::required},
    {"json", 0, Value::none},
    {"color", 0, Value::optional},
    {"help", 0, Value::none},
    {"version", 0, Value::none},
}};

// --color alone is --color=always, as ls takes it.
When when_of(const common::GivenOption& option) {
    if (!option.valued) {
        return When::always;
    }
    const std::string& value = option.value;
    if (value == "always" || value == "yes" || value == "force") {
        return When::always;
    }
    if (value == "never" || value == "no" || value == "none") {
        return When::never;
    }
    if (value == "auto" || value == "tty" || value == "if-tty") {
        return When::automatic;
    }
    throw UsageError{"invalid argument " + common::argument_in_quotes(value) +
                     " for '--color': valid are 'always', 'never' and 'auto'"};
}

Options parse(const std::vector<std::string>& arguments) {
    const common::ParsedArguments parsed = common::parse_options(kKnown, arguments);
    Options options;
    for (const common::GivenOption& option : parsed.options) {
        switch (option.known) {
            case passes:
                options.passes = option.value;
                break;
            case svg:
                options.svg = option.value;
                break;
            case html:
                options.html = option.value;
                break;
            case json:
                options.json = true;
                break;
            case color:
                options.colour = when_of(option);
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
    if (parsed.operands.size() > 1) {
        throw UsageError{"extra operand " + common::argument_in_quotes(parsed.operands[1])};
    }
    if (!parsed.operands.empty()) {
        options.file = parsed.operands.front();
    }
    if (options.passes && *options.passes == "-" && options.file == "-") {
        throw UsageError{"the passes and the report cannot both come from standard input"};
    }
    return options;
}

int fail(std::ostream& err, std::string_view message) { return common::fail(err, kName, message); }

// The work once the options are known. `short_of` is given the words for
// running out of memory in the step at hand, made before it starts.
int run_parsed(const Options& options, std::ostream& out, std::ostream& err,
               const Surroundings& surroundings, std::string& short_of) {
    const std::string name = common::input_name(options.file);
    const std::string report_memory =
        "not enough memory to summarise " + common::read_name(options.file);
    short_of = report_memory;
    Summary summary;
    if (const auto failure =
            common::read_named(options.file, surroundings.standard_input, [&](const ReadSome& in) {
                try {
                    formats::ScaledReport read = formats::read_scaled_report(in);
                    summary = summarize(std::move(read.report), read.decimals);
                    return std::optional<std::string>();
                } catch (const formats::FormatFault& fault) {
                    return std::optional(formats::located(name, fault));
                }
            })) {
        return fail(err, *failure);
    }
    std::optional<PassesRecord> record;
    std::optional<PassViews> views;
    if (options.passes) {
        const std::string record_name = common::input_name(*options.passes);
        std::string record_memory =
            "not enough memory to read the passes in " + common::read_name(*options.passes);
        short_of.swap(record_memory);
        if (const auto failure = common::read_named(
                *options.passes, surroundings.standard_input, [&](const ReadSome& in) {
                    try {
                        record = formats::read_passes(in);
                        return std::optional<std::string>();
                    } catch (const formats::FormatFault& fault) {
                        return std::optional(formats::located(record_name, fault));
                    }
                })) {
            return fail(err, *failure);
        }
        short_of.swap(record_memory);
        try {
            views = views_of(*record, summary);
        } catch (const std::invalid_argument& disagreement) {
            return fail(err, "the passes in " + record_name + " are not those of the report " +
                                 name + ": " + disagreement.what());
        }
    }
    const bool colour = options.colour == When::always ||
                        (options.colour == When::automatic && surroundings.out_is_terminal &&
                         !surroundings.no_colour && !surroundings.dumb_terminal);
    const std::string text =
        options.json ? summary_json(summary)
                     : (record ? passes_text(*record, *views, summary) + "\n" : std::string()) +
                           summary_text(summary, colour);
    if (options.svg) {
        const std::string svg =
            record ? passes_svg(*record, *views, summary) : summary_svg(summary);
        if (const auto reason = common::replace_file(*options.svg, svg)) {
            return fail(err, common::could_not_write(common::shown_name(*options.svg), *reason));
        }
    }
    if (options.html) {
        const std::string page = record ? summary_html(summary, &*record, &*views)
                                        : summary_html(summary, nullptr, nullptr);
        if (const auto reason = common::replace_file(*options.html, page)) {
            return fail(err, common::could_not_write(common::shown_name(*options.html), *reason));
        }
    }
    out << text;
    if (!out.flush()) {
        return fail(err, common::kCouldNotWriteOutput);
    }
    return 0;
}

}  // namespace

int run_map(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
            const Surroundings& surroundings) {
    // What runs out of memory is told in words made before the work.
    std::string short_of;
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
        return run_parsed(options, out, err, surroundings, short_of);
    } catch (const std::bad_alloc&) {
        // cppcheck-suppress knownConditionTrueFalse ; run_parsed gives it the words
        return short_of.empty() ? common::fail_for_memory(err, kName) : fail(err, short_of);
    }
}

}  // namespace gridmedoids::map
