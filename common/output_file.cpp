// SPDX-License-Identifier: MIT
#include "output_file.hpp"

#include <fcntl.h>     // openat, O_EXCL: the temporary file is new or nothing; sync_file_range
#include <sys/stat.h>  // fstat, lstat, fchmod, umask
#include <unistd.h>    // fchown, fsync, readlink, unlinkat, getpid

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>  // NAME_MAX
#include <csignal>
#include <cstdint>
#include <cstdio>  // renameat: replaces the target in one step
#include <cstring>
#include <ctime>  // clock_gettime: a little chance for the temporary names
#include <functional>

#include "ending_signals.hpp"
#include "posix_streams.hpp"
#include "quoting.hpp"

namespace gridmedoids::common {
namespace {

// The temporary files not yet renamed, where the signal handler can reach
// them without allocating: a directory and a name each.
constexpr std::size_t kSlots = 8;
struct TemporarySlot {
    volatile std::sig_atomic_t directory = -1;  // -1: free
    std::array<char, NAME_MAX + 1> name{};
};
std::array<TemporarySlot, kSlots> temporaries;
std::size_t slots_used = 0;

void remove_temporaries(int /*signal*/) {
    for (const TemporarySlot& slot : temporaries) {
        if (slot.directory >= 0) {
            unlinkat(slot.directory, slot.name.data(), 0);
        }
    }
}

std::string reason_of(int error) { return std::strerror(error); }

// The permissions a new file gets from open(..., 0666).
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Where a name leads: links followed, each relative one from its own
// directory, to what exists or to the name that a write would create.
struct Resolved {
    // cppcheck-suppress unusedStructMember ; read by every caller of resolve
    std::string path;
    std::optional<struct stat> status;  // none: nothing there yet
};

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fails as the system would, with ELOOP, on a chain of links longer than
// it follows.
std::optional<Resolved> resolve(const std::string& name, int& error) {
    constexpr int kMostLinks = 40;
    std::string path = name;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                error = errno;
                return std::nullopt;
            }
            return Resolved{path, std::nullopt};
        }
        if (!S_ISLNK(status.st_mode)) {
            return Resolved{path, status};
        }
        std::string link(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0) {
            error = errno;
            return std::nullopt;
        }
        link.resize(static_cast<std::size_t>(size));
        if (link.starts_with('/') || path.find('/') == std::string::npos) {
            path = link;
        } else {
            path = directory_of(path);
            path += '/';
            path += link;
        }
    }
    error = ELOOP;
    return std::nullopt;
}

bool is_replaceable(const Resolved& resolved) {
    return !resolved.status || S_ISREG(resolved.status->st_mode);
}

// A name beside `target`, no longer than the directory allows: the
// target's name, cut where needed, and six characters of chance.
std::string temporary_name(const std::string& target, std::size_t most, unsigned attempt) {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(getpid()) << 32U) ^
                          (std::uint64_t{attempt} * 0x9E3779B97F4A7C15U);
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i) {
        mixed = mixed * 6364136223846793005U + 1442695040888963407U;
        suffix += kLetters[static_cast<std::size_t>((mixed >> 33U) % kLetters.size())];
    }
    return target.substr(0, most - suffix.size()) + suffix;
}

using Make = std::function<void(const PendingOutputs::PutText&)>;

// Writes what `make` puts into `descriptor`; whether every write held,
// errno telling why not. With `writing_back`, what is written is sent on to
// the device every few megabytes, not waited for, so that the sync which
// follows finds most of a large file written while the rest was made.
bool write_made(int descriptor, const Make& make, bool writing_back = false) {
    constexpr off_t kWriteBackEvery = off_t{4} << 20U;
    int error = 0;
    off_t written = 0;
    off_t sent = 0;
    make([&](std::string_view piece) {
        if (error == 0 && !write_all(descriptor, piece)) {
            error = errno;
        }
        written += static_cast<off_t>(piece.size());
#if defined(SYNC_FILE_RANGE_WRITE)
        if (writing_back && error == 0 && written - sent >= kWriteBackEvery) {
            // Only a hint: a refusal changes nothing that the sync does.
            static_cast<void>(
                sync_file_range(descriptor, sent, written - sent, SYNC_FILE_RANGE_WRITE));
            sent = written;
        }
#else
        static_cast<void>(writing_back);
        static_cast<void>(sent);
        static_cast<void>(kWriteBackEvery);
#endif
        return error == 0;
    });
    errno = error;
    return error == 0;
}

std::optional<std::string> write_into(const std::string& path, const Make& make) {
    OpenFile file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return reason_of(errno);
    }
    if (!write_made(file.get(), make)) {
        return reason_of(errno);
    }
    if (!file.close()) {
        return reason_of(errno);
    }
    return std::nullopt;
}

// The earlier file's owner and group, as far as the process may give them:
// a user who is not the owner may still give one of their groups; else the
// file stays the process's own, as any new file is. Done before the mode,
// which a change of owner may strip of its set-id bits.
void take_over(int descriptor, const struct stat& earlier) {
    const bool given = fchown(descriptor, earlier.st_uid, earlier.st_gid) == 0 ||
                       fchown(descriptor, static_cast<uid_t>(-1), earlier.st_gid) == 0;
    static_cast<void>(given);
}

}  // namespace

std::optional<std::string> clashing_output(const std::vector<NamedFile>& others,
                                           const std::vector<NamedFile>& outputs) {
    struct Identity {
        const NamedFile* file;
        bool device = false;  // a terminal, /dev/null: written twice, nothing is lost
        std::optional<std::pair<dev_t, ino_t>> node;
        std::string resolved;
    };
    const auto identify = [](const NamedFile& file) {
        Identity identity{&file, false, std::nullopt, file.name};
        std::optional<struct stat> status;
        int error = 0;
        if (file.descriptor >= 0) {
            struct stat open {};
            if (fstat(file.descriptor, &open) == 0) {
                status = open;
            }
        } else if (const auto resolved = resolve(file.name, error)) {
            identity.resolved = resolved->path;
            status = resolved->status;
        }
        if (status) {
            identity.device = S_ISCHR(status->st_mode);
            identity.node.emplace(status->st_dev, status->st_ino);
        }
        return identity;
    };
    const auto shown = [](const NamedFile& file) {
        return file.descriptor >= 0 ? std::string(file.label)
                                    : std::string(file.label) + " " + shown_name(file.name);
    };
    std::vector<Identity> seen;
    for (const NamedFile& other : others) {
        if (other.descriptor >= 0 || (other.name != "-" && !other.name.empty())) {
            seen.push_back(identify(other));
        }
    }
    for (const NamedFile& output : outputs) {
        if (output.name == "-" && output.descriptor < 0) {
            continue;
        }
        const Identity identity = identify(output);
        const bool by_name = output.descriptor < 0;
        for (const Identity& other : seen) {
            const bool same =
                !identity.device && !other.device &&
                ((identity.node && identity.node == other.node) ||
                 (by_name && other.file->descriptor < 0 &&
                  (output.name == other.file->name || identity.resolved == other.resolved)));
            if (same) {
                return shown(output) + " is the same file as " + shown(*other.file);
            }
        }
        seen.push_back(identity);
    }
    return std::nullopt;
}

PendingOutputs::~PendingOutputs() {
    while (!staged_.empty()) {
        release(staged_.back(), true);
        staged_.pop_back();
    }
}

void PendingOutputs::release(const Staged& staged, bool remove) {
    const EndingSignalsHeld held;
    TemporarySlot& slot = temporaries[staged.slot];
    if (remove) {
        unlinkat(slot.directory, slot.name.data(), 0);
    }
    slot.directory = -1;
    ::close(staged.directory);
    if (--slots_used == 0) {
        remove_signal_cleanup(remove_temporaries);
    }
}

bool staged_output(const std::string& name) {
    int error = 0;
    const auto resolved = resolve(name, error);
    return resolved && is_replaceable(*resolved);
}

std::optional<OutputFailure> PendingOutputs::stage(const std::string& name, std::string_view text) {
    return stage(name, [text](const PutText& put) { put(text); });
}

std::optional<OutputFailure> PendingOutputs::stage(const std::string& name, const Make& make) {
    const auto failure = [&](int error) { return OutputFailure{name, reason_of(error)}; };
    int error = 0;
    const auto resolved = resolve(name, error);
    if (!resolved) {
        return failure(error);
    }
    if (!is_replaceable(*resolved)) {
        if (const auto reason = write_into(resolved->path, make)) {
            return OutputFailure{name, *reason};
        }
        return std::nullopt;
    }
    const std::string target = base_of(resolved->path);
    const auto slot = std::find_if(temporaries.begin(), temporaries.end(),
                                   [](const TemporarySlot& s) { return s.directory < 0; });
    if (target.empty() || slot == temporaries.end()) {
        return failure(target.empty() ? EISDIR : EMFILE);
    }
    OpenFile directory(
        ::open(directory_of(resolved->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        return failure(errno);
    }
    const long limit = fpathconf(directory.get(), _PC_NAME_MAX);
    const std::size_t most =
        std::min<std::size_t>(limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX, NAME_MAX);
    // Whatever needs memory comes first: once the file exists, nothing may
    // throw before it is on the list that removes it.
    Staged entry{name, directory.get(), target,
                 static_cast<std::size_t>(slot - temporaries.begin())};
    staged_.reserve(staged_.size() + 1);
    int descriptor = -1;
    for (unsigned attempt = 0; descriptor < 0; ++attempt) {
        const std::string temporary = temporary_name(target, most, attempt);
        // Created and made known to the handler in one step.
        const EndingSignalsHeld held;
        descriptor = openat(directory.get(), temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST && attempt < 100) {
                continue;
            }
            return failure(errno);
        }
        if (slots_used++ == 0) {
            add_signal_cleanup(remove_temporaries);
        }
        std::copy(temporary.begin(), temporary.end(), slot->name.begin());
        slot->name[temporary.size()] = '\0';
        slot->directory = directory.release();
    }
    staged_.push_back(std::move(entry));
    OpenFile file(descriptor);
    if (resolved->status) {
        take_over(file.get(), *resolved->status);
    }
    const mode_t mode = resolved->status ? resolved->status->st_mode & 07777 : new_file_mode();
    const auto forget = [&] {
        release(staged_.back(), true);
        staged_.pop_back();
    };
    bool written = false;
    try {
        written = fchmod(file.get(), mode) == 0 && write_made(file.get(), make, true);
    } catch (...) {
        forget();
        throw;
    }
    // Synced before it may replace anything: a crash soon after the rename
    // must not leave an empty file where the earlier one was.
    if (!written || fsync(file.get()) != 0 || !file.close()) {
        const int why = errno;
        forget();
        return failure(why);
    }
    return std::nullopt;
}

std::optional<OutputFailure> PendingOutputs::commit() {
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        const Staged& staged = staged_[i];
        if (renameat(staged.directory, temporaries[staged.slot].name.data(), staged.directory,
                     staged.target.c_str()) != 0) {
            const OutputFailure failed{staged.name, reason_of(errno)};
            staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(i));
            return failed;
        }
        release(staged, false);
    }
    staged_.clear();
    return std::nullopt;
}

}  // namespace gridmedoids::common
