# Windows x64: plug-in files are DLLs named <base>64.aex carrying the PiPL
# resource (type "PIPL", id 16000, U.S. English) that the host reads to find
# and describe the effect. The PiPL bytes are written by the generator in
# resources/ (see resources/pipl/pipl.h) when the plug-in is built.

# qv_platform_plugin(<target> <base_name>): the PiPL file is the one
# qv_add_plugin recorded on the target.
function(qv_platform_plugin target base_name)
  get_target_property(pipl_file ${target} QV_PIPL_FILE)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_pipl.rc)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_pipl.res.o)
  file(CONFIGURE OUTPUT ${rc} CONTENT "LANGUAGE 9, 1\n16000 PIPL \"${pipl_file}\"\n")
  # windres runs on its own so that the compile options of our C++ code
  # never reach it.
  add_custom_command(OUTPUT ${res}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${res}
    DEPENDS ${rc} ${pipl_file}
    COMMENT "PiPL resource of ${base_name}64.aex"
    VERBATIM)
  set_source_files_properties(${res} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${res})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${base_name}64
    PREFIX ""
    SUFFIX ".aex")
endfunction()

# Test programs: GoogleTest from Debian's sources, built with the cross
# compiler; tests are listed when CTest runs (under Wine), never at build time.
if(QV_BUILD_TESTS)
  include(FetchContent)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  FetchContent_Declare(GTest SOURCE_DIR /usr/src/googletest SYSTEM OVERRIDE_FIND_PACKAGE)
  FetchContent_MakeAvailable(GTest)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
