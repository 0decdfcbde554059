// SPDX-License-Identifier: MIT
#include "quoting.hpp"

#include <algorithm>

namespace gridmedoids::common {

// Builds the quoted text of messages: in_quotes escapes byte by byte, and the other functions
// choose what reaches it, a whole name or only the start of a longer text.
std::string in_quotes(std::string_view text, char quote) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out(1, quote);
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (c == quote || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4U];
            out += kHex[byte & 0xfU];
        }
    }
    out += quote;
    return out;
}

std::string shown_name(std::string_view name) {
    // all_of holds for an empty range, so an empty name is tested apart and shown as "".
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f && c != '"' && c != '\\';
    });
    return plain ? std::string(name) : in_quotes(name);
}

std::string argument_in_quotes(std::string_view argument) {
    // Cut before escaping, so no escape is split; 40 control bytes still give 162 characters.
    std::string shown = in_quotes(argument.substr(0, kExcerpt), '\'');
    if (argument.size() > kExcerpt) {
        shown += "...";
    }
    return shown;
}

std::string excerpt_in_quotes(std::string_view line, std::size_t most) {
    std::string shown = in_quotes(line.substr(0, most));
    // The dots follow the closing quote, apart from any dots in the line itself.
    if (line.size() > most) {
        shown += "...";
    }
    return shown;
}

}  // namespace gridmedoids::common
