# Read by cpack once it has written the package: the package is rebuilt with
# dpkg-deb from its own contents, their modes set by chmod, because CPack
# takes the modes of the archive's members and directories from the umask of
# whoever runs it (a user's umask 002 or 027 gave other bytes than 022).
# dpkg-deb writes fixed owners and dates the archive by SOURCE_DATE_EPOCH,
# which cpack_project_config.cmake has set.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND chmod -R u+rwX,go+rX,go-w ${tree} COMMAND_ERROR_IS_FATAL ANY)
  # dpkg-deb only lowers times later than SOURCE_DATE_EPOCH, which would
  # leave the extraction's time on the tree's own directory when the
  # changelog is dated after the build: every time is set instead.
  execute_process(COMMAND find ${tree} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
