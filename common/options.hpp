// SPDX-License-Identifier: MIT
// Command-line options as GNU programs take them, parsed by glibc's
// getopt_long: "--name=value" and "--name value", unambiguous
// abbreviations of long names, clustered short options, "--" to end the
// options, and glibc's own wording for every mistake.
#pragma once

#include <cstddef>
#include <iosfwd>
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

// `arguments` without the program's name. Throws UsageError.
ParsedArguments parse_options(std::span<const KnownOption> known,
                              const std::vector<std::string>& arguments);

// Writes "PROGRAM: MESSAGE" and the line that points to --help; returns
// the status of a usage error, 2.
int report_usage_error(std::ostream& err, std::string_view program, std::string_view message);

}  // namespace gridmedoids::common
