#include <unistd.h>  // isatty: whether a stream is a terminal, which C++ itself cannot tell

#include <ctime>
#include <iostream>

#include "dialogue.hpp"

int main() {
    gridmedoids::console::RunOptions options;
    options.out_is_terminal = isatty(STDOUT_FILENO) == 1;
    options.err_is_terminal = isatty(STDERR_FILENO) == 1;
    return gridmedoids::console::run_dialogue(std::cin, std::cout, std::cerr,
                                              static_cast<unsigned>(std::time(nullptr)), options);
}
