// Per-instance (sequence) data: a host handle sized exactly to the effect's
// settings record. It is created zeroed, brought to size when the host hands
// one back, and freed at set-down. Renders require it but fill a settings
// record of their own (shell/render.h).
#pragma once

#include <cstring>

#include "host_api/effect_api.h"

namespace shell {

// Size of the sequence handle: the effect's settings record.
template <class E>
constexpr A_u_longlong SequenceDataSize() {
  return sizeof(typename E::EffectData);
}

namespace detail {

template <class E>
PF_Err NewSequenceHandle(PF_InData* in_data, PF_OutData* out_data) {
  const PF_UtilCallbacks* u = in_data->utils;
  PF_Handle h = u->host_new_handle(SequenceDataSize<E>());
  if (h != nullptr && *h == nullptr) {
    // A handle without a block is no record: give it back, report failure.
    u->host_dispose_handle(h);
    h = nullptr;
  }
  out_data->sequence_data = h;
  if (h == nullptr) {
    u->ansi.strcpy(out_data->return_msg, "Internal Error");
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  out_data->flat_sdata_size = A_long(SequenceDataSize<E>());
  std::memset(*h, 0, SequenceDataSize<E>());
  return PF_Err_NONE;
}

// A handle the host hands back keeps its bytes; only its size is corrected.
// A failed resize is reported (the host's error, or 512 when it claimed
// success); the handle then stays too small and renders refuse it.
template <class E>
PF_Err ResizeSequenceHandle(PF_InData* in_data) {
  const PF_UtilCallbacks* u = in_data->utils;
  if (u->host_get_handle_size(in_data->sequence_data) == SequenceDataSize<E>()) return PF_Err_NONE;
  const PF_Err err = u->host_resize_handle(SequenceDataSize<E>(), &in_data->sequence_data);
  if (err != PF_Err_NONE) return err;
  if (in_data->sequence_data == nullptr ||
      u->host_get_handle_size(in_data->sequence_data) != SequenceDataSize<E>())
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  return PF_Err_NONE;
}

template <class E>
PF_Err SetupSequenceHandle(PF_InData* in_data, PF_OutData* out_data) {
  if (in_data->utils == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (in_data->sequence_data == nullptr) return NewSequenceHandle<E>(in_data, out_data);
  return ResizeSequenceHandle<E>(in_data);
}

}  // namespace detail

// PF_Cmd_SEQUENCE_SETUP.
template <class E>
PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                     PF_LayerDef* /*output*/) {
  return detail::SetupSequenceHandle<E>(in_data, out_data);
}

// PF_Cmd_SEQUENCE_RESETUP: the same as set-up.
template <class E>
PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                       PF_LayerDef* /*output*/) {
  return detail::SetupSequenceHandle<E>(in_data, out_data);
}

// PF_Cmd_SEQUENCE_SETDOWN.
template <class E>
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                       PF_LayerDef* /*output*/) {
  if (in_data->sequence_data == nullptr) return PF_Err_NONE;
  if (in_data->utils == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  in_data->utils->host_dispose_handle(in_data->sequence_data);
  out_data->sequence_data = nullptr;
  in_data->sequence_data = nullptr;
  return PF_Err_NONE;
}

// True when the instance's sequence handle holds a whole settings record.
template <class E>
bool HasSequenceRecord(const PF_InData* in_data) {
  PF_Handle h = in_data->sequence_data;
  if (h == nullptr || *h == nullptr || in_data->utils == nullptr) return false;
  return in_data->utils->host_get_handle_size(h) >= SequenceDataSize<E>();
}

}  // namespace shell
