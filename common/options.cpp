// SPDX-License-Identifier: MIT
#include "options.hpp"

#include <getopt.h>  // getopt_long: GNU's option syntax, as every GNU program has it

#include <algorithm>
#include <ostream>

namespace gridmedoids::common {
namespace {

// Long options without a short form are told apart by values past any
// character.
constexpr int kFirstLongOnly = 256;

int value_of(const KnownOption& option, std::size_t index) {
    return option.short_name != 0 ? static_cast<unsigned char>(option.short_name)
                                  : kFirstLongOnly + static_cast<int>(index);
}

// The option that getopt_long names by `value`; known.size() for none.
std::size_t known_option_of(std::span<const KnownOption> known, int value) {
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (value_of(known[i], i) == value) {
            return i;
        }
    }
    return known.size();
}

// getopt_long says only that a long option was not taken: whether it
// matched several names or none is told here as glibc tells it.
std::string unknown_long(std::span<const KnownOption> known, const std::string& argument) {
    const std::string_view typed = std::string_view(argument).substr(2);
    const std::string_view name = typed.substr(0, typed.find('='));
    std::string possibilities;
    int matches = 0;
    for (const KnownOption& option : known) {
        if (option.name.substr(0, name.size()) == name) {
            possibilities += " '--" + std::string(option.name) + "'";
            ++matches;
        }
    }
    if (matches > 1) {
        return "option '" + argument + "' is ambiguous; possibilities:" + possibilities;
    }
    return "unrecognized option '" + argument + "'";
}

}  // namespace

ParsedArguments parse_options(std::span<const KnownOption> known,
                              const std::vector<std::string>& arguments) {
    // ':' first: a missing value is told apart from an unknown option.
    std::string short_options = ":";
    std::vector<option> long_options;
    for (std::size_t i = 0; i < known.size(); ++i) {
        const KnownOption& each = known[i];
        const int has_arg = each.value == KnownOption::Value::none       ? no_argument
                            : each.value == KnownOption::Value::required ? required_argument
                                                                         : optional_argument;
        long_options.push_back({each.name.data(), has_arg, nullptr, value_of(each, i)});
        if (each.short_name != 0) {
            short_options += each.short_name;
            short_options += each.value == KnownOption::Value::none       ? ""
                             : each.value == KnownOption::Value::required ? ":"
                                                                          : "::";
        }
    }
    long_options.push_back({nullptr, 0, nullptr, 0});

    // getopt_long reorders the argument vector, so it gets copies.
    std::vector<std::string> copies{"program"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& copy : copies) {
        argv.push_back(copy.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    ParsedArguments parsed;
    optind = 0;  // glibc starts afresh, whatever an earlier parse left
    opterr = 0;  // the messages are composed here, to go to the caller's stream
    for (;;) {
        const int got =
            getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
        if (got == -1) {
            break;
        }
        const std::string previous = argv[static_cast<std::size_t>(optind - 1)];
        const bool long_form = previous.rfind("--", 0) == 0;
        if (got == ':') {
            const std::size_t which = known_option_of(known, optopt);
            throw UsageError{long_form ? "option '--" + std::string(known[which].name) +
                                             "' requires an argument"
                                       : "option requires an argument -- '" +
                                             std::string(1, static_cast<char>(optopt)) + "'"};
        }
        if (got == '?') {
            if (optopt == 0) {
                throw UsageError{unknown_long(known, previous)};
            }
            const std::size_t which = known_option_of(known, optopt);
            if (which == known.size()) {
                throw UsageError{"invalid option -- '" + std::string(1, static_cast<char>(optopt)) +
                                 "'"};
            }
            throw UsageError{"option '--" + std::string(known[which].name) +
                             "' doesn't allow an argument"};
        }
        parsed.options.push_back({known_option_of(known, got), optarg != nullptr ? optarg : ""});
    }
    for (int i = optind; i < argc; ++i) {
        parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return parsed;
}

int report_usage_error(std::ostream& err, std::string_view program, std::string_view message) {
    err << program << ": " << message << '\n'
        << "Try '" << program << " --help' for more information.\n"
        << std::flush;
    return 2;
}

}  // namespace gridmedoids::common
