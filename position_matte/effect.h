// qv-Kovril as the shell runs it: the description the shell is instantiated
// with, put together from the effect's identity and settings (settings.h),
// its kernel (kernel.h) and its row callbacks (rows.h). Included by the
// plug-in file and by tests that drive the description itself.
#pragma once

#include "host_api/effect_api.h"
#include "position_matte/kernel.h"
#include "position_matte/rows.h"
#include "position_matte/settings.h"
#include "shell/effect.h"

namespace matte {

// The description the shell is instantiated with (shell/effect.h).
struct Effect : Identity {
  using EffectData = matte::EffectData;
  using RenderData = matte::RenderData;

  static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output) {
    return matte::ParamsSetup(in_data, out_data, params, output);
  }
  static PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* input, PF_LayerDef* output, RenderData* rd) {
    return matte::ParamsAssign(in_data, out_data, params, input, output, rd);
  }

  // One float kernel for every depth.
  static void Process(A_long x, A_long y, PF_PixelFloat* p, const RenderData* rd) {
    matte::Process(x, y, p, rd);
  }
  // The kernel with the hardness exponent worked out once per row: what the
  // shell's float rows run per pixel, and the Premiere Pro loops once per
  // frame on a float copy of each pixel.
  using RowContext = matte::RowContext;
  // The matte's own row callbacks: 8- and 16-bit rows go through a float copy.
  using Rows = matte::Rows;
};

}  // namespace matte
