# SPDX-License-Identifier: MIT
# What `cmake --install` and the Debian package put where.
include(GNUInstallDirs)

# One date for everything a build stamps, so that two builds of one commit
# give the same bytes: SOURCE_DATE_EPOCH when set, else the last commit's
# date, else the changelog's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(gridmedoids_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_package(Git QUIET)
    set(git_status 1)
    if(GIT_FOUND)
        execute_process(
            COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE gridmedoids_epoch
            OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE git_status
            ERROR_QUIET)
    endif()
    if(NOT git_status EQUAL 0 OR gridmedoids_epoch STREQUAL "")
        file(TIMESTAMP ${PROJECT_SOURCE_DIR}/docs/changelog gridmedoids_epoch "%s" UTC)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${gridmedoids_epoch}")
endif()
string(TIMESTAMP GRIDMEDOIDS_DATE "%Y-%m-%d" UTC)

# The changelog is the package's history; its newest entry must be this
# version, which is set nowhere but in project().
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^gridmedoids \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "docs/changelog has no entry for version ${PROJECT_VERSION} at its top")
endif()

set(gridmedoids_programs gridmedoids gridmedoids-map gridmedoids-run)
install(TARGETS ${gridmedoids_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped as dh_strip strips: no compiler stamps (.comment) and no .note.
find_program(STRIP_PROGRAM NAMES ${CMAKE_STRIP} strip)
foreach(program IN LISTS gridmedoids_programs)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(
                COMMAND \"${STRIP_PROGRAM}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endforeach()

# Manual pages and the changelog, compressed as Debian keeps them; gzip -n
# keeps no name or time in the archive.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(gridmedoids_manual_pages gridmedoids.1 gridmedoids-map.1 gridmedoids-run.1)
set(compressed_docs)
foreach(page IN LISTS gridmedoids_manual_pages)
    configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.in ${PROJECT_BINARY_DIR}/docs/${page} @ONLY)
    list(APPEND compressed_docs ${PROJECT_BINARY_DIR}/docs/${page})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/docs/changelog ${PROJECT_BINARY_DIR}/docs/changelog COPYONLY)
list(APPEND compressed_docs ${PROJECT_BINARY_DIR}/docs/changelog)
set(compressed_outputs)
foreach(file IN LISTS compressed_docs)
    add_custom_command(
        OUTPUT ${file}.gz
        COMMAND ${GZIP_PROGRAM} -9 -n -c ${file} > ${file}.gz
        DEPENDS ${file})
    list(APPEND compressed_outputs ${file}.gz)
endforeach()
add_custom_target(compressed-docs ALL DEPENDS ${compressed_outputs})
foreach(page IN LISTS gridmedoids_manual_pages)
    install(FILES ${PROJECT_BINARY_DIR}/docs/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
              ${PROJECT_BINARY_DIR}/docs/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What the README links to, where its links lead.
install(FILES ${PROJECT_SOURCE_DIR}/docs/performance.md ${PROJECT_SOURCE_DIR}/docs/example.svg
              ${PROJECT_SOURCE_DIR}/docs/passes-page.png ${PROJECT_SOURCE_DIR}/docs/blobs.svg
              ${PROJECT_SOURCE_DIR}/docs/blobs.txt ${PROJECT_SOURCE_DIR}/docs/sweep-example.svg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/engine/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/engine)

# Each override says beside it why the tag does not apply. They are the
# package's alone: a plain `cmake --install` leaves them out.
install(FILES ${PROJECT_SOURCE_DIR}/docs/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME gridmedoids
        COMPONENT debian-package EXCLUDE_FROM_ALL)

# `cpack -G DEB` in a build directory: gridmedoids_<version>_<arch>.deb, with
# every time in the archive set to the date above.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack-options.cmake.in
               ${PROJECT_BINARY_DIR}/cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-options.cmake)
set(CPACK_PACKAGE_NAME gridmedoids)
set(CPACK_PACKAGE_VENDOR "The gridmedoids developers")
set(CPACK_PACKAGE_CONTACT "The gridmedoids developers <developers@gridmedoids.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random points on a small grid, grouped around medoids")
set(CPACK_PACKAGE_DESCRIPTION
    "An interactive console program that draws random points on a grid of 20 by 5
positions and groups them into clusters around medoids: every cluster's
centre is the member whose distances to all members add up to the least.
It asks for the number of points and of clusters, prints every point with
its cluster number and waits for one character. gridmedoids-map turns such
a report into a summary (medoids, distances, silhouette widths), a map of
the grid and an SVG picture. gridmedoids-run does the same clustering from
options, with a seed to repeat a run, on drawn points or a file's own, and
can record the method's passes as JSON Lines.")
# One package of everything, the files for the package alone included.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian-package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
