# Cross-builds the macOS x86-64 plug-in bundles (minimum macOS 10.13) on
# Linux, without Apple's SDK: the pinned zig's clang compiles (through the
# wrappers in cmake/macos/, which add the target and the system headers),
# Debian's ld64.lld-14 links (cmake/macos/link-bundle, installed as the
# module link rule by cmake/macos/rules.cmake).
#
# Before configuring: the compiler pinned in toolchain/zig installed into
# build/toolchain/zig, then cmake/macos/build-runtime (scripts/build-macos
# does both).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 17.0) # Darwin 17 is macOS 10.13

set(_qv_macos "${CMAKE_CURRENT_LIST_DIR}/macos")
set(CMAKE_C_COMPILER "${_qv_macos}/cc")
set(CMAKE_CXX_COMPILER "${_qv_macos}/c++")
set(CMAKE_AR "${_qv_macos}/ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${_qv_macos}/ranlib" CACHE FILEPATH "" FORCE)

# The minimum version comes only from the wrappers' -target and the
# linker's -platform_version (the compiler ignores -mmacosx-version-min);
# no SDK, no architecture flags from CMake.
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)

# Nothing built here can run or link as a program: check compilers with
# static libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The link rule lives in a rules file: set here, the platform files would
# overwrite it.
set(QV_MACOS_LINK "${_qv_macos}/link-bundle")
set(QV_MACOS_EXPORTS "${_qv_macos}/exports.txt")
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${_qv_macos}/rules.cmake")

# The cached C++ runtime the link wrapper adds (the bundles relink when it
# is rebuilt).
execute_process(
  COMMAND bash -c "source \"$1/env.sh\" && qv_macos_runtime" qv "${_qv_macos}"
  OUTPUT_VARIABLE QV_MACOS_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _qv_result)
if(NOT _qv_result EQUAL 0)
  message(FATAL_ERROR "macOS toolchain: the pinned compiler is not installed (scripts/build-macos installs it)")
endif()

# Shipped builds carry no debug information: the compiler adds it even when
# optimising unless told -g0 (and -g0 wins over any later -g). The macos
# preset also pins the optimisation level. Debug builds are not meant to
# ship: without -O the compiler enables trapping undefined-behaviour checks.
set(CMAKE_C_FLAGS_RELEASE_INIT "-g0")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-g0")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
