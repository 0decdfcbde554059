// SPDX-License-Identifier: MIT
#include <unistd.h>  // isatty: whether a stream is a terminal

#include <ctime>
#include <istream>
#include <new>
#include <ostream>

#include "dialogue.hpp"
#include "messages.hpp"
#include "posix_streams.hpp"
#include "status_line.hpp"

int main() {
    using namespace gridmedoids;
    common::DescriptorReader input(STDIN_FILENO);
    common::DescriptorWriter output(STDOUT_FILENO);
    common::DescriptorWriter errors(STDERR_FILENO);
    std::istream in(&input);
    std::ostream out(&output);
    std::ostream err(&errors);
    in.tie(&out);  // each prompt is on the screen before its reply is read

    try {
        console::RunOptions options;
        options.out_is_terminal = isatty(STDOUT_FILENO) == 1;
        options.err_is_terminal = isatty(STDERR_FILENO) == 1;
        options.err_width = [] { return common::terminal_width(STDERR_FILENO); };
        options.err_descriptor = STDERR_FILENO;
        return console::run_dialogue(in, out, err, static_cast<unsigned>(std::time(nullptr)),
                                     options);
    } catch (const std::bad_alloc&) {
        return common::fail_for_memory(err, common::kDialogueName);
    }
}
