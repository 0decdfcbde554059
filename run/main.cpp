// SPDX-License-Identifier: MIT
#include <unistd.h>  // STDIN_FILENO: the descriptors, which C++ itself does not name

#include <ctime>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "command.hpp"
#include "messages.hpp"
#include "named_input.hpp"
#include "posix_streams.hpp"

// Joins the process's descriptors, arguments and clock to run_command and returns its result as
// the exit status.
int main(int argc, char** argv) {
    using namespace gridmedoids;
    common::DescriptorWriter output(STDOUT_FILENO);
    common::DescriptorWriter errors(STDERR_FILENO);
    std::ostream out(&output);
    std::ostream err(&errors);

    // The writers and streams stand outside the try, so that `err` still exists when the handler
    // reports that memory ran out.
    try {
        run::Surroundings surroundings;
        surroundings.standard_input = common::reader_of(STDIN_FILENO);
        surroundings.clock_seed = static_cast<unsigned>(std::time(nullptr));
        // argv[0], the program's name, is left out.
        return run::run_command(std::vector<std::string>(argv + 1, argv + argc), out, err,
                                surroundings);
    } catch (const std::bad_alloc&) {
        return common::fail_for_memory(err, common::kRunName);
    }
}
