# SPDX-License-Identifier: MIT
# Debian s390x: g++-s390x-linux-gnu and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(gridmedoids_triplet s390x-linux-gnu)
set(gridmedoids_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
