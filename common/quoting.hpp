// SPDX-License-Identifier: MIT
// Bytes from outside shown in a message: whatever they hold, the message
// stays one line of printable ASCII that no terminal takes for a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gridmedoids::common {

// How much of a line or an argument from outside a message shows.
inline constexpr std::size_t kExcerpt = 40;

// `text` in double quotes (or `quote`), printable ASCII as it is, other
// bytes, quotes and backslashes escaped.
std::string in_quotes(std::string_view text, char quote = '"');

// A file's name as a message shows it: as it is when it is plain printable
// ASCII without blanks or quotes, else in quotes.
std::string shown_name(std::string_view name);

// A line from outside as a message shows it: its first `most` bytes in
// quotes, and "..." after them when the line is longer.
std::string excerpt_in_quotes(std::string_view line, std::size_t most = kExcerpt);

// A command-line argument as a usage error shows it, in GNU's single
// quotes: its first kExcerpt bytes, and "..." when it is longer.
std::string argument_in_quotes(std::string_view argument);

}  // namespace gridmedoids::common
