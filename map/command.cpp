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
#include "sweep.hpp"

namespace gridmedoids::map {
namespace {

// Turns a report into a text or JSON summary on standard output, with an SVG picture and an HTML
// page as files when asked. run_map parses the arguments, answers help and version, refuses output
// files that clash with the report, the passes or the standard streams, and hands the rest to
// run_parsed. That reads the sweep, then the report, then the passes, whose views need the
// summary. Files are staged before the text is written and committed only once it is flushed.
// Failures while reading come back as optional messages, where an empty one means success, and
// fail turns them into the exit status.
constexpr std::string_view kName = common::kMapName;

constexpr std::string_view kUsage =
    "Usage: gridmedoids-map [OPTION]... [FILE]\n"
    "Summarise a report of gridmedoids: each cluster's points, medoid, distances\n"
    "and silhouette width, and a map of the 20 by 5 grid, or of the points' own\n"
    "extent when they lie off it. With no FILE, or when FILE is -, read standard\n"
    "input.\n"
    "\n"
    "      --passes=RECORD  also show the method's passes from RECORD, which\n"
    "                       gridmedoids-run --passes wrote beside the report\n"
    "      --svg=FILE       also draw the map as an SVG picture in FILE; with\n"
    "                       --passes, a small map of every pass before it\n"
    "      --html=FILE      also write the figures and the map as one page in\n"
    "                       FILE; with --passes, a page that steps through them\n"
    "      --sweep=SWEEP    also draw the total distance and the silhouette across\n"
    "                       k from SWEEP, which gridmedoids-run --sweep wrote;\n"
    "                       without FILE, draw only that\n"
    "      --json           write the summary and the points at each position as JSON\n"
    "      --silhouette=WHICH  'exact', 'medoid' or 'auto' (the default: exact\n"
    "                       up to 10000 distinct positions, past them the medoid\n"
    "                       silhouette, each point's distance to its own medoid\n"
    "                       against the nearest other medoid)\n"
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
    std::optional<std::string> sweep;
    // Tells a typed "-" from no FILE at all, since `file` is "-" in both cases; only --sweep
    // treats the two differently.
    bool file_given = false;
    bool json = false;
    SilhouetteChoice silhouette = SilhouetteChoice::automatic;
    When colour = When::automatic;
    std::string file = "-";
    bool help = false;
    bool version = false;
};

using common::UsageError;

// Each value is the position of its option in kKnown, and parse switches on that position. The two
// lists must keep the same order: sweep is 8 here and the ninth entry there. An option put in the
// middle of one list alone would set the wrong field.
enum OptionIndex : std::size_t { passes, svg, html, json, silhouette, color, help, version, sweep };

using Value = common::KnownOption::Value;
constexpr std::array<common::KnownOption, 9> kKnown{{
    {"passes", 0, Value::required},
    {"svg", 0, Value::required},
    {"html", 0, Value::required},
    {"json", 0, Value::none},
    {"silhouette", 0, Value::required},
    {"color", 0, Value::optional},
    {"help", 0, Value::none},
    {"version", 0, Value::none},
    {"sweep", 0, Value::required},
}};

// --color alone is --color=always, as ls takes it.
When when_of(const common::GivenOption& option) {
    // Only a missing value means always. A value that is given but empty matches none of the words
    // below and ends in the usage error.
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

SilhouetteChoice silhouette_of(const std::string& which) {
    if (which == "exact") {
        return SilhouetteChoice::exact;
    }
    if (which == "medoid") {
        return SilhouetteChoice::medoid;
    }
    if (which == "auto") {
        return SilhouetteChoice::automatic;
    }
    throw UsageError{"invalid argument " + common::argument_in_quotes(which) +
                     " for '--silhouette': valid are 'exact', 'medoid' and 'auto'"};
}

// Options are taken in the order given, so the last of a repeated option wins, and --json once
// given stays on. A bad word for --color or --silhouette throws even when --help is also there,
// because the values are read before help is looked at.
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
            case silhouette:
                options.silhouette = silhouette_of(option.value);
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
            case sweep:
                options.sweep = option.value;
                break;
            default:
                break;
        }
    }
    // Help and version need no input, so the rules on operands and on shared standard input are
    // passed over: --help with two FILEs still gives the help.
    if (options.help || options.version) {
        return options;
    }
    if (parsed.operands.size() > 1) {
        throw UsageError{"extra operand " + common::argument_in_quotes(parsed.operands[1])};
    }
    if (!parsed.operands.empty()) {
        options.file = parsed.operands.front();
        options.file_given = true;
    }
    // `file` is still "-" when no FILE was given, so --passes=- alone is refused as well as
    // --passes=- with an explicit "-". Standard input can be read through only once.
    if (options.passes && *options.passes == "-" && options.file == "-") {
        throw UsageError{"the passes and the report cannot both come from standard input"};
    }
    // run_parsed returns after drawing the sweep when there is no FILE, before any report is read,
    // so these two options would have nothing to work on.
    if (options.sweep && !options.file_given && (options.passes || options.json)) {
        throw UsageError{
            "--sweep without a report FILE draws the sweep alone: --passes and --json "
            "need the report"};
    }
    // file_given matters here: --sweep=- alone is allowed, as no report is read then, while
    // --sweep=- with FILE "-" would need the same stream twice.
    if (options.sweep && *options.sweep == "-" && options.file == "-" && options.file_given) {
        throw UsageError{"the sweep and the report cannot both come from standard input"};
    }
    return options;
}

int fail(std::ostream& err, std::string_view message) { return common::fail(err, kName, message); }

// The sweep of --sweep, or the message that ends the run.
std::optional<std::string> read_sweep_named(const std::string& file,
                                            const common::ReadSome& standard_input,
                                            std::optional<Sweep>& sweep) {
    const std::string name = common::input_name(file);
    return common::read_named(file, standard_input, [&](const common::ReadSome& in) {
        try {
            sweep = read_sweep(in);
            return std::optional<std::string>();
        } catch (const SweepFault& fault) {
            return std::optional(name + ":" + std::to_string(fault.line()) + ": " + fault.what());
        }
    });
}

// The sweep drawn alone: its text, picture and page.
int draw_sweep(const Options& options, const Sweep& sweep, std::ostream& out, std::ostream& err) {
    // Each entry pairs a pointer to the option with its content. The picture or page is drawn only
    // if its option was given; otherwise the content is an empty string that the loop below never
    // stages.
    const std::pair<const std::optional<std::string>*, std::string> files[] = {
        {&options.svg, options.svg ? sweep_svg(sweep) : std::string()},
        {&options.html, options.html ? sweep_page(sweep) : std::string()},
    };
    common::PendingOutputs outputs;
    for (const auto& [file, content] : files) {
        if (*file) {
            if (const auto failure = outputs.stage(**file, content)) {
                return fail(err, common::could_not_write(common::shown_name(failure->name),
                                                         failure->reason));
            }
        }
    }
    // Both files are staged by now, so a name that cannot be staged ends the run with nothing on
    // standard output.
    out << sweep_text(sweep);
    // A buffered stream may meet a write error only when flushed, so this test must come before
    // success is reported and before the files are committed.
    if (!out.flush()) {
        return fail(err, common::kCouldNotWriteOutput);
    }
    // The text is already out at this point: a failure here gives status 1 although standard
    // output is complete.
    if (const auto failure = outputs.commit()) {
        return fail(err,
                    common::could_not_write(common::shown_name(failure->name), failure->reason));
    }
    return 0;
}

// Standard output holds the summary, and a file named "-" would surprise
// whoever meant standard output; nor may an output overwrite an input.
std::optional<std::string> refused_outputs(const Options& options, int in_descriptor,
                                           int out_descriptor) {
    for (const auto& [label, name] :
         {std::pair{"--svg", &options.svg}, {"--html", &options.html}}) {
        // An option that was not given is an empty optional, which never equals "-", so only a
        // typed "-" is refused.
        if (*name == "-") {
            return std::string(label) + " -: standard output holds the summary; give a file";
        }
    }
    // Options not given go in as "-". For the two outputs that is unambiguous, since a typed "-"
    // was refused above. The descriptor of standard input is passed only when the report's or the
    // passes' name is "-"; otherwise -1 stands for none.
    return common::clashing_output(
        {{"the report", options.file},
         {"--passes", options.passes.value_or("-")},
         {"standard input", "", options.file == "-" || options.passes == "-" ? in_descriptor : -1},
         {"standard output", "", out_descriptor}},
        {{"--svg", options.svg.value_or("-")}, {"--html", options.html.value_or("-")}});
}

// The work once the options are known. `short_of` is given the words for
// running out of memory in the step at hand, made before it starts.
int run_parsed(const Options& options, std::ostream& out, std::ostream& err,
               const Surroundings& surroundings, std::string& short_of) {
    // The sweep comes first, so a fault in it ends the run before the report, whose silhouette can
    // take long. `short_of` is still empty here, so running out of memory in this step gets the
    // general message.
    std::optional<Sweep> sweep;
    if (options.sweep) {
        if (const auto failure =
                read_sweep_named(*options.sweep, surroundings.standard_input, sweep)) {
            return fail(err, *failure);
        }
        if (!options.file_given) {
            return draw_sweep(options, *sweep, out, err);
        }
    }
    const std::string name = common::input_name(options.file);
    const std::string report_memory =
        "not enough memory to summarise " + common::read_name(options.file);
    // Set before the reading because run_map's handler must not have to build a message when
    // memory has just run out.
    short_of = report_memory;
    Summary summary;
    std::optional<std::string> unread;
    {
        // The exact silhouette of many positions takes long: told on a
        // terminal's standard error while it lasts, and erased after.
        common::StatusLine status(surroundings.err_is_terminal ? &err : nullptr, surroundings.clock,
                                  surroundings.err_width, surroundings.err_descriptor,
                                  common::kMapName);
        // Holds `status` by reference, so it may be called only inside this block.
        const SilhouetteProgress progress = [&](std::uint64_t done, std::uint64_t total) {
            status.update({"taking the exact silhouette", "exact silhouette", "silhouette"}, done,
                          total);
        };
        unread =
            common::read_named(options.file, surroundings.standard_input, [&](const ReadSome& in) {
                try {
                    formats::ScaledReport read = formats::read_scaled_report(in);
                    // The report is moved, not copied, and is not used again; `decimals` is a
                    // separate member and stays valid. summarize runs within the try, so a
                    // FormatFault from it is located like one from the reading. Where no status
                    // line may be shown, it gets an empty callback instead of one that does
                    // nothing useful.
                    summary = summarize(std::move(read.report), read.decimals, options.silhouette,
                                        status.may_show() ? progress : SilhouetteProgress());
                    return std::optional<std::string>();
                } catch (const formats::FormatFault& fault) {
                    return std::optional(formats::located(name, fault));
                }
            });
    }
    // Tested only after the block has ended and `status` is destroyed, so the message does not
    // land on a line that still shows progress.
    if (unread) {
        return fail(err, *unread);
    }
    std::optional<PassesRecord> record;
    std::optional<PassViews> views;
    if (options.passes) {
        const std::string record_name = common::input_name(*options.passes);
        std::string record_memory =
            "not enough memory to read the passes in " + common::read_name(*options.passes);
        // After this swap `short_of` holds the words for the passes and `record_memory` those for
        // the report. The second swap puts them back without allocating, so running out of memory
        // while drawing is again told as a failure to summarise the report.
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
            // A record can be well formed and still belong to another report. That shows only when
            // it is held against the summary, and is told with both names.
            views = views_of(*record, summary);
        } catch (const std::invalid_argument& disagreement) {
            return fail(err, "the passes in " + record_name + " are not those of the report " +
                                 name + ": " + disagreement.what());
        }
    }
    // An explicit always overrides NO_COLOR, a dumb terminal and a redirected output. The
    // automatic choice needs all three conditions: on a terminal with NO_COLOR set to 1 it gives
    // no colour.
    const bool colour = options.colour == When::always ||
                        (options.colour == When::automatic && surroundings.out_is_terminal &&
                         !surroundings.no_colour && !surroundings.dumb_terminal);
    // Appended piece by piece: g++ 12 at -O3 warns falsely of an overlapping
    // copy in a chain of string additions.
    std::string text;
    // With JSON the passes and the sweep stay out of the text, but they were still read and
    // checked, and still go into the page.
    if (options.json) {
        text = summary_json(summary);
    } else {
        // `views` is set whenever `record` is: the same branch fills both, or the run has already
        // returned. The dereferences here and below rest on that.
        if (record) {
            text = passes_text(*record, *views, summary, colour);
            text += '\n';
        }
        text += summary_text(summary, colour);
        if (sweep) {
            text += '\n';
            text += sweep_text(*sweep);
        }
    }
    const auto could_not_write = [&](const common::OutputFailure& failure) {
        return fail(err, common::could_not_write(common::shown_name(failure.name), failure.reason));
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
        std::string page = record ? summary_html(summary, &*record, &*views)
                                  : summary_html(summary, nullptr, nullptr);
        if (sweep) {
            // The section goes just before the last closing body tag, so it ends the visible page.
            // The page must contain that tag: without it rfind gives npos, and insert throws
            // std::out_of_range.
            page.insert(page.rfind("</body>"), sweep_section(*sweep));
        }
        if (const auto failure = outputs.stage(*options.html, page)) {
            return could_not_write(*failure);
        }
    }
    // Every text and file has been made and staged before the first byte goes out, so an earlier
    // failure leaves standard output empty.
    out << text;
    if (!out.flush()) {
        return fail(err, common::kCouldNotWriteOutput);
    }
    if (const auto failure = outputs.commit()) {
        return could_not_write(*failure);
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
        // Comes before the check of outputs, so --help with --svg=- still answers. A value here is
        // the exit status of the whole run.
        if (const auto answered = common::answer_help_or_version(options.help, options.version,
                                                                 kName, kUsage, out, err)) {
            return *answered;
        }
        if (const auto refused =
                refused_outputs(options, surroundings.in_descriptor, surroundings.out_descriptor)) {
            return common::usage_error(err, kName, *refused);
        }
        // `short_of` is passed by reference and declared outside the try, so the handler can still
        // read the words last put there after run_parsed has been unwound.
        return run_parsed(options, out, err, surroundings, short_of);
    } catch (const std::bad_alloc&) {
        // cppcheck-suppress knownConditionTrueFalse ; run_parsed gives it the words
        return short_of.empty() ? common::fail_for_memory(err, kName) : fail(err, short_of);
    }
}

}  // namespace gridmedoids::map
