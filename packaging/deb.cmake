# The Debian package: `cpack --preset deb` after building the `programs`
# preset gives negate_<version>_<arch>.deb with both programs, their manual
# pages, the copyright file and the changelog; dpkg-shlibdeps computes the
# dependencies from the binaries. Two packages of one source tree, a clone
# or a tarball without git, are byte-identical wherever and whenever they
# are built.
include(GNUInstallDirs)

set(NEGATE_PACKAGE_MAINTAINER "negate maintainers <maintainers@negate.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(packaged_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${packaged_changelog}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/changelog packaging/changelog
  COMMAND ${GZIP_PROGRAM} -9nf packaging/changelog
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(packaged_changelog ALL DEPENDS ${packaged_changelog})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${packaged_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME negate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PNG filters that invert or shift colours in pipelines")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "negate and tintwrap each read one PNG image on standard input, pass every
pixel through a fixed channel function and write one PNG image on standard
output: negate inverts red, green and blue; tintwrap adds 19 to blue,
wrapping past 255. Both read every PNG colour type and bit depth, refuse
any command-line argument (the image comes only from standard input) and
report failures on standard error with exit status 2.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NEGATE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is of its target's architecture, whose libraries
# dpkg-shlibdeps then looks the dependencies up in (cpack_project_config.cmake).
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# A reproducible package: file times from the changelog's latest entry, and the
# archive rebuilt by dpkg-deb with modes that no umask changes.
set(CPACK_NEGATE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project_config.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/rebuild_deb.cmake)
include(CPack)
