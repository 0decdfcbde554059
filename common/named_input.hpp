// SPDX-License-Identifier: MIT
// An input named on a command line, "-" for standard input: opened, read
// through a ReadSome, and its failures worded alike by every command.
#pragma once

#include <fcntl.h>     // open: the input is a file given by name
#include <sys/stat.h>  // fstat: what the file opened is

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "messages.hpp"
#include "posix_streams.hpp"
#include "quoting.hpp"

namespace gridmedoids::common {

// Fills the given buffer with the next bytes of the input; returns how many,
// 0 at the end. Throws std::system_error when a read fails.
using ReadSome = std::function<std::size_t(std::span<char>)>;

inline ReadSome reader_of(int descriptor) {
    return [descriptor](std::span<char> room) { return read_some(descriptor, room); };
}

// How a message names the input `file` as the place of a fault
// ("NAME:LINE: ...").
inline std::string input_name(const std::string& file) {
    return file == "-" ? "(standard input)" : shown_name(file);
}

// How a message about reading names the input `file`, as the dialogue
// names its own.
inline std::string read_name(const std::string& file) {
    return file == "-" ? "standard input" : shown_name(file);
}

// Opens `file` ("-": `standard_input`) and hands its reader to `read`, which
// returns what went wrong, if anything; so does this for a file that cannot
// be opened or read. With `status`, what the system tells of the file
// opened is there before `read` is called (of no type, all zero, for
// standard input): told of the descriptor, as a name may meanwhile stand
// for another file.
template <class Read>
std::optional<std::string> read_named(const std::string& file, const ReadSome& standard_input,
                                      Read&& read, struct stat* status = nullptr) {
    const bool from_input = file == "-";
    std::optional<OpenFile> opened;
    if (status != nullptr) {
        *status = {};
    }
    if (!from_input) {
        opened.emplace(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (opened->get() < 0) {
            return could_not_open(read_name(file), std::strerror(errno));
        }
        if (status != nullptr && ::fstat(opened->get(), status) != 0) {
            return could_not_read(read_name(file), std::strerror(errno));
        }
    }
    try {
        return read(from_input ? standard_input : reader_of(opened->get()));
    } catch (const std::system_error& error) {
        return could_not_read(read_name(file), std::strerror(error.code().value()));
    }
}

}  // namespace gridmedoids::common
