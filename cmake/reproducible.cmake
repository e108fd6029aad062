# Two builds of one commit in different directories give the same binaries:
# any file name that reaches them (debug information, assertion messages) is
# recorded relative to the source tree, as Debian's own builds do.
add_library(negate_reproducible INTERFACE)
target_compile_options(negate_reproducible INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
