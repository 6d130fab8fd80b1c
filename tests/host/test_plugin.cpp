// A tiny effect used only to exercise the simulated host end to end: it
// keeps a global and a sequence handle, adds a slider and a layer
// parameter, and renders 8-bit frames by adding the slider to red.
#include <cstring>

#include "host_api/suites.h"

namespace {

// Serves as the plugin's registration name and as the start of the About message.
constexpr char kName[] = "Host Probe";

// Passed to AddGain as its refcon: width is the destination width, and gain is the slider value
// read at render time.
struct Rows {
  A_long width;
  A_long gain;
};

// Because the iterate area is one column wide, each call gets the start of a row and walks width
// pixels itself. Red wraps modulo 256 (red 254 with gain 3 gives 1), and the other channels are
// copied unchanged.
PF_Err AddGain(void* refcon, A_long, A_long, PF_Pixel* in, PF_Pixel* out) {
  const Rows* r = static_cast<const Rows*>(refcon);
  for (A_long i = 0; i < r->width; ++i) {
    out[i] = in[i];
    out[i].red = A_u_char(in[i].red + r->gain);
  }
  return PF_Err_NONE;
}

PF_Err Draw(PF_InData* in, PF_LayerDef* src, PF_LayerDef* dst) {
  PF_ParamDef gain;
  std::memset(&gain, 0, sizeof(gain));
  // Parameter index 1 is the Gain slider, since index 0 is the input layer. Zeroing it first means
  // the value reads 0 if the host leaves it unwritten.
  in->inter.checkout_param(in->effect_ref, 1, in->current_time, in->time_step, in->time_scale,
                           &gain);
  Rows rows{dst->width, gain.u.sd.value};
  const void* suite = nullptr;
  PF_Err err = in->pica_basicP->AcquireSuite(kPFIterate8Suite, 1, &suite);
  if (err == PF_Err_NONE && suite != nullptr) {
    // The area runs from column 0 to 1 and covers every row, so the iteration makes one callback
    // per row rather than one per pixel.
    const PF_LRect area{0, 0, 1, dst->height};
    const PF_Point origin{0, 0};
    err = static_cast<const PF_Iterate8Suite1*>(suite)->iterate_origin(
        in, 0, dst->height, src, &area, &origin, &rows, AddGain, dst);
  }
  // Releases the suite whenever it was obtained or its acquisition reported success.
  if (suite != nullptr || err == PF_Err_NONE) in->pica_basicP->ReleaseSuite(kPFIterate8Suite, 1);
  const PF_Err checkin = in->inter.checkin_param(in->effect_ref, &gain);
  // The check-in always runs, but an iteration error takes precedence over a check-in error.
  return err != PF_Err_NONE ? err : checkin;
}

}  // namespace

QV_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      out->my_version = PF_VERSION(1, 0, 0, PF_Stage_DEVELOP, 0);
      // Global setup allocates a 24-byte handle, and a null handle is reported as out of memory.
      out->global_data = in->utils->host_new_handle(24);
      return out->global_data != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
    case PF_Cmd_GLOBAL_SETDOWN:
      if (in->global_data != nullptr) in->utils->host_dispose_handle(in->global_data);
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP: {
      PF_ParamDef d;
      std::memset(&d, 0, sizeof(d));
      d.param_type = PF_Param_SLIDER;
      std::strcpy(d.name, "Gain");
      // The slider defaults to 3 and allows up to 255, with a minimum of 0 left by the memset.
      d.u.sd.value = d.u.sd.dephault = 3;
      d.u.sd.valid_max = 255;
      PF_Err err = in->inter.add_param(in->effect_ref, -1, &d);
      if (err != PF_Err_NONE) return err;
      std::memset(&d, 0, sizeof(d));
      d.param_type = PF_Param_LAYER;
      std::strcpy(d.name, "Texture");
      d.u.ld.dephault = PF_LayerDefault_NONE;
      err = in->inter.add_param(in->effect_ref, -1, &d);
      // The count is the input layer plus the two parameters added above.
      out->num_params = 3;
      return err;
    }
    case PF_Cmd_SEQUENCE_SETUP:
      // A null handle is not treated as an error here, and sequence setdown skips disposing a null
      // handle.
      out->sequence_data = in->utils->host_new_handle(8);
      return PF_Err_NONE;
    case PF_Cmd_SEQUENCE_SETDOWN:
      if (in->sequence_data != nullptr) in->utils->host_dispose_handle(in->sequence_data);
      out->sequence_data = nullptr;
      return PF_Err_NONE;
    case PF_Cmd_ABOUT: {
      const void* suite = nullptr;
      if (in->pica_basicP->AcquireSuite(kPFANSISuite, 1, &suite) != PF_Err_NONE) return 516;
      // Writes "Host Probe, v1.0" into the return message.
      static_cast<const PF_ANSICallbacksSuite1*>(suite)->sprintf(out->return_msg, "%s, v%d.%d",
                                                                 kName, 1, 0);
      in->pica_basicP->ReleaseSuite(kPFANSISuite, 1);
      return PF_Err_NONE;
    }
    case PF_Cmd_SMART_PRE_RENDER: {
      auto* x = static_cast<PF_PreRenderExtra*>(extra);
      PF_CheckoutResult r;
      std::memset(&r, 0, sizeof(r));
      // Requests layer 0 under checkout id 0 for the host's output request. The result rects are
      // copied back even when the checkout fails, and are zero from the memset in that case.
      const PF_Err err = x->cb->checkout_layer(in->effect_ref, 0, 0, &x->input->output_request,
                                               in->current_time, in->time_step, in->time_scale, &r);
      x->output->result_rect = r.result_rect;
      x->output->max_result_rect = r.max_result_rect;
      return err;
    }
    case PF_Cmd_SMART_RENDER: {
      auto* x = static_cast<PF_SmartRenderExtra*>(extra);
      PF_LayerDef* src = nullptr;
      PF_LayerDef* dst = nullptr;
      PF_Err err = x->cb->checkout_layer_pixels(in->effect_ref, 0, &src);
      // The output is checked out only after the input pixels were obtained.
      if (err == PF_Err_NONE) err = x->cb->checkout_output(in->effect_ref, &dst);
      return err != PF_Err_NONE ? err : Draw(in, src, dst);
    }
    case PF_Cmd_RENDER:
      // Non-smart render reads the source from the input layer parameter.
      return Draw(in, &params[0]->u.ld, output);
    default:
      // Every other command is accepted without doing anything.
      return PF_Err_NONE;
  }
}

#ifndef PROBE_WITHOUT_REGISTRATION
// Registers EffectMain by name as an effect; defining PROBE_WITHOUT_REGISTRATION leaves this entry
// out of the build.
QV_EXPORT PF_Err PluginDataEntryFunction(void* in_ptr, PF_PluginDataCB cb, void*, const A_char*,
                                         const A_char*) {
  return cb(in_ptr, kName, "QV Host Probe", "Probes", "EffectMain", A_long(PF_Kind_EFFECT),
            PF_PLUG_IN_VERSION, PF_PLUG_IN_SUBVERS, PF_REGISTRATION_RESERVED_INFO);
}
#endif
