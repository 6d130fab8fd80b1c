// The render commands. Each render fills a settings record of its own (on the
// render command's stack, reached through RenderData::effectData), so that
// several frames of one instance can render at once without sharing it. The
// sequence data must still exist and hold a whole record.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "host_api/effect_api.h"
#include "host_api/suite_handler.h"
#include "shell/do_render.h"
#include "shell/sequence.h"

namespace shell {

namespace detail {

// The parameter definitions of one render, indexed by parameter index;
// element 0 (the input layer) stays null.
template <class E>
class ParamCheckout {
 public:
  static constexpr A_long kCount = E::kNumParams;

  explicit ParamCheckout(PF_InData* in_data) : in_data_(in_data) {}
  ParamCheckout(const ParamCheckout&) = delete;
  ParamCheckout& operator=(const ParamCheckout&) = delete;
  ~ParamCheckout() { CheckinAll(); }

  // Every parameter at the current time into a zero-filled record; a failed
  // checkout leaves the zeros and is not reported.
  void CheckoutAll() {
    for (A_long i = 1; i < kCount; ++i) {
      defs_[i] = new PF_ParamDef;
      std::memset(defs_[i], 0, sizeof(PF_ParamDef));
      in_data_->inter.checkout_param(in_data_->effect_ref, i, in_data_->current_time,
                                     in_data_->time_step, in_data_->time_scale, defs_[i]);
    }
  }

  // Checks in and frees every record made, in index order; the first failing
  // check-in's error is the result.
  PF_Err CheckinAll() noexcept {
    PF_Err first = PF_Err_NONE;
    for (A_long i = 1; i < kCount; ++i) {
      if (defs_[i] == nullptr) continue;
      const PF_Err err = in_data_->inter.checkin_param(in_data_->effect_ref, defs_[i]);
      if (first == PF_Err_NONE) first = err;
      delete defs_[i];
      defs_[i] = nullptr;
    }
    return first;
  }

  PF_ParamDef** array() { return defs_; }

 private:
  PF_InData* in_data_;
  PF_ParamDef* defs_[kCount] = {};
};

// Steps shared by both render commands once the input and output worlds are
// known.
template <class E>
PF_Err RenderFrame(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef* input,
                   PF_LayerDef* output) {
  using EffectData = typename E::EffectData;
  using RenderData = typename E::RenderData;
  static_assert(std::is_trivially_copyable<EffectData>::value, "the settings record is plain data");

  EffectData settings;
  std::memset(&settings, 0, sizeof settings);

  ParamCheckout<E> params(in_data);
  params.CheckoutAll();

  RenderData rd;
  std::memset(&rd, 0, sizeof rd);
  rd.effectData = &settings;
  rd.inData = in_data;
  rd.input = input;
  rd.output = output;

  E::ParamsAssign(in_data, out_data, params.array(), input, output, &rd);
  PF_Err err = DoRender<E>(in_data, input, &rd, output);
  const PF_Err checkin = params.CheckinAll();
  if (err == PF_Err_NONE) err = checkin;
  return err;
}

}  // namespace detail

// PF_Cmd_RENDER: input layer from parameter 0, output from the command.
template <class E>
PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
              PF_LayerDef* output) {
  if (!HasSequenceRecord<E>(in_data)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (params == nullptr || params[0] == nullptr || output == nullptr)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  return detail::RenderFrame<E>(in_data, out_data, &params[0]->u.ld, output);
}

// PF_Cmd_SMART_PRE_RENDER: the input is asked for exactly the output's
// request; the result rectangles are what the input can supply.
template <class E>
PF_Err SmartPreRender(PF_InData* in_data, PF_OutData* /*out_data*/, PF_PreRenderExtra* extra) {
  if (extra == nullptr || extra->input == nullptr || extra->output == nullptr ||
      extra->cb == nullptr)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const PF_RenderRequest request = extra->input->output_request;
  PF_CheckoutResult result;
  std::memset(&result, 0, sizeof result);
  const PF_Err err =
      extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                in_data->time_step, in_data->time_scale, &result);
  UnionLRect(&result.result_rect, &extra->output->result_rect);
  UnionLRect(&result.max_result_rect, &extra->output->max_result_rect);
  return err;
}

// PF_Cmd_SMART_RENDER: input pixels and output world checked out from the
// host; the command's own parameter array and output are not used.
template <class E>
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  if (!HasSequenceRecord<E>(in_data)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (extra == nullptr || extra->cb == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  PF_EffectWorld* input = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
  if (err != PF_Err_NONE) return err;
  PF_EffectWorld* output = nullptr;
  err = extra->cb->checkout_output(in_data->effect_ref, &output);
  if (err != PF_Err_NONE) return err;
  // A checkout that succeeds without a world leaves nothing to render.
  if (input == nullptr || output == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  return detail::RenderFrame<E>(in_data, out_data, input, output);
}

}  // namespace shell
