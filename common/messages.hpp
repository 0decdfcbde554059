// SPDX-License-Identifier: MIT
// Every command's words for what went wrong, so that each is worded once:
// "PROGRAM: MESSAGE" on standard error, status 1 for a failure of the work
// and 2 for a usage error (with GNU's pointer to --help), and the messages
// about memory, reading and writing.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace gridmedoids::common {

// The commands' names, as their messages begin.
inline constexpr std::string_view kDialogueName = "gridmedoids";
inline constexpr std::string_view kMapName = "gridmedoids-map";
inline constexpr std::string_view kRunName = "gridmedoids-run";

// Writes "PROGRAM: MESSAGE" and returns 1. Allocates nothing, so that it
// can tell of exhausted memory.
int fail(std::ostream& err, std::string_view program, std::string_view message);

// Writes "PROGRAM: MESSAGE" and the line that points to --help; returns
// the status of a usage error, 2.
int usage_error(std::ostream& err, std::string_view program, std::string_view message);

// "1 point", "2 points", "-1 point": the count with its noun in agreement.
std::string count_of(std::int64_t count, std::string_view noun);

// The same written at `at`, which has room for 21 bytes more than the noun;
// returns the end. Allocates nothing.
char* put_count(char* at, std::int64_t count, std::string_view noun);

// The counts of a run, once known, for the memory message.
struct RunCounts {
    std::int64_t points = 0;
    std::int64_t clusters = 0;
};

// "not enough memory", then " for N points in K clusters" when the counts
// are known: composed in place, as nothing may be allocated. Returns 1.
int fail_for_memory(std::ostream& err, std::string_view program,
                    const std::optional<RunCounts>& counts = std::nullopt);

// The messages about an input or an output given by name; `name` as
// input_name or shown_name shows it.
std::string could_not_open(std::string_view name, std::string_view reason);
std::string could_not_read(std::string_view name, std::string_view reason);
std::string could_not_write(std::string_view name, std::string_view reason);
inline constexpr std::string_view kCouldNotWriteOutput = "could not write to standard output";

}  // namespace gridmedoids::common
