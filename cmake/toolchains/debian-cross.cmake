# SPDX-License-Identifier: MIT
# A build for another Debian architecture with Debian's cross compiler
# (g++-<triplet>) and qemu-user-static, which runs the built programs and
# tests. Included by the file of each architecture, which sets
# gridmedoids_triplet, CMAKE_SYSTEM_PROCESSOR and either gridmedoids_qemu or
# an emulator of its own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${gridmedoids_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${gridmedoids_triplet}-g++)
# The target's libraries, then the packages that are the same for every
# architecture (header-only ones such as nlohmann-json, in /usr/share).
set(CMAKE_FIND_ROOT_PATH /usr/${gridmedoids_triplet} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -L: the target's C and C++ libraries, which Debian installs there.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${gridmedoids_qemu} -L /usr/${gridmedoids_triplet}
        CACHE STRING "What runs the target's programs here")
endif()
