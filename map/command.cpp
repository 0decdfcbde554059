// SPDX-License-Identifier: MIT
#include "command.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>

#include "named_input.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "passes.hpp"
#include "posix_streams.hpp"
#include "quoting.hpp"
#include "render.hpp"
#include "summary.hpp"
#include "version.hpp"

namespace gridmedoids::map {
namespace {

constexpr std::string_view kName = "gridmedoids-map";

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

struct UsageError {
    std::string message;
};

// The FILE of an option among `names` at arguments[i], as "--name FILE" or
// "--name=FILE" (then i moves past FILE); none when it is another option.
std::optional<std::string> file_option(const std::vector<std::string>& arguments, std::size_t& i,
                                       std::initializer_list<std::string_view> names) {
    const std::string& argument = arguments[i];
    for (const std::string_view name : names) {
        if (argument == name || (argument.starts_with(name) && argument[name.size()] == '=')) {
            std::string file;
            if (argument != name) {
                file = argument.substr(name.size() + 1);
            } else if (i + 1 < arguments.size()) {
                file = arguments[++i];
            }
            if (file.empty()) {
                throw UsageError{"option '" + std::string(name) + "' requires a FILE"};
            }
            return file;
        }
    }
    return std::nullopt;
}

Options parse(const std::vector<std::string>& arguments) {
    Options options;
    bool file_given = false;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_end || argument == "-" || argument.rfind('-', 0) != 0) {
            if (file_given) {
                throw UsageError{"only one FILE may be given, not also " +
                                 common::shown_name(argument)};
            }
            options.file = argument;
            file_given = true;
        } else if (argument == "--") {
            options_end = true;
        } else if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (const auto file = file_option(arguments, i, {"--svg", "--passes", "--html"})) {
            *(argument.starts_with("--svg")      ? &options.svg
              : argument.starts_with("--passes") ? &options.passes
                                                 : &options.html) = *file;
        } else if (argument == "--color" || argument.rfind("--color=", 0) == 0) {
            const std::string when = argument == "--color" ? "always" : argument.substr(8);
            if (when == "always" || when == "yes" || when == "force") {
                options.colour = When::always;
            } else if (when == "never" || when == "no" || when == "none") {
                options.colour = When::never;
            } else if (when == "auto" || when == "tty" || when == "if-tty") {
                options.colour = When::automatic;
            } else {
                throw UsageError{"invalid argument " + common::shown_name(when) +
                                 " for '--color': valid are 'always', 'never' and 'auto'"};
            }
        } else {
            throw UsageError{"unrecognized option " + common::shown_name(argument)};
        }
    }
    if (options.passes && *options.passes == "-" && options.file == "-") {
        throw UsageError{"the passes and the report cannot both come from standard input"};
    }
    return options;
}

}  // namespace

namespace {

// Standard output holds the summary, and a file named "-" would surprise
// whoever meant standard output; nor may an output overwrite an input.
std::optional<std::string> refused_outputs(const Options& options, int in_descriptor,
                                           int out_descriptor) {
    for (const auto& [label, name] :
         {std::pair{"--svg", &options.svg}, {"--html", &options.html}}) {
        if (*name == "-") {
            return std::string(label) + " -: standard output holds the summary; give a file";
        }
    }
    return common::clashing_output(
        {{"the report", options.file},
         {"--passes", options.passes.value_or("-")},
         {"standard input", "", options.file == "-" || options.passes == "-" ? in_descriptor : -1},
         {"standard output", "", out_descriptor}},
        {{"--svg", options.svg.value_or("-")}, {"--html", options.html.value_or("-")}});
}

int fail(std::ostream& err, const std::string& message) {
    err << kName << ": " << message << '\n' << std::flush;
    return 1;
}

}  // namespace

int run_map(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
            const Surroundings& surroundings) {
    Options options;
    try {
        options = parse(arguments);
    } catch (const UsageError& usage) {
        err << kName << ": " << usage.message << '\n'
            << "Try '" << kName << " --help' for more information.\n"
            << std::flush;
        return 2;
    }
    if (const auto refused =
            refused_outputs(options, surroundings.in_descriptor, surroundings.out_descriptor);
        refused && !options.help && !options.version) {
        return common::report_usage_error(err, kName, *refused);
    }
    if (options.help || options.version) {
        if (options.help) {
            out << kUsage;
        } else {
            out << common::version_text(kName);
        }
        return out.flush() ? 0 : fail(err, "could not write to standard output");
    }

    const std::string name = common::input_name(options.file);
    try {
        Summary summary;
        if (const auto failure = common::read_named(
                options.file, surroundings.standard_input, [&](const ReadSome& in) {
                    try {
                        summary = summarize(read_report(in));
                        return std::optional<std::string>();
                    } catch (const ReportFault& fault) {
                        return std::optional(name + ":" + std::to_string(fault.line()) + ": " +
                                             fault.what());
                    }
                })) {
            return fail(err, *failure);
        }
        std::optional<PassRecord> record;
        std::optional<PassViews> views;
        if (options.passes) {
            const std::string record_name = common::input_name(*options.passes);
            if (const auto failure = common::read_named(
                    *options.passes, surroundings.standard_input, [&](const ReadSome& in) {
                        try {
                            record = read_passes(in);
                            return std::optional<std::string>();
                        } catch (const PassesFault& fault) {
                            return std::optional(record_name + ":" + std::to_string(fault.line()) +
                                                 ": " + fault.what());
                        }
                    })) {
                return fail(err, *failure);
            }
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
        const auto could_not_write = [&](const common::OutputFailure& failure) {
            return fail(
                err, "could not write " + common::shown_name(failure.name) + ": " + failure.reason);
        };
        common::PendingOutputs outputs;
        if (options.svg) {
            const std::string svg =
                record ? passes_svg(*record, *views, summary) : summary_svg(summary);
            if (const auto failure = outputs.stage(*options.svg, svg)) {
                return could_not_write(*failure);
            }
        }
        if (options.html) {
            const std::string page = record ? summary_html(summary, &*record, &*views)
                                            : summary_html(summary, nullptr, nullptr);
            if (const auto failure = outputs.stage(*options.html, page)) {
                return could_not_write(*failure);
            }
        }
        out << text;
        if (!out.flush()) {
            return fail(err, "could not write to standard output");
        }
        if (const auto failure = outputs.commit()) {
            return could_not_write(*failure);
        }
    } catch (const std::bad_alloc&) {
        return fail(err, "not enough memory to summarise " + name);
    }
    return 0;
}

}  // namespace gridmedoids::map
