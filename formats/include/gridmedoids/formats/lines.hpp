// SPDX-License-Identifier: MIT
// The lines of an input, whatever sizes its reads come in, for every
// reader of a format: a line is handed on once it is whole, and a line
// that has no end yet is shown to the format as it grows, so that one that
// can no longer be valid (an endless stream of NULs, say) is refused once
// that is known rather than held in memory until it ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "checked.hpp"
#include "named_input.hpp"

namespace gridmedoids::formats {

using common::ReadSome;

// Input is read in blocks of this size: small enough that a parse finds
// what the kernel just wrote still in the processor's cache.
inline constexpr std::size_t kBlock = std::size_t{1} << 17U;

// Calls `take(text, ends)` with the input from the first line not yet
// taken: `text` holds at least one whole line, or, when `ends`, all that
// is left of the input (whose last line may lack its end). `take` returns
// how many bytes it took, whole lines only, all of `text` when `ends`; it
// may leave whole lines for a later call, which then sees them again with
// more after them. A line without its end that has reached `viable_from`
// bytes is shown to `viable(start)` whenever its length has doubled since;
// `viable` throws when `start` can begin no line of the format, and
// otherwise returns how many bytes of it are kept: it may squeeze out of
// `start`, in place, bytes that change nothing the format reads or quotes
// (a run of blanks, leading zeros), so that a line that may stay valid
// without end is held in little memory. Memory stays within twice the
// longest line the format still allows once squeezed, and a block. Throws
// what `read_some`, `take` and `viable` throw.
template <class Take, class Viable>
void split_lines(const ReadSome& read_some, std::size_t viable_from, Take&& take, Viable&& viable) {
    std::vector<char> buffer(2 * kBlock);
    std::size_t end = 0;       // the bytes held, from the first line not taken
    std::size_t searched = 0;  // [0, searched) holds no line end
    std::size_t ask_at = viable_from;
    for (;;) {
        if (buffer.size() < end + kBlock) {
            buffer.resize(2 * (end + kBlock));
        }
        const std::size_t got = read_some(std::span(buffer).subspan(end, kBlock));
        const bool ends = got == 0;
        end += got;
        const char* const data = buffer.data();
        if (!ends && std::memchr(data + searched, '\n', end - searched) == nullptr) {
            // Only the bytes of later reads can end this line.
            if (end >= ask_at) {
                const std::size_t kept = viable(std::span(buffer).first(end));
                GRIDMEDOIDS_INVARIANT(kept <= end);
                end = kept;
                ask_at = std::max(viable_from, 2 * end);
            }
            searched = end;
            continue;
        }
        const std::size_t taken = take(std::string_view(data, end), ends);
        if (ends) {
            GRIDMEDOIDS_INVARIANT(taken == end);
            return;
        }
        GRIDMEDOIDS_INVARIANT(taken <= end && (taken == 0 || data[taken - 1] == '\n'));
        // What is left moves to the front, to be searched again.
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(taken),
                  buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin());
        end -= taken;
        searched = 0;
        ask_at = std::max(viable_from, end);
    }
}

}  // namespace gridmedoids::formats
