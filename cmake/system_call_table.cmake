# Writes a C++ source whose table names every system call that a header of
# the target's compiler numbers, so that a cross build names its own
# architecture's calls. Run at build time with cmake -P:
#
#   -DCOMPILER=... -DFLAGS=... -DHEADER=sys/syscall.h -DTABLE=kNativeCalls -DOUTPUT=...
#
# FLAGS choose the interface whose numbering the header gives. The compiler
# works the numbers out, some of which are sums of a base and an offset, and
# the table holds them as numbers: tables of several interfaces of one
# machine name the same macros otherwise.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
set(probe "${output_dir}/${TABLE}.probe.cpp")

function(preprocess text options result)
  file(WRITE "${probe}" "#include <${HEADER}>\n${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${options} -E -P "${probe}"
                  OUTPUT_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${COMPILER} ${FLAGS} could not read <${HEADER}>")
  endif()
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

# A call's macro is __NR_ and its lower-case name; the upper-case ones are
# bases and masks, and these two count or mark ranges of the table.
preprocess("" -dM macros)
string(REGEX MATCHALL "#define __NR_[a-z_][a-z0-9_]* " defines "${macros}")
set(names "")
foreach(define IN LISTS defines)
  string(REGEX REPLACE "#define __NR_([a-z0-9_]+) " "\\1" name "${define}")
  if(NOT name STREQUAL "syscalls" AND NOT name STREQUAL "arch_specific_syscall")
    list(APPEND names "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
if(NOT names)
  message(FATAL_ERROR "<${HEADER}> of ${COMPILER} ${FLAGS} numbers no system call")
endif()

set(uses "")
foreach(name IN LISTS names)
  string(APPEND uses "negate_call ${name} __NR_${name}\n")
endforeach()
preprocess("${uses}" "" expanded)
string(REGEX MATCHALL "negate_call [a-z0-9_]+ [^\n]+" rows "${expanded}")
set(body "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "negate_call ([a-z0-9_]+) ([^\n]+)" "    {\\2, \"\\1\"},\n" entry "${row}")
  string(APPEND body "${entry}")
endforeach()

if(FLAGS)
  set(FLAGS " ${FLAGS}")
endif()
file(WRITE "${OUTPUT}.new"
     "// Made at build time from <${HEADER}> of the target's compiler${FLAGS}.\n"
     "#include \"filter/process/system_call_table.h\"\n\n"
     "namespace filter {\n"
     "namespace {\n"
     "constexpr NamedCall kCalls[] = {\n${body}};\n"
     "}  // namespace\n\n"
     "const std::span<const NamedCall> ${TABLE} = kCalls;\n\n"
     "}  // namespace filter\n")
# An unchanged table keeps its time stamp, so that nothing is rebuilt for it.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new" "${probe}")
