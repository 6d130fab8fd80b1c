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

# Sanitizers (the asan and tsan presets): QV_SANITIZE is the list handed to
# -fsanitize=, "address,undefined" or "thread". Every target, plug-in files
# included, is compiled and linked with it, lightly optimised (-O1) so the
# suites stay quick, with frame pointers for whole stacks; undefined
# behaviour stops the program at its first finding.
set(QV_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread; empty for none")
set_property(CACHE QV_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")
if(QV_SANITIZE)
  string(REPLACE "," ";" _qv_sanitizers "${QV_SANITIZE}")
  foreach(sanitizer IN LISTS _qv_sanitizers)
    if(NOT sanitizer MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR "QV_SANITIZE: '${sanitizer}' is not one of address, undefined, thread")
    endif()
  endforeach()
  if("thread" IN_LIST _qv_sanitizers AND "address" IN_LIST _qv_sanitizers)
    message(FATAL_ERROR "QV_SANITIZE: thread and address can't be combined")
  endif()
  add_compile_options(-O1 -fsanitize=${QV_SANITIZE} -fno-omit-frame-pointer)
  if("undefined" IN_LIST _qv_sanitizers)
    add_compile_options(-fno-sanitize-recover=all)
  endif()
  add_link_options(-fsanitize=${QV_SANITIZE})
endif()
