// SPDX-License-Identifier: MIT
// The random draws: `rand` itself, and glibc's generator reproduced.
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "gridmedoids/engine.hpp"

namespace gridmedoids {
namespace {

// glibc seeds its generator's 31 words with a multiplicative congruential
// sequence, then discards the first 310 values: ten rounds.
RandValues glibc_values(unsigned seed) {
    std::array<std::uint32_t, 31> words{};
    auto word = static_cast<std::int32_t>(seed == 0 ? 1U : seed);
    words[0] = static_cast<std::uint32_t>(word);
    for (std::size_t i = 1; i < words.size(); ++i) {
        // 16807 * word modulo 2^31 - 1, without overflowing 31 bits (Schrage).
        const std::int64_t high = word / 127773;
        const std::int64_t low = word % 127773;
        std::int64_t next = 16807 * low - 2836 * high;
        if (next < 0) {
            next += 2147483647;
        }
        word = static_cast<std::int32_t>(next);
        words[i] = static_cast<std::uint32_t>(word);
    }
    return RandValues::glibc_after_seeding(words);
}

// Enough values to tell another generator from glibc's.
constexpr int kCheckedValues = 400;

}  // namespace

std::int32_t random_below(std::int32_t n) {
    if (n < 1) {
        throw std::invalid_argument("random_below: the bound must be at least 1");
    }
    return std::rand() % n;
}

RandValues rand_after_srand(unsigned seed, void (*seed_rand)(unsigned), int (*next_rand)()) {
    const RandValues reproduced = glibc_values(seed);
    RandValues check = reproduced;
    seed_rand(seed);
    bool same = true;
    for (int i = 0; i < kCheckedValues && same; ++i) {
        same = check.next() == next_rand();
    }
    // Either way the library's generator is left as seeding left it: the
    // check's values were only a look ahead.
    seed_rand(seed);
    if (same) {
        return reproduced;
    }
    return RandValues::calling(next_rand);
}

RandValues rand_after_srand(unsigned seed) {
    return rand_after_srand(
        seed, [](unsigned s) { std::srand(s); }, [] { return std::rand(); });
}

RandValues rand_itself() {
    return RandValues::calling([] { return std::rand(); });
}

}  // namespace gridmedoids
