// SPDX-License-Identifier: MIT
#include "posix_streams.hpp"

#include <unistd.h>  // read, write, close: the calls that stdio would hide

#include <cerrno>
#include <cstring>
#include <system_error>

namespace gridmedoids::common {

OpenFile::~OpenFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool OpenFile::close() {
    const int descriptor = descriptor_;
    // Cleared before the call, so that the destructor does not close the same number again, even
    // when this close reports an error.
    descriptor_ = -1;
    return ::close(descriptor) == 0;
}

std::size_t read_some(int descriptor, std::span<char> room) {
    for (;;) {
        const ssize_t got = ::read(descriptor, room.data(), room.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category());
        }
    }
}

bool write_all(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(descriptor, text.data(), text.size());
        if (put >= 0) {
            // After a short write only the rest is tried again: if 4 of 10 bytes went out, the
            // next call offers the last 6.
            text.remove_prefix(static_cast<std::size_t>(put));
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

DescriptorReader::int_type DescriptorReader::underflow() {
    if (gptr() != egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const std::size_t got = read_some(descriptor_, buffer_);
    // The get area stays empty here, so a later call reads the descriptor again.
    if (got == 0) {
        return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(buffer_[0]);
}

DescriptorWriter::DescriptorWriter(int descriptor) : descriptor_(descriptor) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// The result is dropped here; a caller who must know whether the last block held has to flush
// first.
DescriptorWriter::~DescriptorWriter() { drain(); }

// After a failed write nothing more is written: the output stays a clean
// prefix.
bool DescriptorWriter::put(std::string_view text) {
    failed_ = failed_ || !write_all(descriptor_, text);
    return !failed_;
}

bool DescriptorWriter::drain() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    // This moves only the pointers, so the pending bytes are still there for `put`; if it fails
    // they are dropped, not sent twice.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return put({buffer_.data(), pending});
}

DescriptorWriter::int_type DescriptorWriter::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    // With eof there is nothing to store and the call only flushes; `not_eof` then keeps success
    // distinct from failure.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorWriter::xsputn(const char* text, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    // Draining first keeps the order. With 65000 of 65536 bytes pending, a text of 1000 does not
    // fit in the 536 left, so the buffer is written out and the text copied to its start.
    if (size > static_cast<std::size_t>(epptr() - pptr()) && !drain()) {
        return 0;
    }
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(count));
        return count;
    }
    // A block larger than the whole buffer goes out as it is.
    return put({text, size}) ? count : 0;
}

int DescriptorWriter::sync() { return drain() ? 0 : -1; }

}  // namespace gridmedoids::common
