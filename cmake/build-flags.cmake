# SPDX-License-Identifier: MIT
# Compiler and linker flags of the project's own targets, chosen by named
# options (beside the few that exact results need always) so that a user's
# CMAKE_CXX_FLAGS are never overwritten.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Debian's hardening, as `dpkg-buildflags` gives it with hardening=+all.
if(GRIDMEDOIDS_HARDENING)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "have${flag}" have_flag)
        check_cxx_compiler_flag(${flag} ${have_flag})
        if(${have_flag})
            add_compile_options(${flag})
        endif()
    endforeach()
    # Fortification needs the optimiser, and hides faults from the sanitizers.
    if(NOT GRIDMEDOIDS_SANITIZE)
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                            $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    endif()
    check_linker_flag(CXX "LINKER:-z,relro,-z,now" have_relro_now)
    if(have_relro_now)
        add_link_options("LINKER:-z,relro,-z,now")
    endif()
endif()

# The same doubles on every target, as the exactness of the engine and the
# viewer's figures assumes. A fused multiply-add rounds once where the source
# rounds twice, and GCC fuses on arm64 and s390x unless told not to.
add_compile_options(-ffp-contract=off)
# 32-bit x86 would keep doubles in 80-bit x87 registers, rounded only where
# the compiler spills them; SSE2 rounds every operation to double.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    add_compile_options(-msse2 -mfpmath=sse)
endif()

# No build path in a binary: two builds in different folders give the same
# bytes.
check_cxx_compiler_flag("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." have_file_prefix_map)
if(have_file_prefix_map)
    add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
endif()

if(GRIDMEDOIDS_WARNINGS)
    add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
endif()

# The developers' builds (the tests' and the sanitizers') check the
# invariants that the shortcuts outside the engine rest on, as they run:
# common/checked.hpp.
if(GRIDMEDOIDS_DEVELOPER_MODE OR GRIDMEDOIDS_SANITIZE)
    add_compile_definitions(GRIDMEDOIDS_CHECKED=1)
endif()

if(GRIDMEDOIDS_SANITIZE)
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_options(${sanitizers} -fno-omit-frame-pointer $<$<CONFIG:Debug>:-O1>)
    add_link_options(${sanitizers})
endif()

if(GRIDMEDOIDS_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "the fuzz targets need clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
