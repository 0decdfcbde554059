// SPDX-License-Identifier: MIT
// The values of a C library's `rand`, one after another. glibc's generator
// (additive feedback over 31 words) is reproduced here when it has been seen
// to give the same values, which spares a library call per value; otherwise
// each value comes from the library function itself. `rand_after_srand` in
// gridmedoids/engine.hpp makes them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gridmedoids {

// Values are best taken in blocks of this many: a few rounds of the
// generator, small enough for the first-level cache.
inline constexpr std::size_t kValueBlock = 512;

class RandValues {
public:
    // glibc's generator from its 31 words as seeding leaves them, before
    // the 310 values that it discards.
    static RandValues glibc_after_seeding(const std::array<std::uint32_t, 31>& seeded) {
        RandValues values;
        values.words_ = seeded;
        for (int round = 0; round < 10; ++round) {
            values.next_round();
        }
        values.next_ = kRound;
        return values;
    }

    // Every value a call of `library_rand`, which must not be null.
    static RandValues calling(int (*library_rand)()) {
        RandValues values;
        values.library_rand_ = library_rand;
        return values;
    }

    // The library function called for each value; null when the values are
    // reproduced here.
    [[nodiscard]] int (*library_rand() const)() { return library_rand_; }

    // The next value; never negative.
    std::int32_t next() {
        if (library_rand_ != nullptr) {
            return library_rand_();
        }
        if (next_ == kRound) {
            next_round();
        }
        return ready_[next_++];
    }

    // The next values into `out`: the same as `next` for each, several
    // times faster in a loop.
    void fill(std::span<std::int32_t> out) {
        if (library_rand_ != nullptr) {
            for (std::int32_t& value : out) {
                value = library_rand_();
            }
            return;
        }
        auto at = out.begin();
        while (at != out.end()) {
            if (next_ == kRound) {
                next_round();
            }
            const auto run = std::min(static_cast<std::ptrdiff_t>(kRound - next_), out.end() - at);
            at = std::copy_n(ready_.begin() + next_, run, at);
            next_ += static_cast<std::uint32_t>(run);
        }
    }

private:
    static constexpr std::uint32_t kRound = 31;

    RandValues() = default;

    // The next 31 values. Once seeded, glibc steps through its words in the
    // order 3, 4, ..., 30, 0, 1, 2, each becoming itself plus the word made
    // three steps before; the value is the new word without its lowest bit.
    // A whole round at a time needs no index to wrap, and the last three
    // words made stay in registers.
    void next_round() {
        std::uint32_t three_back = words_[0];
        std::uint32_t two_back = words_[1];
        std::uint32_t one_back = words_[2];
        const auto step = [&](std::size_t slot, std::size_t value) {
            const std::uint32_t word = words_[slot] + three_back;
            words_[slot] = word;
            ready_[value] = static_cast<std::int32_t>(word >> 1U);
            three_back = two_back;
            two_back = one_back;
            one_back = word;
        };
        for (std::size_t slot = 3; slot < kRound; ++slot) {
            step(slot, slot - 3);
        }
        for (std::size_t slot = 0; slot < 3; ++slot) {
            step(slot, slot + 28);
        }
        next_ = 0;
    }

    // Either library_rand_ gives every value, or words_ hold glibc's state
    // and ready_[next_], ..., ready_[30] are the next values it gave.
    int (*library_rand_)() = nullptr;
    std::array<std::uint32_t, kRound> words_{};
    std::array<std::int32_t, kRound> ready_{};
    std::uint32_t next_ = kRound;
};

}  // namespace gridmedoids
