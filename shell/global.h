// Plug-in wide commands: global set-up and set-down, and the About text.
#pragma once

#include <cstdint>

#include "host_api/effect_api.h"
#include "host_api/suite_handler.h"
#include "host_api/suites.h"

namespace shell {

// The plug-in's global record, kept in a 24-byte host handle from a
// successful GlobalSetup until GlobalSetdown. Nothing reads it in between; it
// exists for the host's sake.
struct GlobalData {
  A_u_char initialized;    // 1 once GlobalSetup has filled the record
  AEGP_PluginID pluginId;  // written only by AEGP_RegisterWithAEGP
  A_u_longlong reserved1;
  A_u_longlong reserved2;
};
static_assert(sizeof(GlobalData) == 24, "the global handle holds 24 bytes");

inline bool IsPremiere(const PF_InData* in_data) { return in_data->appl_id == PF_APPL_ID_PREMIERE; }

// Acquires a suite straight through the basic suite and gives it back when
// the scope ends. An acquire that reported success still holds the suite even
// when it handed back no pointer, so it is released as well.
template <class Suite>
class ScopedSuite {
 public:
  ScopedSuite(const SPBasicSuite* basic, const char* name, A_long version)
      : basic_(basic), name_(name), version_(version) {
    const void* p = nullptr;
    err_ = basic_->AcquireSuite(name_, version_, &p);
    suite_ = static_cast<const Suite*>(p);
    held_ = err_ == 0 || suite_ != nullptr;
  }
  ~ScopedSuite() { Release(); }
  ScopedSuite(const ScopedSuite&) = delete;
  ScopedSuite& operator=(const ScopedSuite&) = delete;

  SPErr error() const { return err_; }
  const Suite* get() const { return err_ == 0 ? suite_ : nullptr; }
  const Suite* pointer() const { return suite_; }
  void Release() noexcept {
    if (held_) {
      held_ = false;
      basic_->ReleaseSuite(name_, version_);
    }
  }

 private:
  const SPBasicSuite* basic_;
  const char* name_;
  A_long version_;
  SPErr err_ = 0;
  const Suite* suite_ = nullptr;
  bool held_ = false;
};

// PF_Cmd_GLOBAL_SETUP: version and flags, the BGRA format under Premiere Pro,
// the global record and (outside Premiere Pro) the AEGP registration.
template <class E>
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  out_data->my_version = E::kMyVersion;
  out_data->out_flags = E::kOutFlags;
  out_data->out_flags2 = E::kOutFlags2;

  const bool premiere = IsPremiere(in_data);
  if (premiere) {
    out_data->out_flags &= ~PF_OutFlags(PF_OutFlag_DEEP_COLOR_AWARE);
    out_data->out_flags2 &= ~PF_OutFlags2(PF_OutFlag2_FLOAT_COLOR_AWARE);
    // Without the suite no format is declared and set-up goes on.
    if (in_data->pica_basicP != nullptr) {
      ScopedSuite<PF_PixelFormatSuite1> formats(in_data->pica_basicP, kPFPixelFormatSuite,
                                                kPFPixelFormatSuiteVersion1);
      if (const PF_PixelFormatSuite1* s = formats.pointer()) {
        s->ClearSupportedPixelFormats(in_data->effect_ref);
        s->AddSupportedPixelFormat(in_data->effect_ref, PrPixelFormat_BGRA_4444_8u);
      }
    }
  }

  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const PF_HandleSuite2* hs = suites.HandleSuite2();
  PF_Handle h = hs->host_new_handle(sizeof(GlobalData));
  if (h == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  auto* g = static_cast<GlobalData*>(hs->host_lock_handle(h));
  if (g == nullptr) {
    // Nothing is written through a lock that gave no block.
    hs->host_unlock_handle(h);
    hs->host_dispose_handle(h);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  g->initialized = 1;
  g->reserved1 = 0;
  g->reserved2 = 0;

  PF_Err err = PF_Err_NONE;
  bool stored = false;
  try {
    if (premiere) {
      out_data->global_data = h;
      stored = true;
    } else {
      err = suites.UtilitySuite7()->AEGP_RegisterWithAEGP(nullptr, E::kName, &g->pluginId);
      if (err == PF_Err_NONE) {
        out_data->global_data = h;
        stored = true;
      }
    }
  } catch (...) {
    // A missing utility suite: the host never learns of the handle.
    hs->host_unlock_handle(h);
    hs->host_dispose_handle(h);
    throw;
  }
  hs->host_unlock_handle(h);
  if (!stored) hs->host_dispose_handle(h);
  return err;
}

// PF_Cmd_GLOBAL_SETDOWN: frees the global record.
template <class E>
PF_Err GlobalSetdown(PF_InData* in_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  if (in_data->global_data != nullptr)
    suites.HandleSuite2()->host_dispose_handle(in_data->global_data);
  return PF_Err_NONE;
}

// PF_Cmd_ABOUT: "<name>, v<major>.<minor>\r<description>"; nothing under
// Premiere Pro.
template <class E>
PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
             PF_LayerDef* /*output*/) {
  if (IsPremiere(in_data)) return PF_Err_NONE;
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  suites.ANSICallbacksSuite1()->sprintf(out_data->return_msg, "%s, v%d.%d\r%s", E::kName,
                                        int(E::kVersionMajor), int(E::kVersionMinor),
                                        E::kDescription);
  return PF_Err_NONE;
}

}  // namespace shell
