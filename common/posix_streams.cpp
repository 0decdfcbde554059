// SPDX-License-Identifier: MIT
#include "posix_streams.hpp"

#include <unistd.h>  // read, write: the calls that stdio would hide

#include <cerrno>
#include <cstring>
#include <system_error>

namespace gridmedoids::common {

DescriptorReader::int_type DescriptorReader::underflow() {
    if (gptr() != egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer_.data(), buffer_.size());
        if (got > 0) {
            setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
            return traits_type::to_int_type(buffer_[0]);
        }
        if (got == 0) {
            return traits_type::eof();
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category());
        }
    }
}

DescriptorWriter::DescriptorWriter(int descriptor) : descriptor_(descriptor) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorWriter::~DescriptorWriter() { drain(); }

bool DescriptorWriter::write_all(const char* text, std::size_t count) {
    while (count > 0 && !failed_) {
        const ssize_t put = ::write(descriptor_, text, count);
        if (put >= 0) {
            text += put;
            count -= static_cast<std::size_t>(put);
        } else if (errno != EINTR) {
            failed_ = true;
        }
    }
    return !failed_;
}

bool DescriptorWriter::drain() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return write_all(buffer_.data(), pending);
}

DescriptorWriter::int_type DescriptorWriter::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorWriter::xsputn(const char* text, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    if (size > static_cast<std::size_t>(epptr() - pptr()) && !drain()) {
        return 0;
    }
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(count));
        return count;
    }
    // A block larger than the whole buffer goes out as it is.
    return write_all(text, size) ? count : 0;
}

int DescriptorWriter::sync() { return drain() ? 0 : -1; }

}  // namespace gridmedoids::common
