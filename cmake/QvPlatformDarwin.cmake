# macOS plug-ins are bundles: <name>.plugin/Contents/ holding MacOS/<name>
# (an MH_BUNDLE exporting only _EffectMain and _PluginDataEntryFunction),
# Info.plist and PkgInfo. The host finds the effect's registration through
# PluginDataEntryFunction; the bundle files only name and version it.
#
# The effect's name and version come from the EFFECT_NAME,
# EFFECT_VERSION_MAJOR and EFFECT_VERSION_MINOR constants in effect.h beside
# the plug-in's CMakeLists.txt, so the bundle can't drift from what the
# plug-in reports to the host.

set(QV_MACOS_BUNDLE_ID_PREFIX "com.orvel-dastin" CACHE STRING
    "Reverse-DNS prefix of the plug-in bundles' identifiers")
set(_qv_darwin_plist "${CMAKE_CURRENT_LIST_DIR}/../resources/macos/Info.plist.in")

# The 8-byte PkgInfo (package type, then signature; no newline), shared by
# every bundle.
set(_qv_darwin_pkginfo "${CMAKE_BINARY_DIR}/macos/PkgInfo")
file(WRITE "${_qv_darwin_pkginfo}.tmp" "eFKTFXTC")
file(COPY_FILE "${_qv_darwin_pkginfo}.tmp" "${_qv_darwin_pkginfo}" ONLY_IF_DIFFERENT)

function(_qv_darwin_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# qv_platform_plugin(<target> <base_name> <pipl_file>): the PiPL file is the
# Windows resource and is not used here.
function(qv_platform_plugin target base_name pipl_file)
  get_target_property(dir ${target} SOURCE_DIR)
  set(header "${dir}/effect.h")
  if(NOT EXISTS "${header}")
    message(FATAL_ERROR "${target}: ${header} is missing; the bundle's name and version are read from it")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
  file(READ "${header}" text)
  if(NOT text MATCHES "EFFECT_NAME = \"([^\"]+)\"")
    message(FATAL_ERROR "${target}: no EFFECT_NAME = \"...\" in ${header}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(NOT text MATCHES "EFFECT_VERSION_MAJOR = ([0-9]+);")
    message(FATAL_ERROR "${target}: no EFFECT_VERSION_MAJOR = <number>; in ${header}")
  endif()
  set(major "${CMAKE_MATCH_1}")
  if(NOT text MATCHES "EFFECT_VERSION_MINOR = ([0-9]+);")
    message(FATAL_ERROR "${target}: no EFFECT_VERSION_MINOR = <number>; in ${header}")
  endif()
  set(version "${major}.${CMAKE_MATCH_1}")
  _qv_darwin_xml_escape(name_xml "${name}")

  target_sources(${target} PRIVATE "${_qv_darwin_pkginfo}")
  set_source_files_properties("${_qv_darwin_pkginfo}" PROPERTIES
    MACOSX_PACKAGE_LOCATION .
    HEADER_FILE_ONLY TRUE)
  set_target_properties(${target} PROPERTIES
    BUNDLE TRUE
    BUNDLE_EXTENSION plugin
    MACOSX_BUNDLE_INFO_PLIST "${_qv_darwin_plist}"
    MACOSX_BUNDLE_BUNDLE_NAME "${name_xml}"
    MACOSX_BUNDLE_GUI_IDENTIFIER "${QV_MACOS_BUNDLE_ID_PREFIX}.${base_name}"
    MACOSX_BUNDLE_SHORT_VERSION_STRING "${version}"
    MACOSX_BUNDLE_BUNDLE_VERSION "${version}"
    MACOSX_BUNDLE_INFO_STRING "${name_xml} ${version}"
    LINK_DEPENDS "${QV_MACOS_EXPORTS};${QV_MACOS_RUNTIME_DIR}/libc++.a;${QV_MACOS_RUNTIME_DIR}/libc++abi.a")
  target_link_options(${target} PRIVATE
    "LINKER:-exported_symbols_list,${QV_MACOS_EXPORTS}")
endfunction()
