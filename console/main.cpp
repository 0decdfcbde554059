// SPDX-License-Identifier: MIT
#include <sys/ioctl.h>  // TIOCGWINSZ: a terminal's width, which C++ itself cannot ask
#include <unistd.h>     // isatty: whether a stream is a terminal

#include <ctime>
#include <istream>
#include <new>
#include <ostream>

#include "dialogue.hpp"
#include "messages.hpp"
#include "posix_streams.hpp"

namespace {

std::size_t error_terminal_width() {
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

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
        options.err_width = error_terminal_width;
        options.err_descriptor = STDERR_FILENO;
        return console::run_dialogue(in, out, err, static_cast<unsigned>(std::time(nullptr)),
                                     options);
    } catch (const std::bad_alloc&) {
        return common::fail_for_memory(err, common::kDialogueName);
    }
}
