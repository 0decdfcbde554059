# What `cmake --install` and the Debian package put where.
include(GNUInstallDirs)

install(TARGETS gridmedoids RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, compressed as Debian keeps them; no name or time is kept
# in the archive, so every build gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(manual_page ${CMAKE_CURRENT_BINARY_DIR}/gridmedoids.1)
add_custom_command(
    OUTPUT ${manual_page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/gridmedoids.1 ${manual_page}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${manual_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/gridmedoids.1
    VERBATIM)
add_custom_target(manual-page ALL DEPENDS ${manual_page}.gz)
install(FILES ${manual_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack -G DEB` in a build directory: gridmedoids_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME gridmedoids)
set(CPACK_PACKAGE_VENDOR "The gridmedoids developers")
set(CPACK_PACKAGE_CONTACT "gridmedoids developers <developers@gridmedoids.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random points on a small grid, grouped around medoids")
set(CPACK_PACKAGE_DESCRIPTION
    "An interactive console program that draws random points on a grid of 20 by 5
positions and groups them into clusters around medoids: every cluster's
centre is the member whose distances to all members add up to the least.
It asks for the number of points and of clusters, prints every point with
its cluster number and waits for one character.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
