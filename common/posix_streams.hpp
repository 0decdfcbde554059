// SPDX-License-Identifier: MIT
// Stream buffers straight over the process's file descriptors. C stdio,
// behind std::cin and std::cout, reports a failed read as the end of the
// file and gives up on a call that a signal interrupted; these tell a read
// error from the end of the input, retry interrupted and short calls, and
// allocate nothing once built, so that even a message about exhausted
// memory can be written.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <streambuf>
#include <string_view>
#include <utility>

namespace gridmedoids::common {

// Reads what the descriptor has into `room`, retrying a read that a signal
// interrupts: the bytes read, 0 at the end of the input. Throws
// std::system_error with the call's errno when the read fails.
std::size_t read_some(int descriptor, std::span<char> room);

// Writes all of `text`, retrying interrupted and short writes. Returns
// false, errno telling why, when a write fails; what went before it stays
// written.
bool write_all(int descriptor, std::string_view text);

// An open descriptor, closed at the end of the scope; -1 holds none.
class OpenFile {
public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();
    [[nodiscard]] int get() const { return descriptor_; }
    // Closes now; whether the close, the last chance of a write error, held.
    bool close();
    // Hands the descriptor on, to be closed by its new holder.
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// Reads a descriptor in blocks. A failed read throws std::system_error with
// the call's errno, which an istream turns into its badbit (and rethrows
// when its exceptions include badbit).
class DescriptorReader : public std::streambuf {
public:
    explicit DescriptorReader(int descriptor) : descriptor_(descriptor) {}

protected:
    int_type underflow() override;

private:
    int descriptor_;
    std::array<char, std::size_t{1} << 16U> buffer_{};
};

// Writes a descriptor in blocks, each written whole. A failed write makes
// the ostream bad; what was written before it stays a clean prefix.
class DescriptorWriter : public std::streambuf {
public:
    explicit DescriptorWriter(int descriptor);
    DescriptorWriter(const DescriptorWriter&) = delete;
    DescriptorWriter& operator=(const DescriptorWriter&) = delete;
    ~DescriptorWriter() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool put(std::string_view text);
    bool drain();

    int descriptor_;
    bool failed_ = false;
    std::array<char, std::size_t{1} << 16U> buffer_{};
};

}  // namespace gridmedoids::common
