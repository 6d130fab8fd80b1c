// Module loading on Windows: LoadLibraryW / GetProcAddress.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "host/plugin_library.h"

namespace simhost {

namespace {

// Converts UTF-8 to UTF-16 for LoadLibraryW: the first call measures and the second fills. The
// length is passed explicitly, so no terminator is counted; an empty input returns early with an
// empty result.
std::wstring Widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  // With a null buffer and zero size the call only returns how many wide characters the conversion
  // needs.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

// Casts a procedure address to a typed function pointer without a
// cast-function-type warning.
template <class F>
F ProcAs(FARPROC p) {
  // Copies the pointer's bits; the static_assert makes sure both types have the same size, so
  // memcpy neither truncates nor over-reads.
  F f;
  static_assert(sizeof(f) == sizeof(p), "function pointer size");
  memcpy(&f, &p, sizeof(f));
  return f;
}

}  // namespace

PluginLibrary::~PluginLibrary() { Close(); }

PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept { *this = std::move(other); }

// Closes whatever this object holds, then takes other's module and export pointers, leaving other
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
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  effect_main_ = nullptr;
  data_entry_ = nullptr;
}

PluginLibrary PluginLibrary::Open(const std::string& path) {
  PluginLibrary lib;
  // The path is widened so that UTF-8 paths with non-ASCII characters open through the
  // wide-character loader.
  HMODULE h = LoadLibraryW(Widen(path).c_str());
  if (h == nullptr) {
    // The message carries the numeric system error code, not its text.
    lib.error_ = "cannot open " + path + ": error " + std::to_string(GetLastError());
    return lib;
  }
  FARPROC main_sym = GetProcAddress(h, "EffectMain");
  FARPROC entry_sym = GetProcAddress(h, "PluginDataEntryFunction");
  // Both exports are required; when both are absent the message names EffectMain. FreeLibrary runs
  // before returning, so nothing stays loaded.
  if (main_sym == nullptr || entry_sym == nullptr) {
    lib.error_ = path + ": missing export " +
                 (main_sym == nullptr ? "EffectMain" : "PluginDataEntryFunction");
    FreeLibrary(h);
    return lib;
  }
  lib.handle_ = h;
  lib.effect_main_ = ProcAs<PF_EffectMainFunc>(main_sym);
  lib.data_entry_ = ProcAs<PF_PluginDataEntryFunc>(entry_sym);
  return lib;
}

}  // namespace simhost
