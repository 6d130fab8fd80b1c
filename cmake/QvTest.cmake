# qv_add_test(<target> SOURCES <file>... [LIBRARIES <target>...]
#             [PLUGINS <MACRO>=<module target>...] [DEFINITIONS <definition>...]
#             [TEST_PROPERTIES <property> <value>...])
#
# Makes one GoogleTest program of ours and lists its tests in CTest:
#   - compiled with our warnings (qv_warnings), linked with LIBRARIES, the
#     tests' support library (qv_test_support, tests/support/) and
#     GoogleTest's main;
#   - PLUGINS: for each <MACRO>=<module target>, the program is compiled with
#     <MACRO> defined as the path of the module's file, as a string, and the
#     module is built before it (QV_PRO_PLUGIN=qvMapvexPro);
#   - its tests are listed when CTest runs, one CTest test per GoogleTest
#     test, never at build time: the Windows programs can only be listed
#     under Wine. TEST_PROPERTIES are set on each of them (TIMEOUT 120).
include_guard(GLOBAL)
find_package(GTest REQUIRED)
include(GoogleTest)

function(qv_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;PLUGINS;DEFINITIONS;TEST_PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "qv_add_test(${name} SOURCES <file>... [LIBRARIES ...] "
                        "[PLUGINS MACRO=target ...] [DEFINITIONS ...] [TEST_PROPERTIES ...])")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} qv_test_support qv_warnings
                        GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  foreach(plugin IN LISTS arg_PLUGINS)
    if(NOT plugin MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=([^=]+)$")
      message(FATAL_ERROR "qv_add_test(${name}): PLUGINS takes MACRO=target, not '${plugin}'")
    endif()
    target_compile_definitions(${name} PRIVATE
      "${CMAKE_MATCH_1}=\"$<TARGET_FILE:${CMAKE_MATCH_2}>\"")
    add_dependencies(${name} ${CMAKE_MATCH_2})
  endforeach()
  if(arg_TEST_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${arg_TEST_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
