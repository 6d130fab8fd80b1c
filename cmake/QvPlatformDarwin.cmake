# macOS plug-ins are bundles: <base>.plugin/Contents/ holding MacOS/<base>
# (an MH_BUNDLE exporting only _EffectMain and _PluginDataEntryFunction),
# Info.plist and PkgInfo. The host finds the effect's registration through
# PluginDataEntryFunction; the bundle files only name and version it.
#
# The bundle is laid out here rather than by CMake's bundle support, whose
# Info.plist is fixed when the build is configured: the effect's name and
# version come from the identity file that the resource generator writes
# from the effect description at build time (cmake/QvPlugin.cmake), so the
# bundle can't drift from what the plug-in reports to the host.

set(QV_MACOS_BUNDLE_ID_PREFIX "com.orvel-dastin" CACHE STRING
    "Reverse-DNS prefix of the plug-in bundles' identifiers")
set(_qv_darwin_resources "${CMAKE_CURRENT_LIST_DIR}/../resources/macos")
cmake_path(NORMAL_PATH _qv_darwin_resources)

# qv_platform_plugin(<target> <base_name>)
function(qv_platform_plugin target base_name)
  set(contents "${CMAKE_BINARY_DIR}/plugins/${base_name}.plugin/Contents")
  get_target_property(identity ${target} QV_IDENTITY_FILE)
  set(script "${_qv_darwin_resources}/bundle-files.cmake")
  set(template "${_qv_darwin_resources}/Info.plist.in")
  add_custom_command(OUTPUT "${contents}/Info.plist" "${contents}/PkgInfo"
    COMMAND ${CMAKE_COMMAND} "-DIDENTITY=${identity}" "-DEXECUTABLE=${base_name}"
      "-DIDENTIFIER=${QV_MACOS_BUNDLE_ID_PREFIX}.${base_name}"
      "-DTEMPLATE=${template}" "-DCONTENTS=${contents}" -P "${script}"
    DEPENDS "${identity}" "${script}" "${template}"
    COMMENT "Info.plist and PkgInfo of ${base_name}.plugin"
    VERBATIM)
  target_sources(${target} PRIVATE "${contents}/Info.plist" "${contents}/PkgInfo")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${base_name}
    SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${contents}/MacOS"
    QV_PLUGIN_FILE "plugins/${base_name}.plugin"
    LINK_DEPENDS "${QV_MACOS_EXPORTS};${QV_MACOS_RUNTIME_DIR}/libc++.a;${QV_MACOS_RUNTIME_DIR}/libc++abi.a")
  target_link_options(${target} PRIVATE
    "LINKER:-exported_symbols_list,${QV_MACOS_EXPORTS}")
endfunction()
