# qv_add_plugin(<target> [OUTPUT_NAME <base>] EFFECT <type> EFFECT_HEADER <header>
#               SOURCES ... LIBRARIES ...)
#
# Makes one plug-in file, a module that exports only EffectMain and
# PluginDataEntryFunction, and records it: the calls of this function are the
# build's one list of plug-ins.
#   <base>    the deliverable's base name (qvMapvexPro for qvMapvexPro64.aex,
#             qvMapvexPro.plugin, qvMapvexPro.so); the target's name when
#             not given
#   <type>    the struct of the effect's identity, which the description the
#             plug-in exports inherits (see shell/effect.h)
#   <header>  the header declaring <type>, as a path from the source root (the
#             effect's settings.h, which compiles no kernel)
#
# From <type>, a program built from resources/pipl/generate.cpp for the build
# machine writes, when the plug-in is built:
#   identity/<base>.txt  the effect's name, match name and version (the macOS
#                        bundle's Info.plist is made from it)
#   pipl/<base>.pipl     its PiPL bytes, in every build but macOS (the Windows
#                        file carries them as a resource; the tests compare them
#                        with tables written out by hand)
#
# What is recorded, for everything else to read:
#   - the global property QV_PLUGINS: the plug-in targets, in the order made
#     (the export and resource tests loop over it);
#   - on each target: QV_BASE_NAME, QV_PLUGIN_FILE (the deliverable, relative
#     to the build folder), QV_IDENTITY_FILE and QV_PIPL_FILE (full paths;
#     no PiPL file on macOS);
#   - plugins.txt in the build folder, written at the end of the
#     configuration for the scripts: one line per plug-in, tab-separated
#     base name, deliverable, identity file and PiPL file ("-" when none),
#     paths relative to the build folder.
#
# Platform details (Windows resources, macOS bundles) come from
# cmake/QvPlatform<system>.cmake when it exists, which defines
# qv_platform_plugin(target base_name).
include_guard(GLOBAL)
include(QvPlatform${CMAKE_SYSTEM_NAME} OPTIONAL)

set(QV_PIPL_DIR ${CMAKE_BINARY_DIR}/pipl)
set(QV_IDENTITY_DIR ${CMAKE_BINARY_DIR}/identity)
set(_qv_generator_source ${CMAKE_CURRENT_LIST_DIR}/../resources/pipl/generate.cpp)
cmake_path(NORMAL_PATH _qv_generator_source)
# The macOS bundles carry no PiPL.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(_qv_with_pipl FALSE)
else()
  set(_qv_with_pipl TRUE)
endif()
# The generator always runs on the build machine: in a cross build it is
# compiled by the build machine's own C++ compiler.
if(CMAKE_CROSSCOMPILING)
  find_program(QV_BUILD_MACHINE_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endif()

function(qv_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;EFFECT;EFFECT_HEADER" "SOURCES;LIBRARIES" ${ARGN})
  foreach(arg EFFECT EFFECT_HEADER SOURCES)
    if(NOT ARG_${arg})
      message(FATAL_ERROR "qv_add_plugin(${target}): ${arg} is missing")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qv_add_plugin(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${ARG_EFFECT_HEADER}")
    message(FATAL_ERROR "qv_add_plugin(${target}): no ${ARG_EFFECT_HEADER} in the source tree")
  endif()
  set(base ${target})
  if(ARG_OUTPUT_NAME)
    set(base ${ARG_OUTPUT_NAME})
  endif()
  get_property(plugins GLOBAL PROPERTY QV_PLUGINS)
  foreach(other IN LISTS plugins)
    get_target_property(other_base ${other} QV_BASE_NAME)
    if(other_base STREQUAL base)
      message(FATAL_ERROR "qv_add_plugin(${target}): ${other} already makes ${base}")
    endif()
  endforeach()

  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} qv_warnings)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${base}
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
    QV_BASE_NAME ${base}
    QV_PLUGIN_FILE "plugins/$<TARGET_FILE_NAME:${target}>")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(map ${CMAKE_SOURCE_DIR}/cmake/exports.map)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${map} -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()

  # What the generator writes is made with the plug-in.
  _qv_plugin_generator(${target} "${ARG_EFFECT_HEADER}" "${ARG_EFFECT}" generator generator_depends)
  set(identity ${QV_IDENTITY_DIR}/${base}.txt)
  set(outputs ${identity})
  set(arguments --identity ${identity})
  set(dirs ${QV_IDENTITY_DIR})
  if(_qv_with_pipl)
    set(pipl ${QV_PIPL_DIR}/${base}.pipl)
    list(APPEND outputs ${pipl})
    list(APPEND arguments --pipl ${pipl})
    list(APPEND dirs ${QV_PIPL_DIR})
  else()
    set(pipl "")
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dirs}
    COMMAND ${generator} ${arguments}
    DEPENDS ${generator_depends}
    COMMENT "Identity and resources of ${base}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  set_target_properties(${target} PROPERTIES
    QV_IDENTITY_FILE ${identity}
    QV_PIPL_FILE "${pipl}")

  set_property(GLOBAL APPEND PROPERTY QV_PLUGINS ${target})
  if(COMMAND qv_platform_plugin)
    qv_platform_plugin(${target} ${base})
  endif()
endfunction()

# The generator of one effect, built for the build machine: sets <exe_var>
# to what runs it and <depends_var> to what the commands running it depend on.
function(_qv_plugin_generator target header type exe_var depends_var)
  set(gen qv_generator_${target})
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${gen} ${_qv_generator_source})
    target_compile_definitions(${gen} PRIVATE
      "QV_EFFECT_HEADER=\"${header}\"" "QV_EFFECT=${type}")
    target_link_libraries(${gen} PRIVATE qv_pipl_builder qv_warnings)
    set(${exe_var} ${gen} PARENT_SCOPE)
    set(${depends_var} ${gen} PARENT_SCOPE)
  else()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/build-machine)
    set(exe ${dir}/${gen})
    set(werror "")
    if(QV_WERROR)
      set(werror -Werror)
    endif()
    add_custom_command(OUTPUT ${exe}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${QV_BUILD_MACHINE_CXX} -std=c++17 -O1 -Wall -Wextra ${werror}
        -I${PROJECT_SOURCE_DIR} "-DQV_EFFECT_HEADER=\"${header}\"" "-DQV_EFFECT=${type}"
        -MD -MF ${exe}.d -o ${exe} ${_qv_generator_source}
      DEPENDS ${_qv_generator_source}
      DEPFILE ${exe}.d
      COMMENT "Resource generator of ${target} for the build machine"
      VERBATIM)
    set(${exe_var} ${exe} PARENT_SCOPE)
    set(${depends_var} ${exe} PARENT_SCOPE)
  endif()
endfunction()

# plugins.txt, once every plug-in directory has been read.
function(_qv_write_plugin_list)
  get_property(plugins GLOBAL PROPERTY QV_PLUGINS)
  set(text "# Plug-ins of this build (cmake/QvPlugin.cmake): base name, deliverable,\n")
  string(APPEND text "# identity file, PiPL file (- when none); paths relative to this folder.\n")
  foreach(target IN LISTS plugins)
    get_target_property(base ${target} QV_BASE_NAME)
    get_target_property(file ${target} QV_PLUGIN_FILE)
    get_target_property(identity ${target} QV_IDENTITY_FILE)
    get_target_property(pipl ${target} QV_PIPL_FILE)
    file(RELATIVE_PATH identity ${CMAKE_BINARY_DIR} ${identity})
    if(pipl)
      file(RELATIVE_PATH pipl ${CMAKE_BINARY_DIR} ${pipl})
    else()
      set(pipl "-")
    endif()
    string(APPEND text "${base}\t${file}\t${identity}\t${pipl}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/plugins.txt CONTENT "${text}")
endfunction()
cmake_language(DEFER CALL _qv_write_plugin_list)
