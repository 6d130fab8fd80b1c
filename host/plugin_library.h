// The seam between the simulated host and the operating system's module
// loader: opens a plug-in file and finds its two exports. The host drives a
// plug-in only through these.
#pragma once

#include <string>

#include "host_api/effect_api.h"

namespace simhost {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(PluginLibrary&& other) noexcept;
  PluginLibrary& operator=(PluginLibrary&& other) noexcept;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Opens `path` (UTF-8) and resolves EffectMain and PluginDataEntryFunction.
  // On failure the result is not ok() and error() says why; nothing stays open.
  static PluginLibrary Open(const std::string& path);

  bool ok() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  PF_EffectMainFunc EffectMain() const { return effect_main_; }
  PF_PluginDataEntryFunc PluginDataEntryFunction() const { return data_entry_; }

 private:
  void Close();

  void* handle_ = nullptr;
  PF_EffectMainFunc effect_main_ = nullptr;
  PF_PluginDataEntryFunc data_entry_ = nullptr;
  std::string error_;
};

}  // namespace simhost
