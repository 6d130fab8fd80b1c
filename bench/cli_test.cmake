# The benchmark as a user runs it, one case per line of the table below:
# arguments (a list; "|" separates them so that one can hold spaces), the
# exit code, and a regular expression its output (stdout and stderr) must
# match (no semicolons: they would split the list).
#   cmake -DBENCH=<qv_render_bench> -P cli_test.cmake
if(NOT BENCH)
  message(FATAL_ERROR "BENCH must name qv_render_bench")
endif()

set(row "Pro noise AE 8-bit 1920x1080 1 thread")
set(cases
  # --help: the usage, the way to instruction counts.
  "--help" 0 "usage: qv_render_bench.*--once.*callgrind-row"
  # Spacing and case in a filter don't matter; filters add up.
  "--list|--filter|NOISE  ae 8-bit|--filter| 1920x1080   1 thread "
      0 "^Pro    noise   AE 8-bit  1920x1080  1 thread\nplain  noise   AE 8-bit  1920x1080  1 thread\n$"
  # A filter that matches no row, and arguments that make no sense.
  "--filter|1920x1080|--filter|no such row" 2 "no row matches the filters \"1920x1080\" \"no such row\""
  "--rounds|0" 2 "--rounds is a whole number from 1"
  "--min-time|x" 2 "--min-time is seconds"
  "--filter" 2 "missing value after --filter"
  "--frames|2" 2 "--side and --frames go with --once"
  "--once|--filter|noise" 2 "--once renders one row.? the filters keep [0-9]+"
  "--once|--side|opencv|--filter|overlap, AE 8-bit  1920x1080  1 thread" 2 "has no OpenCV side"
  # --once renders the one row, either side, untimed.
  "--once|--filter|${row}" 0 "^Pro +noise +AE 8-bit +1920x1080 +1 thread \\(ours\\): 1 frame rendered\npixels per frame: 2073600\n$"
  "--once|--side|opencv|--frames|2|--filter|plain plane AE float 1920x1080 1 thread"
      0 "\\(OpenCV\\): 2 frames rendered\npixels per frame: 2073600"
  # One short round of a group: each edition draws OpenCV's picture.
  "--rounds|1|--min-time|0|--filter|noise AE 16-bit 1920x1080 1 thread"
      0 "noise  AE 16-bit  1920x1080: the repeat shortcut takes 0.0 % .*same picture as OpenCV: Pro 100.00 %, plain 100.00 %"
)

list(LENGTH cases n)
set(failed 0)
foreach(i RANGE 0 ${n} 3)
  if(i EQUAL n)
    break()
  endif()
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET cases ${i} args)
  list(GET cases ${j} want_rc)
  list(GET cases ${k} want)
  string(REPLACE "|" ";" argv "${args}")
  execute_process(COMMAND ${BENCH} ${argv} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc STREQUAL want_rc OR NOT "${out}${err}" MATCHES "${want}")
    message(SEND_ERROR "qv_render_bench ${args}: exit ${rc} (want ${want_rc}), output:\n"
                       "${out}${err}\nwanted to match: ${want}")
    set(failed 1)
  endif()
endforeach()
