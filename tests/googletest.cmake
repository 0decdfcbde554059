# SPDX-License-Identifier: MIT
# GoogleTest as installed, or built here from Debian's sources (the package
# googletest) where none is installed for the target, as in a cross build.
set(GRIDMEDOIDS_GTEST_SOURCE "" CACHE PATH "GoogleTest's sources, built with the tests")
if(GRIDMEDOIDS_GTEST_SOURCE)
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    add_subdirectory(${GRIDMEDOIDS_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
    # Its code, not ours: built with its own warnings, none of them errors.
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    target_compile_options(gtest PRIVATE -w)
    target_compile_options(gtest_main PRIVATE -w)
else()
    find_package(GTest REQUIRED)
endif()
