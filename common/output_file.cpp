// SPDX-License-Identifier: MIT
#include "output_file.hpp"

#include <fcntl.h>     // open, O_CLOEXEC
#include <sys/stat.h>  // fchmod, lstat, umask
#include <unistd.h>    // close, unlink

#include <cerrno>
#include <cstdio>   // rename: replaces the target in one step
#include <cstdlib>  // mkostemp
#include <cstring>
#include <vector>

#include "posix_streams.hpp"

namespace gridmedoids::common {
namespace {

// The permissions a new file gets from open(..., 0666): mkstemp makes 0600.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes `text` into what `name` already is (a terminal, a pipe, a link):
// such a name is not for replacing.
std::optional<std::string> write_into(const std::string& name, std::string_view text) {
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0) {
        return std::strerror(errno);
    }
    const bool written = write_all(descriptor, text);
    const int write_errno = errno;
    if (::close(descriptor) != 0 || !written) {
        return std::strerror(written ? errno : write_errno);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& name, std::string_view text) {
    struct stat existing {};
    const bool exists = ::lstat(name.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return write_into(name, text);
    }
    std::string pattern = name + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return std::strerror(errno);
    }
    const mode_t mode = exists ? existing.st_mode & 07777 : new_file_mode();
    const bool written = fchmod(descriptor, mode) == 0 && write_all(descriptor, text);
    const int write_errno = errno;
    const bool closed = ::close(descriptor) == 0;
    const int close_errno = errno;
    if (!written || !closed || ::rename(temporary.data(), name.c_str()) != 0) {
        const int reason = !written ? write_errno : !closed ? close_errno : errno;
        ::unlink(temporary.data());
        return std::strerror(reason);
    }
    return std::nullopt;
}

}  // namespace gridmedoids::common
