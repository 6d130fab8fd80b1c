// The plug-in's face towards the host: command dispatch and registration,
// generic over an effect description E (see shell/effect.h), and the macro
// that defines a plug-in file's two exported functions.
//
//   // plugin.cpp of an effect
//   #include "shell/entry.h"
//   #include "my_effect/effect.h"
//   QV_DEFINE_EFFECT_EXPORTS(my_effect::Effect)
#pragma once

#include <type_traits>

#include "host_api/effect_api.h"
#include "shell/do_render.h"
#include "shell/effect.h"
#include "shell/global.h"
#include "shell/render.h"
#include "shell/rows.h"
#include "shell/sequence.h"

namespace shell {

// Registration: the host's callback is called once with the effect's names,
// the entry point's name, the kind and the effect API version.
template <class E>
PF_Err PluginDataEntry(void* inPtr, PF_PluginDataCB callback) {
  if (callback == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  return callback(inPtr, E::kName, E::kMatchName, E::kCategory, "EffectMain",
                  A_long(PF_Kind_EFFECT), PF_PLUG_IN_VERSION, PF_PLUG_IN_SUBVERS,
                  PF_REGISTRATION_RESERVED_INFO);
}

namespace detail {

template <class E>
PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
    case PF_Cmd_GLOBAL_SETUP:
    case PF_Cmd_GLOBAL_SETDOWN:
    case PF_Cmd_PARAMS_SETUP:
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_SETDOWN:
    case PF_Cmd_RENDER:
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER:
      break;
    default:
      return PF_Err_NONE;
  }
  // Every handled command reads in_data; all but these two write out_data.
  if (in_data == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (out_data == nullptr && cmd != PF_Cmd_GLOBAL_SETDOWN && cmd != PF_Cmd_SMART_PRE_RENDER)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;

  switch (cmd) {
    case PF_Cmd_ABOUT:
      return About<E>(in_data, out_data, params, output);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup<E>(in_data, out_data, params, output);
    case PF_Cmd_GLOBAL_SETDOWN:
      return GlobalSetdown<E>(in_data);
    case PF_Cmd_PARAMS_SETUP:
      return E::ParamsSetup(in_data, out_data, params, output);
    case PF_Cmd_SEQUENCE_SETUP:
      return SequenceSetup<E>(in_data, out_data, params, output);
    case PF_Cmd_SEQUENCE_RESETUP:
      return SequenceResetup<E>(in_data, out_data, params, output);
    case PF_Cmd_SEQUENCE_SETDOWN:
      return SequenceSetdown<E>(in_data, out_data, params, output);
    case PF_Cmd_RENDER:
      return Render<E>(in_data, out_data, params, output);
    case PF_Cmd_SMART_PRE_RENDER:
      return SmartPreRender<E>(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
      return SmartRender<E>(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    default:
      return PF_Err_NONE;
  }
}

}  // namespace detail

// The host's command entry point. An error raised inside a handler comes back
// as its code when it carries one (a missing host suite raises 516), else as
// 512; no exception leaves this function.
template <class E>
PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                  PF_LayerDef* output, void* extra) noexcept {
  static_assert(E::kNumParams >= 1, "parameter 0 is the input layer");
  static_assert(std::is_same<typename E::RenderData, RenderDataT<typename E::EffectData>>::value,
                "RenderData is the shell's record over the effect's settings");
  try {
    return detail::Dispatch<E>(cmd, in_data, out_data, params, output, extra);
  } catch (PF_Err err) {
    return err;
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

}  // namespace shell

// Defines the plug-in file's two exports for effect E. Use once, at namespace
// scope, in exactly one source file of the plug-in.
#define QV_DEFINE_EFFECT_EXPORTS(E)                                                               \
  QV_EXPORT PF_Err PluginDataEntryFunction(                                                       \
      void* inPtr, PF_PluginDataCB inPluginDataCallBackPtr, void* /*inSPBasicSuitePtr*/,          \
      const A_char* /*inHostName*/, const A_char* /*inHostVersion*/) {                            \
    try {                                                                                         \
      return ::shell::PluginDataEntry<E>(inPtr, inPluginDataCallBackPtr);                         \
    } catch (...) {                                                                               \
      return PF_Err_INTERNAL_STRUCT_DAMAGED;                                                      \
    }                                                                                             \
  }                                                                                               \
  QV_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,               \
                              PF_ParamDef* params[], PF_LayerDef* output, void* extra) {          \
    return ::shell::EffectMain<E>(cmd, in_data, out_data, params, output, extra);                 \
  }                                                                                               \
  static_assert(                                                                                  \
      std::is_convertible<decltype(&EffectMain), PF_EffectMainFunc>::value &&                     \
          std::is_convertible<decltype(&PluginDataEntryFunction), PF_PluginDataEntryFunc>::value, \
      "the exports have the host's signatures");
