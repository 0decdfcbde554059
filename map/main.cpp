// SPDX-License-Identifier: MIT
#include <unistd.h>  // isatty, STDIN_FILENO: the descriptors, which C++ itself does not name

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "command.hpp"
#include "messages.hpp"
#include "named_input.hpp"
#include "posix_streams.hpp"

int main(int argc, char** argv) {
    using namespace gridmedoids;
    common::DescriptorWriter output(STDOUT_FILENO);
    common::DescriptorWriter errors(STDERR_FILENO);
    std::ostream out(&output);
    std::ostream err(&errors);

    try {
        map::Surroundings surroundings;
        surroundings.standard_input = common::reader_of(STDIN_FILENO);
        surroundings.out_is_terminal = isatty(STDOUT_FILENO) == 1;
        const char* no_colour = std::getenv("NO_COLOR");
        surroundings.no_colour = no_colour != nullptr && *no_colour != '\0';
        const char* term = std::getenv("TERM");
        surroundings.dumb_terminal = term != nullptr && std::strcmp(term, "dumb") == 0;
        return map::run_map(std::vector<std::string>(argv + 1, argv + argc), out, err,
                            surroundings);
    } catch (const std::bad_alloc&) {
        return common::fail_for_memory(err, common::kMapName);
    }
}
