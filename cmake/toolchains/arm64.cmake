# SPDX-License-Identifier: MIT
# Debian arm64: g++-aarch64-linux-gnu and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(gridmedoids_triplet aarch64-linux-gnu)
set(gridmedoids_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
