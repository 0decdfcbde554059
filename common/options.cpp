// SPDX-License-Identifier: MIT
#include "options.hpp"

#include <getopt.h>  // getopt_long: GNU's option syntax, as every GNU program has it

#include <algorithm>
#include <optional>

#include "messages.hpp"
#include "quoting.hpp"
#include "version.hpp"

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
        return "option " + argument_in_quotes(argument) +
               " is ambiguous; possibilities:" + possibilities;
    }
    return "unrecognized option " + argument_in_quotes(argument);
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
    std::optional<UsageError> mistake;  // the first
    const auto mistaken = [&](std::string message) {
        if (!mistake) {
            mistake = UsageError{std::move(message)};
        }
    };
    optind = 0;  // glibc starts afresh, whatever an earlier parse left
    opterr = 0;  // the messages are composed here, to go to the caller's stream
    for (;;) {
        const int got =
            getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
        if (got == -1) {
            break;
        }
        const std::string previous = argv[static_cast<std::size_t>(optind - 1)];
        // An empty value given apart from its option ("-n ''") leaves the
        // option one argument further back.
        const bool apart = optarg != nullptr &&
                           optarg == argv[static_cast<std::size_t>(optind - 1)] && optind >= 2;
        const std::string option_text =
            apart ? std::string(argv[static_cast<std::size_t>(optind - 2)]) : previous;
        const bool long_form = option_text.rfind("--", 0) == 0;
        const auto missing = [&](int short_name, const KnownOption& option) {
            mistaken(long_form
                         ? "option '--" + std::string(option.name) + "' requires an argument"
                         : "option requires an argument -- " +
                               argument_in_quotes(std::string(1, static_cast<char>(short_name))));
        };
        if (got == ':') {
            missing(optopt, known[known_option_of(known, optopt)]);
            continue;
        }
        if (got == '?') {
            if (optopt == 0) {
                mistaken(unknown_long(known, previous));
                continue;
            }
            const std::size_t which = known_option_of(known, optopt);
            if (which == known.size()) {
                mistaken("invalid option -- " +
                         argument_in_quotes(std::string(1, static_cast<char>(optopt))));
                continue;
            }
            mistaken("option '--" + std::string(known[which].name) + "' doesn't allow an argument");
            continue;
        }
        const std::size_t which = known_option_of(known, got);
        // An empty value names nothing: it is as good as none.
        if (optarg != nullptr && *optarg == '\0' &&
            known[which].value == KnownOption::Value::required) {
            missing(got, known[which]);
            continue;
        }
        parsed.options.push_back({which, optarg != nullptr ? optarg : "", optarg != nullptr});
    }
    for (int i = optind; i < argc; ++i) {
        parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    if (has_option(known, parsed, "help") || has_option(known, parsed, "version")) {
        std::erase_if(parsed.options, [&](const GivenOption& option) {
            return known[option.known].name != "help" && known[option.known].name != "version";
        });
        parsed.operands.clear();
        return parsed;
    }
    if (mistake) {
        throw *mistake;
    }
    return parsed;
}

bool has_option(std::span<const KnownOption> known, const ParsedArguments& parsed,
                std::string_view name) {
    return std::any_of(parsed.options.begin(), parsed.options.end(),
                       [&](const GivenOption& option) { return known[option.known].name == name; });
}
std::optional<int> answer_help_or_version(bool help, bool version, std::string_view program,
                                          std::string_view usage, std::ostream& out,
                                          std::ostream& err) {
    if (!help && !version) {
        return std::nullopt;
    }
    if (help) {
        out << usage;
    } else {
        out << version_text(program);
    }
    return out.flush() ? 0 : fail(err, program, kCouldNotWriteOutput);
}

}  // namespace gridmedoids::common
