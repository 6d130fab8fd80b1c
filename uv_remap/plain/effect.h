// qv-Mapvex (plain edition) as the shell runs it: the description the shell
// is instantiated with, put together from the effect's identity and settings
// (settings.h) and its kernels (kernels.h). Included by the plug-in file and
// by tests that drive the description itself.
#pragma once

#include "host_api/effect_api.h"
#include "shell/effect.h"
#include "uv_remap/plain/kernels.h"
#include "uv_remap/plain/settings.h"

namespace uvremap_plain {

// The description the shell is instantiated with (shell/effect.h).
struct Effect : Identity {
  using EffectData = uvremap_plain::EffectData;
  using RenderData = uvremap_plain::RenderData;

  static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output) {
    return uvremap_plain::ParamsSetup(in_data, out_data, params, output);
  }
  static PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* input, PF_LayerDef* output, RenderData* rd) {
    return uvremap_plain::ParamsAssign(in_data, out_data, params, input, output, rd);
  }

  // Row callbacks: copy each pixel to the output and run the kernel of its
  // depth there (the Premiere Pro loops run Process on a float copy).
  using Rows = shell::InPlaceRows<Effect>;

  static void Process(A_long x, A_long y, PF_PixelFloat* p, const RenderData* rd) {
    uvremap_plain::Process(x, y, p, rd);
  }
  static void ProcessPixel16(A_long x, A_long y, PF_Pixel16* p, const RenderData* rd) {
    uvremap_plain::ProcessPixel16(x, y, p, rd);
  }
  static void ProcessPixel8(A_long x, A_long y, PF_Pixel* p, const RenderData* rd) {
    uvremap_plain::ProcessPixel8(x, y, p, rd);
  }
};

}  // namespace uvremap_plain
