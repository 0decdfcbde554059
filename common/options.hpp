// SPDX-License-Identifier: MIT
// Command-line options as GNU programs take them, parsed by glibc's
// getopt_long: "--name=value" and "--name value", unambiguous
// abbreviations of long names, clustered short options, "--" to end the
// options, and glibc's own wording for every mistake.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gridmedoids::common {

struct KnownOption {
    enum class Value { none, required, optional };
    std::string_view name;  // the long name, without "--"; a literal, ended by a NUL
    char short_name = 0;    // 0 for none
    Value value = Value::none;
};

// One option as given: its index among the known options, and its value
// ("" for none).
struct GivenOption {
    std::size_t known = 0;
    std::string value;
    bool valued = false;  // a value was given, perhaps an empty one (an optional value's)
};

struct ParsedArguments {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
};

// What getopt_long found wrong, as its message says it (without the
// program's name).
struct UsageError {
    std::string message;
};

// `arguments` without the program's name. An option's value may not be
// empty. Throws UsageError for the first mistake, unless "--help" or
// "--version" is among the options: those win over any mistake, and are
// then all that is returned.
ParsedArguments parse_options(std::span<const KnownOption> known,
                              const std::vector<std::string>& arguments);

// Whether the options include the one named `name`.
bool has_option(std::span<const KnownOption> known, const ParsedArguments& parsed,
                std::string_view name);

// "--help" and "--version", alike in every command: with `help` the usage
// on `out`, else with `version` the program's version. Returns the run's
// status, 0, or 1 with the write message on `err` when `out` cannot take
// it; nothing when neither was asked for.
std::optional<int> answer_help_or_version(bool help, bool version, std::string_view program,
                                          std::string_view usage, std::ostream& out,
                                          std::ostream& err);

}  // namespace gridmedoids::common
