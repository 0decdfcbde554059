// SPDX-License-Identifier: MIT
// The files a person keeps, written as editors write theirs: each to a new
// name beside it first, then renamed over it, and only once every output of
// the run, standard output included, is complete. A run that fails or is
// ended by a signal leaves every earlier file as it was and no temporary
// file beside it.
#pragma once

#include <sys/types.h>  // dev_t, ino_t: what tells two names of one file apart

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gridmedoids::common {

// A file named on a command line, and what a message calls it ("--svg",
// "the report"); or, with a descriptor, the file open there, such as
// standard output, which the label alone names.
struct NamedFile {
    std::string_view label;
    std::string name;
    int descriptor = -1;
};

// What a usage error says when an output is the same file as one of
// `others` (the inputs, standard output) or as an earlier output: the same
// name, the same file through a link or another name, or the same file
// that a dangling link would create. Nothing when none is. "-" and
// terminals or other character devices clash with nothing.
std::optional<std::string> clashing_output(const std::vector<NamedFile>& others,
                                           const std::vector<NamedFile>& outputs);

// Why an output could not be written: its name as given, and the system's
// reason.
struct OutputFailure {
    std::string name;
    std::string reason;
};

// Whether an output of `name` would be written to a temporary file and put
// in place at commit, rather than written into at once (a device, a pipe, a
// socket, or a name that cannot be resolved).
bool staged_output(const std::string& name);

// The outputs of one run. Each is written at once to a temporary file in
// the directory of the file that it replaces (for a symbolic link, the file
// that the link leads to, which is created when it is missing; the link
// stays a link); `commit` renames them all over their targets. What is not
// committed is removed: by the destructor, or by the handler of SIGINT,
// SIGTERM, SIGHUP and SIGPIPE. A replaced file keeps its permissions and,
// where the process may set them, its owner and group. A name that stands
// for a device, a pipe or a socket is written into as it is, at once.
class PendingOutputs {
public:
    PendingOutputs() = default;
    PendingOutputs(const PendingOutputs&) = delete;
    PendingOutputs& operator=(const PendingOutputs&) = delete;
    ~PendingOutputs();

    // Writes `text` for `name`; on failure, nothing is left of it.
    std::optional<OutputFailure> stage(const std::string& name, std::string_view text);

    // Puts one piece of an output after the pieces before it; false once a
    // write has failed, when the rest is not wanted.
    using PutText = std::function<bool(std::string_view piece)>;

    // The same for text made piece by piece, as `make(put)` puts it: each
    // piece is written as it comes, so that a large output is never whole
    // in memory. What `make` throws is thrown on, nothing left of the file.
    std::optional<OutputFailure> stage(const std::string& name,
                                       const std::function<void(const PutText&)>& make);

    // Renames every staged file over its target, in the order staged.
    std::optional<OutputFailure> commit();

private:
    struct Staged {
        std::string name;      // as given
        int directory = -1;    // the target's directory, open
        std::string target;    // the target's name in it
        std::size_t slot = 0;  // where the signal handler finds the temporary name
    };
    // Forgets a temporary file, removing it unless it was renamed.
    static void release(const Staged& staged, bool remove);

    std::vector<Staged> staged_;
};

}  // namespace gridmedoids::common
