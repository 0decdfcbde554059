// SPDX-License-Identifier: MIT
#include <unistd.h>  // isatty, STDIN_FILENO: the descriptors, which C++ itself does not name

#include <ctime>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "command.hpp"
#include "messages.hpp"
#include "named_input.hpp"
#include "posix_streams.hpp"
#include "status_line.hpp"

int main(int argc, char** argv) {
    using namespace gridmedoids;
    common::DescriptorWriter output(STDOUT_FILENO);
    common::DescriptorWriter errors(STDERR_FILENO);
    std::ostream out(&output);
    std::ostream err(&errors);

    try {
        run::Surroundings surroundings;
        surroundings.standard_input = common::reader_of(STDIN_FILENO);
        surroundings.in_descriptor = STDIN_FILENO;
        surroundings.out_descriptor = STDOUT_FILENO;
        surroundings.clock_seed = static_cast<unsigned>(std::time(nullptr));
        surroundings.out_is_terminal = isatty(STDOUT_FILENO) == 1;
        surroundings.err_is_terminal = isatty(STDERR_FILENO) == 1;
        surroundings.err_width = [] { return common::terminal_width(STDERR_FILENO); };
        surroundings.err_descriptor = STDERR_FILENO;
        return run::run_command(std::vector<std::string>(argv + 1, argv + argc), out, err,
                                surroundings);
    } catch (const std::bad_alloc&) {
        return common::fail_for_memory(err, common::kRunName);
    }
}
