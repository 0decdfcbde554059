// SPDX-License-Identifier: MIT
#include <unistd.h>  // isatty, STDIN_FILENO: the descriptors, which C++ itself does not name

#include <ctime>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "command.hpp"
#include "posix_streams.hpp"
#include "status_line.hpp"

int main(int argc, char** argv) {
    using namespace gridmedoids;
    common::DescriptorWriter output(STDOUT_FILENO);
    common::DescriptorWriter errors(STDERR_FILENO);
    std::ostream out(&output);
    std::ostream err(&errors);

    run::Surroundings surroundings;
    surroundings.in_descriptor = STDIN_FILENO;
    surroundings.out_descriptor = STDOUT_FILENO;
    surroundings.standard_input = [](std::span<char> room) {
        return common::read_some(STDIN_FILENO, room);
    };
    surroundings.clock_seed = static_cast<unsigned>(std::time(nullptr));
    surroundings.out_is_terminal = isatty(STDOUT_FILENO) == 1;
    surroundings.err_is_terminal = isatty(STDERR_FILENO) == 1;
    surroundings.err_width = [] { return common::terminal_width(STDERR_FILENO); };
    surroundings.err_descriptor = STDERR_FILENO;
    std::vector<std::string> arguments;
    try {
        arguments.assign(argv + 1, argv + argc);
    } catch (const std::bad_alloc&) {
        err << "gridmedoids-run: not enough memory\n" << std::flush;
        return 1;
    }
    return run::run_command(arguments, out, err, surroundings);
}
