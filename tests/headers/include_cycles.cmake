# Fails when the headers of the given folders include each other in a circle.
#
#   cmake -DROOT=<source root> -DFOLDERS=<folder,...> -P include_cycles.cmake
#
# Reads every quoted #include of the headers under ROOT/<folder> (paths from
# the source root, as the code writes them) and drops, round after round,
# each header whose includes have all been dropped. Headers left over lie on
# or lead into a cycle; one cycle is printed.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DFOLDERS=<folder,...> -P include_cycles.cmake")
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

set(nodes "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${folder}/*.h)
  list(APPEND nodes ${found})
endforeach()
if(NOT nodes)
  message(FATAL_ERROR "no headers in ${FOLDERS} under ${ROOT}")
endif()

foreach(node IN LISTS nodes)
  string(MAKE_C_IDENTIFIER ${node} id)
  file(STRINGS ${ROOT}/${node} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(edges_${id} "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    if(target IN_LIST nodes)
      list(APPEND edges_${id} ${target})
    endif()
  endforeach()
endforeach()

set(left ${nodes})
while(TRUE)
  set(kept "")
  foreach(node IN LISTS left)
    string(MAKE_C_IDENTIFIER ${node} id)
    foreach(target IN LISTS edges_${id})
      if(target IN_LIST left)
        list(APPEND kept ${node})
        break()
      endif()
    endforeach()
  endforeach()
  list(LENGTH left before)
  list(LENGTH kept after)
  set(left ${kept})
  if(after EQUAL before OR after EQUAL 0)
    break()
  endif()
endwhile()

if(left)
  # Every header left includes another one left: follow such includes from
  # the first until a header comes round again.
  list(GET left 0 node)
  set(path "")
  while(NOT node IN_LIST path)
    list(APPEND path ${node})
    string(MAKE_C_IDENTIFIER ${node} id)
    foreach(target IN LISTS edges_${id})
      if(target IN_LIST left)
        set(node ${target})
        break()
      endif()
    endforeach()
  endwhile()
  list(FIND path ${node} start)
  list(SUBLIST path ${start} -1 cycle)
  list(APPEND cycle ${node})
  list(JOIN cycle " -> " text)
  message(FATAL_ERROR "include cycle: ${text}")
endif()
list(LENGTH nodes count)
message(STATUS "${count} headers, no include cycle")
