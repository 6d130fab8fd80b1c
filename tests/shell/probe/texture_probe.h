// A second small effect for the shell's tests, with a texture layer in its
// settings record. Its kernels write what they see of the texture, so a
// rendered frame tells which texture record the render handed them:
//   alpha = 0 no record, 1 the parameter's own record, 2 a copy of it that
//           differs only in having no data, 3 anything else
//   red   = 1 when the record has data
//   green = the record's width & 255, blue = its height & 255
// (integers at 8 and 16 bits; v * k8 in float, which converts back exactly).
#pragma once

#include "host_api/effect_api.h"
#include "shell/effect.h"
#include "shell/pixels.h"

namespace texture_probe {

enum : PF_ParamIndex { TEXTURE_INPUT = 0, TEXTURE_LAYER, TEXTURE_NUM_PARAMS };

struct EffectData {
  PF_LayerDef* texture;   // what the kernels read
  PF_LayerDef* assigned;  // the parameter's record, as ParamsAssign found it
};

using RenderData = shell::RenderDataT<EffectData>;

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);
PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* input, PF_LayerDef* output, RenderData* rd);

inline bool SameButData(const PF_LayerDef& a, const PF_LayerDef& b) {
  return a.reserved0 == b.reserved0 && a.reserved1 == b.reserved1 &&
         a.world_flags_ref == b.world_flags_ref && a.rowbytes == b.rowbytes && a.width == b.width &&
         a.height == b.height && a.extent_hint.left == b.extent_hint.left &&
         a.extent_hint.top == b.extent_hint.top && a.extent_hint.right == b.extent_hint.right &&
         a.extent_hint.bottom == b.extent_hint.bottom && a.world_flags == b.world_flags &&
         a.platform_ref == b.platform_ref && a.pix_aspect_ratio.num == b.pix_aspect_ratio.num &&
         a.pix_aspect_ratio.den == b.pix_aspect_ratio.den && a.origin_x == b.origin_x &&
         a.origin_y == b.origin_y && a.dephault == b.dephault;
}

// The four values of the table above.
struct Seen {
  int which, data, width, height;
};

inline Seen Look(const RenderData* rd) {
  const PF_LayerDef* t = rd->effectData->texture;
  const PF_LayerDef* a = rd->effectData->assigned;
  if (t == nullptr) return {0, 0, 0, 0};
  int which = 3;
  if (t == a)
    which = 1;
  else if (a != nullptr && t->data == nullptr && SameButData(*t, *a))
    which = 2;
  return {which, t->data != nullptr ? 1 : 0, t->width & 255, t->height & 255};
}

struct Effect {
  static constexpr const char* kName = "Texture Probe";
  static constexpr const char* kMatchName = "QVZD Texture Probe";
  static constexpr const char* kCategory = "orvel-dastin";
  static constexpr const char* kDescription = "Shell texture probe\rfor tests";
  static constexpr A_long kVersionMajor = 1;
  static constexpr A_long kVersionMinor = 0;
  static constexpr A_u_long kMyVersion = PF_VERSION(1, 0, 0, PF_Stage_DEVELOP, 0);
  static constexpr PF_OutFlags kOutFlags =
      PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_DEEP_COLOR_AWARE;
  static constexpr PF_OutFlags2 kOutFlags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER |
                                             PF_OutFlag2_FLOAT_COLOR_AWARE |
                                             PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
  static constexpr A_long kNumParams = TEXTURE_NUM_PARAMS;

  using EffectData = texture_probe::EffectData;
  using RenderData = texture_probe::RenderData;
  using Rows = shell::InPlaceRows<Effect>;

  static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output) {
    return texture_probe::ParamsSetup(in_data, out_data, params, output);
  }
  static PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* input, PF_LayerDef* output, RenderData* rd) {
    return texture_probe::ParamsAssign(in_data, out_data, params, input, output, rd);
  }

  static void Process(A_long, A_long, PF_PixelFloat* p, RenderData* rd) {
    const Seen s = Look(rd);
    p->alpha = float(s.which) * shell::k8;
    p->red = float(s.data) * shell::k8;
    p->green = float(s.width) * shell::k8;
    p->blue = float(s.height) * shell::k8;
  }
  static void ProcessPixel16(A_long, A_long, PF_Pixel16* p, RenderData* rd) {
    const Seen s = Look(rd);
    *p = PF_Pixel16{A_u_short(s.which), A_u_short(s.data), A_u_short(s.width), A_u_short(s.height)};
  }
  static void ProcessPixel8(A_long, A_long, PF_Pixel* p, RenderData* rd) {
    const Seen s = Look(rd);
    *p = PF_Pixel{A_u_char(s.which), A_u_char(s.data), A_u_char(s.width), A_u_char(s.height)};
  }
};

}  // namespace texture_probe
