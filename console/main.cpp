#include <ctime>
#include <iostream>

#include "dialogue.hpp"

int main() {
    return gridmedoids::console::run_dialogue(std::cin, std::cout, std::cerr,
                                              static_cast<unsigned>(std::time(nullptr)));
}
