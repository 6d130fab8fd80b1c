# Writes Info.plist and PkgInfo into a macOS plug-in bundle's Contents folder;
# run at build time (cmake/QvPlatformDarwin.cmake):
#
#   cmake -DIDENTITY=<identity file> -DEXECUTABLE=<base name>
#         -DIDENTIFIER=<bundle identifier> -DTEMPLATE=<Info.plist.in>
#         -DCONTENTS=<bundle>/Contents -P bundle-files.cmake
#
# The identity file is the resource generator's (resources/pipl/generate.cpp):
# lines name=..., match_name=..., version=<major>.<minor>.
foreach(var IDENTITY EXECUTABLE IDENTIFIER TEMPLATE CONTENTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "bundle-files.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(READ "${IDENTITY}" identity)
foreach(key name version)
  if(NOT identity MATCHES "(^|\n)${key}=([^\n]*)\n")
    message(FATAL_ERROR "${IDENTITY}: no ${key}= line")
  endif()
  set(${key} "${CMAKE_MATCH_2}")
endforeach()
if(NOT version MATCHES "^[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "${IDENTITY}: version ${version} is not <major>.<minor>")
endif()

function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
xml_escape(BUNDLE_NAME "${name}")
xml_escape(BUNDLE_EXECUTABLE "${EXECUTABLE}")
xml_escape(BUNDLE_IDENTIFIER "${IDENTIFIER}")
set(BUNDLE_VERSION "${version}")

file(READ "${TEMPLATE}" template)
string(CONFIGURE "${template}" plist @ONLY)
file(MAKE_DIRECTORY "${CONTENTS}")
file(WRITE "${CONTENTS}/Info.plist" "${plist}")
# Package type, then signature: 8 bytes, no newline.
file(WRITE "${CONTENTS}/PkgInfo" "eFKTFXTC")
