# Compiler settings shared by every target of ours.
#
# The pixel arithmetic is exact to the bit: no fast-math, no contraction of
# multiply-adds, and no -march that could bring fused multiply-adds in.
# GCC 12's straight-line vectoriser drops the float rounding of
# (double)(float)x when two such values are stored into neighbouring doubles,
# so it is switched off for GCC.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-tree-slp-vectorize)
endif()

# Warnings of our code (applied per target). The presets and CI make them
# errors; a plain build (a packager's, another compiler's) only reports them,
# since a newer compiler may warn where ours doesn't.
option(QV_WERROR "Treat warnings in our code as errors" OFF)
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wdouble-promotion -Wno-double-promotion)
if(QV_WERROR)
  target_compile_options(qv_warnings INTERFACE -Werror)
endif()
