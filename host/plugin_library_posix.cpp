// Module loading on POSIX systems: dlopen / dlsym.
#include <dlfcn.h>

#include <utility>

#include "host/plugin_library.h"

namespace simhost {

PluginLibrary::~PluginLibrary() { Close(); }

// The members start at their defaults, so the Close inside the move assignment finds nothing open
// before taking over other's module.
PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept { *this = std::move(other); }

// Closes whatever this object holds, then takes other's handle and export pointers, leaving other
// closed; moving onto itself does nothing.
PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    effect_main_ = std::exchange(other.effect_main_, nullptr);
    data_entry_ = std::exchange(other.data_entry_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

// error_ is left alone, so a failed Open's message survives a later move.
void PluginLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  effect_main_ = nullptr;
  data_entry_ = nullptr;
}

PluginLibrary PluginLibrary::Open(const std::string& path) {
  PluginLibrary lib;
  // RTLD_NOW resolves all the plug-in's symbols at load, so a missing dependency fails here rather
  // than during a command; RTLD_LOCAL keeps its symbols out of later lookups.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* why = dlerror();
    lib.error_ = "cannot open " + path + ": " + (why != nullptr ? why : "unknown error");
    return lib;
  }
  // Clears any pending error before dlsym.
  dlerror();
  void* main_sym = dlsym(h, "EffectMain");
  void* entry_sym = dlsym(h, "PluginDataEntryFunction");
  // Both exports are required; when both are absent the message names EffectMain. The module is
  // closed before returning, so nothing stays open.
  if (main_sym == nullptr || entry_sym == nullptr) {
    lib.error_ = path + ": missing export " +
                 (main_sym == nullptr ? "EffectMain" : "PluginDataEntryFunction");
    dlclose(h);
    return lib;
  }
  lib.handle_ = h;
  // POSIX guarantees that object and function pointers convert.
  lib.effect_main_ = reinterpret_cast<PF_EffectMainFunc>(main_sym);
  lib.data_entry_ = reinterpret_cast<PF_PluginDataEntryFunc>(entry_sym);
  return lib;
}

}  // namespace simhost
