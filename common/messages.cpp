// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>

namespace gridmedoids::common {

int fail(std::ostream& err, std::string_view program, std::string_view message) {
    err << program << ": " << message << '\n' << std::flush;
    return 1;
}

int usage_error(std::ostream& err, std::string_view program, std::string_view message) {
    err << program << ": " << message << '\n'
        << "Try '" << program << " --help' for more information.\n"
        << std::flush;
    return 2;
}

char* put_count(char* at, std::int64_t count, std::string_view noun) {
    // The longest count, the least std::int64_t, is a sign and 19 digits, so 20 characters are
    // enough and the conversion's error needs no check.
    at = std::to_chars(at, at + 20, count).ptr;
    *at++ = ' ';
    at = std::copy(noun.begin(), noun.end(), at);
    // Zero takes the plural: "0 points".
    if (count != 1 && count != -1) {
        *at++ = 's';
    }
    return at;
}

std::string count_of(std::int64_t count, std::string_view noun) {
    std::array<char, 64> text{};
    // Two pointers make the string from a range, and the braces evaluate them in order; the text
    // is written before the string copies it. A noun of up to 42 characters fits beside any count.
    return {text.data(), put_count(text.data(), count, noun)};
}

int fail_for_memory(std::ostream& err, std::string_view program,
                    const std::optional<RunCounts>& counts) {
    // On the stack, as the heap may be exhausted. The longest text, with two counts of 20
    // characters, is 82 characters, so a longer wording must be measured against the 96.
    std::array<char, 96> text{};
    char* at = text.data();
    // Moves `at` past what it wrote, so the parts must be put in reading order.
    const auto put = [&](std::string_view part) { at = std::copy(part.begin(), part.end(), at); };
    put("not enough memory");
    if (counts) {
        put(" for ");
        at = put_count(at, counts->points, "point");
        put(" in ");
        at = put_count(at, counts->clusters, "cluster");
    }
    return fail(err, program,
                std::string_view(text.data(), static_cast<std::size_t>(at - text.data())));
}

std::string could_not_open(std::string_view name, std::string_view reason) {
    return "could not open " + std::string(name) + ": " + std::string(reason);
}

std::string could_not_read(std::string_view name, std::string_view reason) {
    return "could not read " + std::string(name) + ": " + std::string(reason);
}

std::string could_not_write(std::string_view name, std::string_view reason) {
    return "could not write " + std::string(name) + ": " + std::string(reason);
}

}  // namespace gridmedoids::common
