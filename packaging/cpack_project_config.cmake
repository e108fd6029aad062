# Read by cpack when it makes the package: every file time in it is the date
# of the changelog's latest entry (SOURCE_DATE_EPOCH, unless the caller sets
# it), as in Debian's own builds, so that two builds of one release give the
# same bytes whether they come from a clone or a tarball without git.
# dpkg-parsechangelog comes with dpkg-dev, which the package needs anyway
# for dpkg-shlibdeps.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(NOT DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "dpkg-parsechangelog (dpkg-dev) is needed to date the package: "
                        "tools/install-deps package installs it")
  endif()
  execute_process(
    COMMAND ${DPKG_PARSECHANGELOG} -l ${CPACK_NEGATE_SOURCE_DIR}/packaging/changelog -STimestamp
    OUTPUT_VARIABLE changelog_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${changelog_time}")
endif()

# dpkg-shlibdeps takes the package's architecture for a cross build's.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
