# shellcheck shell=bash disable=SC2034 # the scripts that source it use these
# The benchmark's image set, for the scripts that make, time and profile it
# (sourced, not run). It lives outside the tree, so a fresh build keeps it
# and git never sees it; bench_images.cpp finds it by the same rule.
bench_images=${BENCH_IMAGES:-${XDG_CACHE_HOME:-$HOME/.cache}/negate-bench}
# The photographs and their variants, timed one by one.
bench_image_names=(small rgb8 leaves8 rgba8 rgb16 grey8 pal8 adam7)
# 16384 x 16384 1-bit palette images and a 6000 x 6000 16-bit RGBA one, for
# the huge-image runs.
bench_huge_names=(huge-alpha huge-opaque huge-rgba16)
