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
#include <cstring>
#include <span>

// The vector kernel needs the compiler's vectors and their shuffle: asked of
// the compiler itself, since GCC before 12 has the vectors without it.
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define GRIDMEDOIDS_HAS_SHUFFLEVECTOR 1
#endif
#endif
#ifndef GRIDMEDOIDS_HAS_SHUFFLEVECTOR
#define GRIDMEDOIDS_HAS_SHUFFLEVECTOR 0
#endif

namespace gridmedoids {

// Values are best taken in blocks of this many: small enough for the
// first-level cache.
inline constexpr std::size_t kValueBlock = 512;

class RandValues {
public:
    // How reproduced values are made: four at a time in vector registers,
    // or one at a time. Both give the same values; the plain way is there
    // for compilers without vector types and to check the other.
    enum class Kernel { vector, plain };

    // glibc's generator from its 31 words as seeding leaves them, before
    // the 310 values that it discards.
    static RandValues glibc_after_seeding(const std::array<std::uint32_t, 31>& seeded) {
        // The word sequence: the seeded words, three of them again, then
        // each word the sum of the words 3 and 31 places back. Its word 344
        // gives the first value.
        constexpr std::size_t kFirstValue = 344;
        std::array<std::uint32_t, kFirstValue> sequence{};
        std::copy(seeded.begin(), seeded.end(), sequence.begin());
        for (std::size_t i = seeded.size(); i < kFirstValue; ++i) {
            sequence[i] = i < 34 ? sequence[i - 31] : sequence[i - 31] + sequence[i - 3];
        }
        RandValues values;
        std::copy(sequence.end() - kHistory, sequence.end(), values.words_.end() - kHistory);
        values.next_ = kWords;
        return values;
    }

    // Every value a call of `library_rand`, which must not be null.
    static RandValues calling(int (*library_rand)()) {
        RandValues values;
        values.library_rand_ = library_rand;
        return values;
    }

    // The same values from here on, made the given way.
    [[nodiscard]] RandValues made_by(Kernel kernel) const {
        RandValues values = *this;
        values.kernel_ = kernel;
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
        if (next_ == kWords) {
            next_batch();
        }
        return static_cast<std::int32_t>(words_[next_++] >> 1U);
    }

    // The next values into `out`: the same as `next` for each, many times
    // faster in a loop.
    void fill(std::span<std::int32_t> out) {
        if (library_rand_ != nullptr) {
            for (std::int32_t& value : out) {
                value = library_rand_();
            }
            return;
        }
        auto at = out.begin();
        while (at != out.end()) {
            if (next_ == kWords) {
                next_batch();
            }
            const auto run = std::min(static_cast<std::ptrdiff_t>(kWords - next_), out.end() - at);
            at = std::transform(
                words_.begin() + static_cast<std::ptrdiff_t>(next_),
                words_.begin() + static_cast<std::ptrdiff_t>(next_) + run, at,
                [](std::uint32_t word) { return static_cast<std::int32_t>(word >> 1U); });
            next_ += static_cast<std::size_t>(run);
        }
    }

private:
#if GRIDMEDOIDS_HAS_SHUFFLEVECTOR
    static constexpr Kernel kDefaultKernel = Kernel::vector;
#else
    static constexpr Kernel kDefaultKernel = Kernel::plain;
#endif
    // The words kept from one batch for the next: the recurrence below
    // reaches 34 back, and the vector kernel reads whole groups of four.
    static constexpr std::size_t kHistory = 36;
    static constexpr std::size_t kBatch = kValueBlock;
    static constexpr std::size_t kWords = kHistory + kBatch;

    RandValues() = default;

    // The next batch of words after the last kHistory.
    void next_batch() {
        std::copy(words_.end() - kHistory, words_.end(), words_.begin());
#if GRIDMEDOIDS_HAS_SHUFFLEVECTOR
        if (kernel_ == Kernel::vector) {
            vector_batch();
            next_ = kHistory;
            return;
        }
#endif
        for (std::size_t i = kHistory; i < kWords; ++i) {
            words_[i] = words_[i - 3] + words_[i - 31];
        }
        next_ = kHistory;
    }

#if GRIDMEDOIDS_HAS_SHUFFLEVECTOR
    // Unrolled once, w[i] = w[i-3] + w[i-31] becomes
    // w[i] = w[i-6] + w[i-31] + w[i-34]: no term lies within four places, so
    // four consecutive words come at once from earlier ones. The nearest
    // term straddles the two groups made last, kept in registers: loading it
    // from memory would wait on both stores. The far terms were stored long
    // enough before to load as they are.
    void vector_batch() {
        using Four = std::uint32_t __attribute__((vector_size(16)));
        // Filled in place, not returned: where a vector is returned is an
        // ABI choice that 32-bit x86 without SSE warns about.
        const auto load = [&](Four& four, std::size_t at) {
            std::memcpy(&four, &words_[at], sizeof four);
        };
        Four before_last;
        Four last;
        load(before_last, kHistory - 8);
        load(last, kHistory - 4);
        for (std::size_t i = kHistory; i < kWords; i += 4) {
            const Four six_back = __builtin_shufflevector(before_last, last, 2, 3, 4, 5);
            Four far;
            Four farther;
            load(far, i - 31);
            load(farther, i - 34);
            const Four made = six_back + far + farther;
            std::memcpy(&words_[i], &made, sizeof made);
            before_last = last;
            last = made;
        }
    }
#endif

    // Either library_rand_ gives every value, or words_ end with the latest
    // words of glibc's sequence, at least kHistory of them, and
    // words_[next_], ..., words_[kWords - 1] give its next values.
    int (*library_rand_)() = nullptr;
    Kernel kernel_ = kDefaultKernel;
    std::array<std::uint32_t, kWords> words_{};
    std::size_t next_ = kWords;
};

}  // namespace gridmedoids
