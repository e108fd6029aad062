# Read by cpack when it makes the package: every file time in it is the time
# of the commit being packaged (SOURCE_DATE_EPOCH, unless the caller sets
# it), so that two builds of one commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${CPACK_NEGATE_SOURCE_DIR}"
    OUTPUT_VARIABLE commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE git_failed)
  if(NOT git_failed)
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()
