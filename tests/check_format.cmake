# Fails when a C++ source or header under the project's code folders differs
# from what clang-format makes of it with the committed .clang-format.
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/bench/*.cpp ${ROOT}/fuzz/*.cpp ${ROOT}/host/*.cpp ${ROOT}/host/*.h
  ${ROOT}/host_api/*.h ${ROOT}/position_matte/*.cpp ${ROOT}/position_matte/*.h
  ${ROOT}/resources/*.cpp ${ROOT}/resources/*.h ${ROOT}/shell/*.h ${ROOT}/shell/*.cpp
  ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h
  ${ROOT}/uv_remap/*.cpp ${ROOT}/uv_remap/*.h)
list(LENGTH sources count)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]+: error: code should be clang-formatted" lines "${report}")
  list(REMOVE_DUPLICATES lines)
  string(REPLACE ";" "\n  " listing "${lines}")
  message(FATAL_ERROR "not formatted as .clang-format says (run clang-format -i):\n  ${listing}")
endif()
message(STATUS "${count} sources follow .clang-format")
