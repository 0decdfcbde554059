# SPDX-License-Identifier: MIT
# Debian i386: g++-i686-linux-gnu, the programs run by this machine itself.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(gridmedoids_triplet i686-linux-gnu)
# A 64-bit x86 kernel runs i386 programs: the target's loader starts them
# with the target's libraries. qemu-i386 would reserve the whole 4 GB
# address space at its start, more than the tests' address-space limits.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${gridmedoids_triplet}/lib/ld-linux.so.2
    --library-path /usr/${gridmedoids_triplet}/lib CACHE STRING "What runs the target's programs here")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
