# qv_add_plugin(<target> OUTPUT_NAME <deliverable> SOURCES ... LIBRARIES ...)
#
# Makes one plug-in file: a module that exports only EffectMain and
# PluginDataEntryFunction. Platform details (Windows resources, macOS
# bundles) come from cmake/QvPlatform<system>.cmake when it exists, which
# defines qv_platform_plugin(target base_name pipl_file).
include(QvPlatform${CMAKE_SYSTEM_NAME} OPTIONAL)
function(qv_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;PIPL" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} qv_warnings)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(map ${CMAKE_SOURCE_DIR}/cmake/exports.map)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${map} -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
  if(COMMAND qv_platform_plugin)
    qv_platform_plugin(${target} "${ARG_OUTPUT_NAME}" "${ARG_PIPL}")
  endif()
endfunction()
