# Link rule of the macOS cross build: plug-in modules (MH_BUNDLE) are linked
# by cmake/macos/link-bundle with Debian's ld64.lld-14. Loaded through
# CMAKE_USER_MAKE_RULES_OVERRIDE from cmake/toolchain-macos.cmake.
foreach(lang C CXX)
  set(CMAKE_${lang}_CREATE_SHARED_MODULE
      "${QV_MACOS_LINK} <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
  set(CMAKE_SHARED_MODULE_CREATE_${lang}_FLAGS "")
endforeach()
