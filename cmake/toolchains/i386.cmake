# SPDX-License-Identifier: MIT
# Debian i386: g++-i686-linux-gnu and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(gridmedoids_triplet i686-linux-gnu)
set(gridmedoids_qemu qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
