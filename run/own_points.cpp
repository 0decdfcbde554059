// SPDX-License-Identifier: MIT
#include "own_points.hpp"

#include <fcntl.h>  // open: the file of --input, read again

#include <cerrno>
#include <cstring>
#include <system_error>

#include "gridmedoids/formats/table_writer.hpp"
#include "messages.hpp"
#include "named_input.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "quoting.hpp"

namespace gridmedoids::run {

// Turns the options' text into table options, and writes the labels of a person's own points,
// reading their file a second time where its rows are needed. The second reading has to give the
// bytes of the first: open_again compares the file's status before any row is read, and a ByteSum
// taken during the reading is compared with the one kept in ReadFile once put_labels is done. A
// difference travels as InputChanged up to write_labels, which turns it into a message for its
// caller. Bad options leave as UsageError instead.
formats::TableOptions table_options(const std::optional<std::string>& delimiter,
                                    const std::optional<std::string>& columns, bool labels) {
    formats::TableOptions options;
    options.keep_rows = labels;
    // An option not given leaves the field as TableOptions sets it; one given but not understood
    // comes back empty and is refused.
    if (delimiter) {
        options.delimiter = formats::delimiter_named(*delimiter);
        if (!options.delimiter) {
            throw common::UsageError{
                "the delimiter (--delimiter) must be one of , ; | tab space, not " +
                common::argument_in_quotes(*delimiter)};
        }
    }
    if (columns) {
        options.columns = formats::columns_named(*columns);
        if (!options.columns) {
            throw common::UsageError{
                "the columns (--columns) must be two, numbered from 1 or named by the header, "
                "as in 2,3 or lon,lat; not " +
                common::argument_in_quotes(*columns)};
        }
    }
    return options;
}

// Words go to the lanes in turn. The second sum makes the order within a lane count: 1 then 2
// gives sums 3 and 1 + 3 = 4, while 2 then 1 gives 3 and 2 + 3 = 5. Unsigned overflow wraps, which
// is well defined.
void ByteSum::add_word(std::uint64_t word) {
    const std::size_t lane = words_ % kLanes;
    sums_[lane] += word;
    sums_of_sums_[lane] += sums_[lane];
    ++words_;
}

// The result does not depend on how the bytes are split between calls, which matters because two
// readings of one file may come in different pieces. Three bytes and then ten make one word of 3 +
// 5 bytes and leave five pending.
void ByteSum::add(std::span<const char> bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    size_ += bytes.size();
    const auto word_at = [](const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    for (; pending_bytes_ != 0 && p != end; ++p) {
        // The byte that follows n pending ones goes to bit 8n, the place that memcpy in word_at
        // gives it on a little-endian machine.
        pending_ |= std::uint64_t{static_cast<unsigned char>(*p)} << (8U * pending_bytes_);
        if (++pending_bytes_ == 8) {
            add_word(pending_);
            pending_ = 0;
            pending_bytes_ = 0;
        }
    }
    // Goes word by word until the next one belongs to lane 0, where each round below starts.
    for (; words_ % kLanes != 0 && end - p >= 8; p += 8) {
        add_word(word_at(p));
    }
    // Every lane at once, in registers.
    std::array<std::uint64_t, kLanes> sums = sums_;
    std::array<std::uint64_t, kLanes> sums_of_sums = sums_of_sums_;
    constexpr std::ptrdiff_t kRound = 8 * kLanes;
    for (; end - p >= kRound; p += kRound) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            sums[lane] += word_at(p + 8 * lane);
            sums_of_sums[lane] += sums[lane];
        }
        words_ += kLanes;
    }
    // Stored back before the next loop, because add_word works on the members.
    sums_ = sums;
    sums_of_sums_ = sums_of_sums;
    for (; end - p >= 8; p += 8) {
        add_word(word_at(p));
    }
    // At most seven bytes are left, and if there are any the first loop has emptied the pending
    // word, so this cannot fill one.
    for (; p != end; ++p) {
        pending_ |= std::uint64_t{static_cast<unsigned char>(*p)} << (8U * pending_bytes_);
        ++pending_bytes_;
    }
}

namespace {

// Whether the file is, by what the system tells of it, the one of `before`
// unchanged.
bool same_file(const struct stat& before, const struct stat& now) {
    // Device and inode tell which file it is; size and time of change tell most rewrites. A change
    // that keeps all of these is left to the byte sum.
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

// Opens `file` again for its rows, returning the descriptor; throws
// InputChanged when it is not as it was read. Opened without waiting, so
// that a pipe put in its place, whose opening waits for a writer, is
// refused rather than waited for; and told by what was opened, not by its
// name, which another file may take meanwhile.
int open_again(const ReadFile& file) {
    common::OpenFile opened(
        ::open(file.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (opened.get() < 0) {
        throw formats::InputChanged("it could not be opened again: " +
                                    std::string(std::strerror(errno)));
    }
    struct stat now {};
    if (::fstat(opened.get(), &now) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    if (!S_ISREG(now.st_mode)) {
        throw formats::InputChanged("it is no longer a regular file");
    }
    if (!same_file(file.status, now)) {
        throw formats::InputChanged(
            "its size, its time of last change or the file itself is not what it was");
    }
    // Not waiting was wanted for the opening alone, so that flag is cleared and the others are
    // kept.
    const int flags = ::fcntl(opened.get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    // Until here `opened` owns the descriptor through every throw; now the caller must close it.
    return opened.release();
}

}  // namespace

// Returns nothing on success, otherwise the message to show.
template <PositionCodeType Code>
std::optional<std::string> write_labels(common::PendingOutputs& outputs, const std::string& name,
                                        const formats::TablePoints& input,
                                        std::span<const Code> codes,
                                        const CodedClusters<Code>& clusters,
                                        const ClusteringRecord& record, const ReadFile* file) {
    // The centres of the last pass, or none without a pass, since back() needs a non-empty list.
    // The span only views `record`.
    const std::span<const ClusterCentre> medoids =
        record.passes.empty() ? std::span<const ClusterCentre>()
                              : std::span<const ClusterCentre>(record.passes.back().centres);
    // Without a file to return to, or without a table, the labels are put from `input` alone.
    if (file == nullptr || !input.table) {
        if (const auto failure = outputs.stage(name, [&](const formats::PutText& put) {
                formats::put_labels(input, codes, clusters, medoids, put);
            })) {
            return common::could_not_write(common::shown_name(failure->name), failure->reason);
        }
        return std::nullopt;
    }
    try {
        if (const auto failure = outputs.stage(name, [&](const formats::PutText& put) {
                const common::OpenFile opened(open_again(*file));
                ByteSum sum;
                // The size at the first reading is the limit: of 100 bytes, reads of 60 and 40
                // pass, and one byte more throws.
                const auto size = static_cast<std::uint64_t>(file->status.st_size);
                std::uint64_t read = 0;
                const formats::ReadSome again = [&](std::span<char> room) {
                    const std::size_t got = common::read_some(opened.get(), room);
                    read += got;
                    // Grown past its size: not the file read, nor one to be
                    // read to its end.
                    if (read > size) {
                        throw formats::InputChanged("it has grown");
                    }
                    sum.add(room.first(got));
                    return got;
                };
                // Keeps the answer of the latest put, which put_labels receives as well.
                bool written = true;
                formats::put_labels(
                    input, codes, clusters, medoids,
                    [&](std::string_view piece) { return written = put(piece); }, &again);
                // A write that failed is told instead, the rest unread.
                if (written && !(sum == file->sum)) {
                    throw formats::InputChanged("its bytes are not those read before");
                }
            })) {
            return common::could_not_write(common::shown_name(failure->name), failure->reason);
        }
    } catch (const formats::InputChanged& changed) {
        return common::shown_name(file->name) + " changed while its points were clustered (" +
               changed.what() +
               "): its rows may no longer be those clustered, so nothing was written; run again";
    } catch (const std::system_error& error) {
        // The codes thrown by open_again are errno values in the generic category, which is what
        // strerror takes.
        return common::could_not_read(common::shown_name(file->name),
                                      std::strerror(error.code().value()));
    }
    return std::nullopt;
}

// The template's body is in this file, so other files can link only to the code types instantiated
// here; a further type needs its own line.
template std::optional<std::string> write_labels(common::PendingOutputs&, const std::string&,
                                                 const formats::TablePoints&,
                                                 std::span<const std::uint8_t>,
                                                 const CodedClusters<std::uint8_t>&,
                                                 const ClusteringRecord&, const ReadFile*);
template std::optional<std::string> write_labels(common::PendingOutputs&, const std::string&,
                                                 const formats::TablePoints&,
                                                 std::span<const std::uint32_t>,
                                                 const CodedClusters<std::uint32_t>&,
                                                 const ClusteringRecord&, const ReadFile*);

}  // namespace gridmedoids::run
