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
#include "status_line.hpp"

// Collects what the run needs to know of the process, its descriptors, terminals and environment,
// and returns the status that map::run_map gives. The writers are declared before the streams that
// use them, and both before the try, so the handler can still write to `err`. NO_COLOR counts only
// when it is not empty.
int main(int argc, char** argv) {
    using namespace gridmedoids;
    common::DescriptorWriter output(STDOUT_FILENO);
    common::DescriptorWriter errors(STDERR_FILENO);
    std::ostream out(&output);
    std::ostream err(&errors);

    try {
        map::Surroundings surroundings;
        surroundings.in_descriptor = STDIN_FILENO;
        surroundings.out_descriptor = STDOUT_FILENO;
        surroundings.standard_input = common::reader_of(STDIN_FILENO);
        surroundings.out_is_terminal = isatty(STDOUT_FILENO) == 1;
        const char* no_colour = std::getenv("NO_COLOR");
        surroundings.no_colour = no_colour != nullptr && *no_colour != '\0';
        const char* term = std::getenv("TERM");
        surroundings.dumb_terminal = term != nullptr && std::strcmp(term, "dumb") == 0;
        surroundings.err_is_terminal = isatty(STDERR_FILENO) == 1;
        surroundings.err_width = [] { return common::terminal_width(STDERR_FILENO); };
        surroundings.err_descriptor = STDERR_FILENO;
        // The program's own name is left out of the arguments. Copying them can itself run out of
        // memory, outside run_map's handler, which is why there is a second one here.
        return map::run_map(std::vector<std::string>(argv + 1, argv + argc), out, err,
                            surroundings);
    } catch (const std::bad_alloc&) {
        return common::fail_for_memory(err, common::kMapName);
    }
}
