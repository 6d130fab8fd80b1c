// qv-Mapvex Pro as the shell runs it: the description the shell is
// instantiated with, put together from the effect's identity and settings
// (settings.h) and its kernels (kernels.h). Included by the plug-in file and
// by tests that drive the description itself.
#pragma once

#include "host_api/effect_api.h"
#include "shell/effect.h"
#include "uv_remap/pro/kernels.h"
#include "uv_remap/pro/settings.h"

namespace uvremap_pro {

// The description the shell is instantiated with (shell/effect.h).
struct Effect : Identity {
  using EffectData = uvremap_pro::EffectData;
  using RenderData = uvremap_pro::RenderData;

  static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output) {
    return uvremap_pro::ParamsSetup(in_data, out_data, params, output);
  }
  static PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* input, PF_LayerDef* output, RenderData* rd) {
    return uvremap_pro::ParamsAssign(in_data, out_data, params, input, output, rd);
  }
  // The kernels of one pixel, each gathering the render's settings itself.
  static void Process(A_long x, A_long y, PF_PixelFloat* p, const RenderData* rd) {
    uvremap_pro::Process(x, y, p, rd);
  }
  static void ProcessPixel16(A_long x, A_long y, PF_Pixel16* p, const RenderData* rd) {
    uvremap_pro::ProcessPixel16(x, y, p, rd);
  }
  static void ProcessPixel8(A_long x, A_long y, PF_Pixel* p, const RenderData* rd) {
    uvremap_pro::ProcessPixel8(x, y, p, rd);
  }
  // What the shell's in-place rows and the Premiere Pro loops run per pixel:
  // the kernels with the render's settings gathered once per row (once per
  // frame in the Premiere loops).
  using RowContext = uvremap_pro::RowContext;
  // Shared by the rows of one render: the 8-bit table of results.
  using RenderState = uvremap_pro::RenderState;
  using Rows = shell::InPlaceRows<Effect>;
};

}  // namespace uvremap_pro
