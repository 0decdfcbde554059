// SPDX-License-Identifier: MIT
#include "command.hpp"

#include <sys/stat.h>  // struct stat: the points' file, its size for the status line

#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "gridmedoids/formats/decimal.hpp"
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
#include "starts.hpp"
#include "sweep.hpp"

namespace gridmedoids::run {
namespace {

// Carries one gridmedoids-run command from its arguments to its exit status. run_command parses
// them, answers help or version and refuses clashing outputs; run_parsed then draws the points or
// reads them from the input. A single run goes on to cluster_and_write, and a range of k to
// sweep_and_write, which seeds the generator anew for each k. Both stage their files, write
// standard output and commit the files last. The steps share one status line, which must be erased
// before a message is written to standard error. Memory failures end in run_command, which reads
// the counts that run_parsed has noted in Known.
constexpr std::string_view kName = common::kRunName;

// The help text is cut where the report line's form and the position's form belong. Joining it
// with the constants of the formats library keeps the help in step with what is read and written.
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
    "                     point); A..B runs once for each K from A to B and\n"
    "                     writes a table of figures instead of the report\n"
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
    "      --start=HOW    'random' (the default) deals the points at random;\n"
    "                     'spread' draws spread medoids first (k-means++)\n"
    "      --restarts=R   start R times from successive draws of the generator\n"
    "                     and keep the run of least total distance\n"
    "      --sweep=FILE   also write the table of figures to FILE as JSON Lines\n"
    "      --quiet        write neither the seed nor the status line to standard\n"
    "                     error\n"
    "      --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be read or used, memory\n"
    "runs out or an output cannot be written, 2 for a usage error.\n";
constexpr std::string_view kUsage =
    formats::Joined<kUsageBeforeLine, formats::kReportLine, kUsageBeforePosition,
                    formats::kPositionForm, kUsageAfterPosition>::text;

// The values are positions in kKnown, by which parse tells the options apart, so both lists must
// keep the same order: labels is 10, and entry 10 of kKnown, counted from 0, is "labels".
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
    labels,
    start,
    restarts,
    sweep
};

using Value = common::KnownOption::Value;
// A new option needs its entry here and its name in OptionIndex at the same place, besides a case
// in parse and a larger array size. A letter of 0 means that there is no short form.
constexpr std::array<common::KnownOption, 14> kKnown{{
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
    {"start", 0, Value::required},
    {"restarts", 0, Value::required},
    {"sweep", 0, Value::required},
}};

struct Options {
    std::optional<std::int32_t> points;
    // With a range this holds the range's first number, so that code which asks for one count
    // still finds a value.
    std::optional<std::int32_t> clusters;
    std::optional<unsigned> seed;
    std::optional<std::string> input;
    std::optional<std::string> passes;
    std::optional<std::string> labels;
    formats::TableOptions table;
    bool quiet = false;
    bool help = false;
    bool version = false;
    StartChoice starts;
    std::optional<ClusterRange> range;  // --clusters A..B, or --sweep with one count
    std::optional<std::string> sweep;
};

using common::UsageError;

// A count as the dialogue takes its replies: optionally signed decimal
// digits that fit 32 bits.
std::int32_t count_from(const std::string& value, std::string_view what) {
    // The limits are those of the 32-bit result, so the cast at the end loses nothing. Zero and
    // negative counts pass here; the callers set their own lower bounds.
    const formats::WholeNumber count = formats::parse_whole(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
        formats::Signs::plus_or_minus);
    const std::string subject =
        "the number of " + std::string(what) + " (--" + std::string(what) + ")";
    // The two faults get different messages: a number too large for 32 bits is told the range, and
    // text that is no number is told the form.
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
    // The limit is the largest 32-bit unsigned value, so the seed is kept whole by the cast below.
    const formats::WholeNumber seed = formats::parse_whole(value, 0, 4294967295);
    if (seed.fault != formats::NumberFault::none) {
        throw UsageError{"the seed (--seed) must be a whole number from 0 to 4294967295, not " +
                         common::excerpt_in_quotes(value)};
    }
    return static_cast<unsigned>(seed.value);
}

// The dialogue's rule for the number of clusters.
void check_clusters(std::int32_t clusters, bool with_points) {
    // Zero clusters can only hold zero points. For drawn points parse makes this check; for points
    // from a file run_parsed makes it once they are counted.
    if (clusters < 0 || (clusters == 0 && with_points)) {
        throw UsageError{"--clusters " + std::to_string(clusters) +
                         ": the number of clusters must be at least 1, "
                         "or 0 when no point is drawn"};
    }
}

// Takes the options one by one, checking each value by itself, and only then the rules between
// options, since those must not depend on the order in which the options were given.
Options parse(const std::vector<std::string>& arguments) {
    const common::ParsedArguments parsed = common::parse_options(kKnown, arguments);
    if (!parsed.operands.empty()) {
        throw UsageError{"extra operand " + common::argument_in_quotes(parsed.operands.front())};
    }
    Options options;
    // These two are held back until the loop ends, because table_options takes them together with
    // whether labels are wanted.
    std::optional<std::string> delimiter_given;
    std::optional<std::string> columns_given;
    for (const common::GivenOption& option : parsed.options) {
        switch (option.known) {
            case points:
                options.points = count_from(option.value, "points");
                break;
            case clusters:
                // A range is tried first, and a value that is none is read as a single count. 2..6
                // gives that range and a clusters value of 2; 5 gives no range and a clusters
                // value of 5.
                options.range = cluster_range_from(option.value);
                options.clusters =
                    options.range ? options.range->first : count_from(option.value, "clusters");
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
            case start:
                if (option.value != "random" && option.value != "spread") {
                    throw UsageError{"the start (--start) must be 'random' or 'spread', not " +
                                     common::in_quotes(option.value)};
                }
                options.starts.kind =
                    option.value == "spread" ? StartKind::spread : StartKind::random;
                break;
            case restarts:
                options.starts.restarts = count_from(option.value, "restarts");
                // count_from lets 0 and negative numbers through, and without a start there would
                // be no run to keep.
                if (options.starts.restarts < 1) {
                    throw UsageError{"--restarts " + option.value +
                                     ": the number of restarts must be at least 1"};
                }
                break;
            case sweep:
                // An empty value is refused here along with "-", before any points are drawn or
                // read.
                if (option.value.empty() || option.value == "-") {
                    throw UsageError{"--sweep " + option.value +
                                     ": standard output holds the table; give a file"};
                }
                options.sweep = option.value;
                break;
            default:
                break;
        }
    }
    // Help and version return before the rules between options, so that --help needs no points or
    // clusters. A bad value elsewhere on the line has already been thrown.
    if (options.help || options.version) {
        return options;
    }
    if (options.points && options.input) {
        throw UsageError{"--points and --input cannot both be given"};
    }
    if (!options.points && !options.input) {
        throw UsageError{"the points must be given: --points N, or --input FILE"};
    }
    // Drawn points have no table and no input rows, so these options would have nothing to act on.
    if (!options.input && (delimiter_given || columns_given || options.labels)) {
        throw UsageError{"--delimiter, --columns and --labels are about --input FILE"};
    }
    options.table = table_options(delimiter_given, columns_given, options.labels.has_value());
    if (!options.clusters) {
        throw UsageError{"the number of clusters must be given: --clusters K"};
    }
    // One count with --sweep becomes a range of one, so -k 5 runs as 5..5 on the sweep's path.
    // This must come before the next two checks, so that they refuse --passes and --labels here as
    // well.
    if (options.sweep && !options.range) {
        options.range = ClusterRange{*options.clusters, *options.clusters};
    }
    if (options.range && options.passes) {
        throw UsageError{"--passes records one run: give one number of clusters, not a range"};
    }
    // A sweep keeps no run's clusters, so it would have no labels to write.
    if (options.range && options.labels) {
        throw UsageError{"--labels labels one run: give one number of clusters, not a range"};
    }
    // Only a drawn count is known by now. Checking the first k is enough for a range, since a
    // sweep runs upwards from it.
    if (options.points) {
        check_clusters(*options.clusters, *options.points > 0);
    }
    return options;
}

int fail(std::ostream& err, std::string_view message) { return common::fail(err, kName, message); }

// The points of --input, or a message and the status to end with; with
// `file`, the file to read again for the rows of --labels.
struct ReadInput {
    formats::TablePoints points;
    // Set only when reading failed and the message is already written; the caller must look at it
    // before it uses the points.
    std::optional<int> status;
    // Set when the rows were left out of memory and the labels have to read them from the file
    // again.
    std::optional<ReadFile> file;
};

ReadInput read_input(const std::string& file, const std::optional<std::string>& labels,
                     formats::TableOptions table, std::ostream& err,
                     const Surroundings& surroundings, common::StatusLine& status) {
    ReadInput input;
    // Zeroed at first, which counts as no regular file; read_named is given its address to fill
    // in, and the reader below depends on that.
    struct stat opened {};
    std::uint64_t read = 0;
    const auto failure = common::read_named(
        file, surroundings.standard_input,
        [&](const ReadSome& in) {
            // Told in bytes, of the file's size where it has one.
            const bool regular = S_ISREG(opened.st_mode);
            // 0 stands for a size that is not known, as with a pipe.
            const std::uint64_t size = regular ? static_cast<std::uint64_t>(opened.st_size) : 0;
            // A regular file can be read again, and need not be kept in
            // memory for its rows; but only for labels put in place whole,
            // since a file changed meanwhile then leaves nothing written.
            if (table.keep_rows && regular && labels && common::staged_output(*labels)) {
                // The file's name, its stat and a sum of its bytes are kept together. The sum
                // starts empty and grows as the chunks pass through the reader below.
                input.file = ReadFile{file, opened, {}};
                table.keep_rows = false;
            }
            try {
                // The reader is wrapped so that a single pass over the input parses it, counts its
                // bytes for the status line and, where the file will be read again, sums them.
                input.points = formats::read_table(
                    [&](std::span<char> room) {
                        const std::size_t got = in(room);
                        read += got;
                        if (input.file) {
                            // Only the first `got` bytes of the room were filled by this read;
                            // adding the whole room would put stale bytes in the sum.
                            input.file->sum.add(room.first(got));
                        }
                        status.update({"reading the points", "reading"}, read, size);
                        return got;
                    },
                    table);
                // No text means success. The type is spelled out because both returns of the
                // lambda must have the same one.
                return std::optional<std::string>();
            } catch (const formats::FormatFault& fault) {
                // A fault in the format becomes a message here, with the input's name and the
                // place of the fault, and then takes the same way out as a failed read.
                return std::optional(formats::located(common::input_name(file), fault));
            }
        },
        &opened);
    if (failure) {
        status.erase();
        input.status = fail(err, *failure);
    }
    return input;
}

// Told once: the spread start cannot draw more medoids than positions.
// The status line goes first, so that the message starts a line of its own.
template <class Code>
void tell_few_positions(const CodedPoints<Code>& points, const Options& options, std::int32_t k,
                        std::ostream& err, common::StatusLine& status) {
    // Returning early also spares a random start the count of distinct positions.
    if (options.starts.kind != StartKind::spread) {
        return;
    }
    // The run goes on after this note. With 3 distinct positions and a k of 5 it is written; with
    // a k of 3 it is not.
    const std::size_t distinct = distinct_positions(points);
    // No point at all needs no medoid, and no word about it.
    if (distinct > 0 && distinct < static_cast<std::size_t>(k)) {
        status.erase();
        err << kName << ": the points stand at only "
            << common::count_of(static_cast<std::int64_t>(distinct), "distinct position")
            << ", fewer than the " << k
            << " clusters asked for: the spread start takes every one as a medoid\n"
            << std::flush;
    }
}

// The status line's words for a step of the engine: a pass with the points
// that the one before it moved, where the record has it by then. Of
// several starts, each step is told as of its start, "start S of R, ", in
// all but the shortest words.
void show_progress(common::StatusLine& status, const Progress& p, const ClusteringRecord& record,
                   const std::string& of_start = {}) {
    // Each step offers several wordings, from the longest to the shortest, and the last leaves out
    // which start it belongs to.
    switch (p.step) {
        case Progress::Step::dealing:
            status.update({of_start + "dealing the points into the clusters",
                           of_start + "dealing the points", of_start + "dealing", "dealing"},
                          p.done, p.total);
            break;
        case Progress::Step::pass: {
            const std::string pass = "pass " + std::to_string(p.pass);
            // Passes count from 1 and the record from 0, so the pass before p.pass is entry p.pass
            // - 2. For pass 3 the record must hold 2 passes, and entry 1 is read. Without
            // recording the record stays empty, and the plain words are used.
            if (p.pass < 2 || record.passes.size() < p.pass - 1) {
                status.update({of_start + pass, pass}, p.done, p.total);
                break;
            }
            const std::string moved = std::to_string(record.passes[p.pass - 2].moved);
            status.update({of_start + pass + ", " + moved + " points moved in pass " +
                               std::to_string(p.pass - 1),
                           of_start + pass + ", " + moved + " moved", of_start + pass, pass},
                          p.done, p.total);
            break;
        }
        case Progress::Step::ordering:
            status.update({of_start + "putting the members in order",
                           of_start + "ordering the members", of_start + "ordering", "ordering"},
                          p.done, p.total);
            break;
    }
}

// The status line through the starts of `choice`: which start, the spread
// start's medoids being drawn, then the engine's steps; in a sweep each
// after `of_k`, the k of the run.
StartsObserver starts_on(common::StatusLine& status, const StartChoice& choice,
                         const std::string& of_k = {}) {
    // Holds copies of the restarts and of of_k, because the observer calls it after this function
    // has returned.
    const auto of_start = [restarts = choice.restarts, of_k](std::size_t start) {
        // Starts count from 0 but are told from 1: start 0 of 5 in a sweep reads "k = 3 of 2..6,
        // start 1 of 5, ". A single start adds no words of its own.
        return restarts > 1 ? of_k + "start " + std::to_string(start + 1) + " of " +
                                  std::to_string(restarts) + ", "
                            : of_k;
    };
    StartsObserver observer;
    // Only the spread start has a drawing step to tell; for a random one `starting` stays empty.
    if (choice.kind == StartKind::spread) {
        // The status line is held by reference, so it must outlive the observer.
        observer.starting = [&status, of_start](std::size_t start) {
            const std::string of = of_start(start);
            // Two zeros, since this step has no amount done to tell.
            status.update({of + "drawing the spread start's medoids", of + "the spread start",
                           of + "spread start", "spread start"},
                          0, 0);
        };
    }
    observer.progress = [&status, of_start](std::size_t start, const Progress& p,
                                            const ClusteringRecord& record) {
        show_progress(status, p, record, of_start(start));
    };
    return observer;
}

// Clusters, writes the passes, the labels of `input`'s points (its rows
// read again from `file`, if given) and then the report, with `input`'s
// decimals; the exit status.
template <class Code>
int cluster_and_write(CodedPoints<Code> points, const Options& options,
                      const formats::RunHeader& request, RandValues& values, std::ostream& out,
                      std::ostream& err, const Surroundings& surroundings,
                      common::StatusLine& status, formats::TablePoints* input = nullptr,
                      const ReadFile* file = nullptr) {
    // Must come before the clustering, which takes the points away by move.
    tell_few_positions(points, options, request.clusters, err, status);
    ClusteringRecord record;
    // The engine takes the points over; the labels need their codes after.
    const std::vector<Code> codes = options.labels ? points.codes : std::vector<Code>();
    // Recorded too where a status line may tell each pass's moves, while
    // the record's centres and sizes take little room beside the points.
    constexpr std::int32_t kMostClustersTold = 1024;
    // The files need the record whatever the terminal is. With 2000 clusters and neither --passes
    // nor --labels, nothing is recorded, and the status line tells the passes without their moves.
    const bool recorded = options.passes || options.labels ||
                          (status.may_show() && request.clusters <= kMostClustersTold);
    CodedClusters<Code> result;
    std::size_t kept_start = 0;
    std::vector<double> totals;
    // The plain case calls the engine directly. `totals` then stays empty, which later tells the
    // passes' writer that there were no several starts to report.
    if (options.starts.kind == StartKind::random && options.starts.restarts == 1) {
        result = cluster_codes(
            std::move(points), request.clusters, values,
            [&](const Progress& p) { show_progress(status, p, record); },
            recorded ? &record : nullptr);
    } else {
        KeptRun<Code> kept = best_of_starts(std::move(points), request.clusters, options.starts,
                                            values, recorded, starts_on(status, options.starts));
        // The record declared above was not filled on this path. The kept run brings its own, so
        // the passes and the labels speak of the same run as the report.
        result = std::move(kept.clusters);
        record = std::move(kept.record);
        kept_start = kept.start;
        totals = std::move(kept.totals);
    }
    // Erases the status line before each message, so that the message does not run on behind it.
    const auto failed = [&](std::string_view message) {
        status.erase();
        return fail(err, message);
    };
    // Collects the files until the commit at the end; a return before that leaves them
    // uncommitted.
    common::PendingOutputs outputs;
    if (options.passes) {
        formats::RunHeader header = request;
        header.decimals = input != nullptr ? input->decimals : 0;
        // The record's sums in the file's own units, as every figure is
        // shown; nothing after this reads them.
        if (header.decimals != 0) {
            // With 2 decimals the points were clustered at 100 times their size, so a sum of 1250
            // stands for 12.5 in the file's units.
            const auto scale = static_cast<double>(formats::power_of_ten(header.decimals));
            for (PassRecord& pass : record.passes) {
                pass.total_distance /= scale;
            }
            for (double& total : totals) {
                total /= scale;
            }
        }
        std::string lines = formats::passes_json_lines(header, record);
        // Filled only by best_of_starts, so a single random start writes its passes without a word
        // about starts.
        if (!totals.empty()) {
            lines = with_starts_told(std::move(lines), kept_start, totals);
        }
        if (const auto failure = outputs.stage(*options.passes, lines)) {
            return failed(
                common::could_not_write(common::shown_name(failure->name), failure->reason));
        }
    }
    if (options.labels) {
        // `input` is never null here: parse allows --labels only with --input, and the call for
        // read points passes it.
        if (const auto failure =
                write_labels<Code>(outputs, *options.labels, *input, codes, result, record, file)) {
            return failed(*failure);
        }
    }
    // Whole-number positions must be divided back before they are shown, so a file with decimals
    // has its own writer, which tells no progress.
    if (input != nullptr && input->decimals != 0) {
        status.erase();
        formats::write_scaled_report(out, result, input->decimals);
    } else if (surroundings.out_is_terminal) {
        // Report lines on the same screen would break the status line.
        status.erase();
        formats::write_report(out, result);
    } else {
        formats::write_report(out, result, [&](std::uint64_t done) {
            status.update({"writing the report", "writing"}, done, request.points);
        });
    }
    // The flush makes a failed write show before the commit, so that no file is committed beside a
    // report that did not get out.
    if (!out.flush()) {
        return failed(common::kCouldNotWriteOutput);
    }
    if (const auto failure = outputs.commit()) {
        return failed(common::could_not_write(common::shown_name(failure->name), failure->reason));
    }
    return 0;
}

// The status line through one k of a sweep: its starts and steps as a
// single run tells them, then its silhouette, all after `of_k`.
SweepObserver sweep_on(common::StatusLine& status, const StartChoice& choice,
                       const std::string& of_k, SilhouetteKind kind) {
    // Its callbacks hold `status` by reference, so the observer must not outlive the status line.
    SweepObserver observer;
    observer.starts = starts_on(status, choice, of_k);
    // Called once the clusters are there; the kind is copied in, so the words match the silhouette
    // that is taken.
    observer.measuring = [&status, of_k, kind] {
        const std::string what =
            kind == SilhouetteKind::exact ? "the silhouette" : "the medoid silhouette";
        status.update({of_k + "measuring " + what, of_k + "silhouette", "silhouette"}, 0, 0);
    };
    return observer;
}

// One line per k of the range, each run from the seed as a single run with
// that k is: `line_for(k, values, of_k)` makes the points and runs it, its
// steps told after `of_k`, "k = K of A..B, ". The status line is gone
// before the table is written, or a message.
template <class LineFor>
int sweep_and_write(const Options& options, unsigned seed, SilhouetteKind kind, LineFor&& line_for,
                    std::ostream& out, std::ostream& err, common::StatusLine& status) {
    // For a range of 2 to 6 this is " of 2..6, ", and the full prefix of the third run is "k = 4
    // of 2..6, ".
    const std::string of_range = " of " + std::to_string(options.range->first) + ".." +
                                 std::to_string(options.range->last) + ", ";
    std::vector<SweepLine> lines;
    // k is 64 bits wide so that the step past a last k of 2147483647 cannot overflow; each value
    // within the range still fits the 32 bits it is cast to.
    for (std::int64_t k = options.range->first; k <= options.range->last; ++k) {
        // A new generator for each k. Made once before the loop, it would give the second k later
        // draws, and its line would no longer match a single run with that k.
        RandValues values = rand_after_srand(seed);
        lines.push_back(
            line_for(static_cast<std::int32_t>(k), values, "k = " + std::to_string(k) + of_range));
    }
    status.erase();
    common::PendingOutputs outputs;
    if (options.sweep) {
        // Staged before the table is printed, so that a file which cannot be staged ends the
        // command with nothing on standard output.
        if (const auto failure = outputs.stage(*options.sweep, sweep_json_lines(lines, kind))) {
            return fail(
                err, common::could_not_write(common::shown_name(failure->name), failure->reason));
        }
    }
    out << sweep_table(lines, kind) << std::flush;
    if (!out) {
        return fail(err, common::kCouldNotWriteOutput);
    }
    // The file is committed only after the table has been flushed without a fault.
    if (const auto failure = outputs.commit()) {
        return fail(err,
                    common::could_not_write(common::shown_name(failure->name), failure->reason));
    }
    return 0;
}

// Points read with decimals are clustered as whole numbers times
// 10^decimals; the totals are told in the file's own units.
template <class Code>
int sweep_own_points(const CodedPoints<Code>& points, int decimals, const Options& options,
                     unsigned seed, std::ostream& out, std::ostream& err,
                     common::StatusLine& status) {
    // Told once, for the most clusters asked for.
    tell_few_positions(points, options, options.range->last, err, status);
    // Widened before the subtraction, since a range of 0..2147483647 has one row more than 32
    // signed bits can count. A range of 2..6 gives 5.
    const auto rows =
        static_cast<std::uint64_t>(std::int64_t{options.range->last} - options.range->first + 1);
    // Chosen once for the whole sweep, from the positions and the number of rows, so that the
    // lines can be compared with each other.
    const SilhouetteKind kind = silhouette_kind_for(distinct_positions(points), rows);
    const double scale = std::pow(10.0, decimals);
    return sweep_and_write(
        options, seed, kind,
        [&](std::int32_t k, RandValues& values, const std::string& of_k) {
            // The points are const here, so each k is clustered from the same ones; only the
            // generator's values are new.
            SweepLine line = sweep_line(points, k, options.starts, values, kind, seed,
                                        sweep_on(status, options.starts, of_k, kind));
            // Only the distance is scaled: 1250 with 2 decimals becomes 12.5. A silhouette is a
            // ratio of distances, and a common factor leaves it unchanged.
            line.total_distance /= scale;
            return line;
        },
        out, err, status);
}

// The request as far as it is known, for the memory message.
struct Known {
    formats::RunHeader request;
    // Until this is set, the points in the request are only a default, and the memory message
    // leaves the counts out.
    bool counted = false;  // the counts are known
};

// Fills `known` step by step as the request becomes clear, so that the counts outlast an exception
// thrown further down.
int run_parsed(const Options& options, std::ostream& out, std::ostream& err,
               const Surroundings& surroundings, Known& known) {
    formats::RunHeader& request = known.request;
    // Settled once, before any work, so that the seed told, the seed recorded and the seed used
    // are the same.
    request.seed = options.seed.value_or(surroundings.clock_seed);
    // For a range this is its first k, which is also the one a memory message names.
    request.clusters = *options.clusters;
    request.start = options.starts.kind == StartKind::spread ? formats::RecordedStart::spread
                                                             : formats::RecordedStart::deal;
    // Told and flushed before the work, so that a run seeded by the clock can be repeated even if
    // it fails later.
    if (!options.quiet) {
        err << kName << ": seed " << request.seed << '\n' << std::flush;
    }
    // The work, told on a terminal's standard error while it lasts.
    common::StatusLine status(surroundings.err_is_terminal && !options.quiet ? &err : nullptr,
                              surroundings.clock, surroundings.err_width,
                              surroundings.err_descriptor, kName);
    if (options.points) {
        // A count of 0 or less draws nothing and must not wrap to a huge unsigned number.
        request.points = *options.points > 0 ? static_cast<std::uint64_t>(*options.points) : 0;
        // Set before the size check, so that the memory message it may lead to can give the
        // counts.
        known.counted = true;
        // Where the address space is too small for the run (32 bits), at once
        // rather than after drawing points that could never be clustered.
        if (!cluster_codes_can_fit<std::uint8_t>(request.points)) {
            // Thrown by hand to reach the same handler, and so the same message and status, as an
            // allocation that fails.
            throw std::bad_alloc();
        }
        if (options.range) {
            // Drawn points stand on the 20 by 5 grid, at no more than 100 positions, so the sweep
            // takes the exact silhouette without asking for a choice.
            return sweep_and_write(
                options, request.seed, SilhouetteKind::exact,
                [&](std::int32_t k, RandValues& values, const std::string& of_k) {
                    // Drawn again for each k. The draws are the same, since the seed is, and they
                    // leave the generator where a single run would have it when the clustering
                    // starts.
                    auto drawn =
                        grid::draw_grid_points(*options.points, values, [&](std::uint64_t done) {
                            status.update(
                                {of_k + "drawing the points", of_k + "drawing", "drawing"}, done,
                                request.points);
                        });
                    // Told at the first k, before its points are moved away, but measured against
                    // the last k, which needs the most positions.
                    if (k == options.range->first) {
                        tell_few_positions(drawn, options, options.range->last, err, status);
                    }
                    return sweep_line(
                        std::move(drawn), k, options.starts, values, SilhouetteKind::exact,
                        request.seed,
                        sweep_on(status, options.starts, of_k, SilhouetteKind::exact));
                },
                out, err, status);
        }
        // The dialogue's own road: the same draws, the same engine call.
        RandValues values = rand_after_srand(request.seed);
        // The drawing must use up its values before the clustering takes more from the same
        // generator; another order would give a different report for the same seed.
        auto drawn = grid::draw_grid_points(*options.points, values, [&](std::uint64_t done) {
            status.update({"drawing the points", "drawing"}, done, request.points);
        });
        return cluster_and_write(std::move(drawn), options, request, values, out, err, surroundings,
                                 status);
    }
    ReadInput input =
        read_input(*options.input, options.labels, options.table, err, surroundings, status);
    // read_input has already written the message, so only its status is passed on.
    if (input.status) {
        return *input.status;
    }
    // The points are held in one of several code types, so a visit is needed even to count them;
    // there is one code for each point.
    request.points =
        std::visit([](const auto& points) { return points.codes.size(); }, input.points.points);
    known.counted = true;
    // Caught here because the handler for usage errors in run_command covers only parse. An input
    // without points may still be run with 0 clusters.
    try {
        check_clusters(request.clusters, request.points > 0);
    } catch (const UsageError& usage) {
        status.erase();
        return common::usage_error(err, kName, usage.message);
    }
    if (options.range) {
        // The visit picks the template for the type of code that the reader used.
        return std::visit(
            [&](const auto& points) {
                return sweep_own_points(points, input.points.decimals, options, request.seed, out,
                                        err, status);
            },
            input.points.points);
    }
    // Points from a file use none of the generator's values, so the clustering starts with the
    // first one after the seed.
    RandValues values = rand_after_srand(request.seed);
    return std::visit(
        [&](auto& points) {
            // The codes are moved out of input.points while a pointer to it goes along for its
            // decimals and table. That is why cluster_and_write copies the codes first when labels
            // are wanted.
            return cluster_and_write(std::move(points), options, request, values, out, err,
                                     surroundings, status, &input.points,
                                     input.file ? &*input.file : nullptr);
        },
        input.points.points);
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                const Surroundings& surroundings) {
    // Stands outside the try so that the handler for a memory failure can still read it.
    Known known;
    try {
        Options options;
        // The inner try covers only the parsing, where nothing has been read or written yet.
        try {
            options = parse(arguments);
        } catch (const UsageError& usage) {
            return common::usage_error(err, kName, usage.message);
        }
        // Help and version end the command before the outputs are compared, since they open none.
        if (const auto answered = common::answer_help_or_version(options.help, options.version,
                                                                 kName, kUsage, out, err)) {
            return *answered;
        }
        // For the three outputs "-" can only mean that the option was not given, since parse
        // refuses it as a value. The descriptor of standard input counts only when --input is "-";
        // otherwise -1 takes its place.
        if (const auto clash = common::clashing_output(
                {{"--input", options.input.value_or("-")},
                 {"standard input", "", options.input == "-" ? surroundings.in_descriptor : -1},
                 {"standard output", "", surroundings.out_descriptor}},
                {{"--passes", options.passes.value_or("-")},
                 {"--labels", options.labels.value_or("-")},
                 {"--sweep", options.sweep.value_or("-")}})) {
            return common::usage_error(err, kName, *clash);
        }
        return run_parsed(options, out, err, surroundings, known);
    } catch (const std::bad_alloc&) {
        // When memory runs out while the input is still being read, the points are not yet
        // counted, and the message goes without counts.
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
