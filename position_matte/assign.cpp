// Turns the checked-out parameter values into the settings record the kernel
// reads. The conversions are exact: one narrowing or one single-precision
// product each, so a saved project renders the same bits.
#include <cstdint>

#include "position_matte/effect.h"
#include "shell/pixels.h"

namespace matte {
namespace {

float ColorChannel(A_u_char c) { return static_cast<float>(c) * shell::k8; }

// A popup's choice as a zero-based index: the value less one, with the
// wrap-around of 32-bit integer subtraction (INT_MIN gives INT_MAX, a value
// outside the choices like any other).
std::int32_t PopupIndex(const PF_ParamDef* def) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(def->u.pd.value) - 1u);
}

float Slider(const PF_ParamDef* def) { return static_cast<float>(def->u.fs_d.value); }

}  // namespace

PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* /*input*/, PF_LayerDef* /*output*/, RenderData* rd) {
  EffectData* d = rd->effectData;
  if (d == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  d->lumaMode = PopupIndex(params[MATTE_LUMA_MODE]);

  const PF_Pixel point = params[MATTE_POINT]->u.cd.value;  // alpha is not used
  d->pointX = ColorChannel(point.red);
  d->pointY = ColorChannel(point.green);
  d->pointZ = ColorChannel(point.blue);

  d->radiusX = Slider(params[MATTE_RADIUS_X]);
  d->radiusY = Slider(params[MATTE_RADIUS_Y]);
  d->radiusZ = Slider(params[MATTE_RADIUS_Z]);
  d->falloff = Slider(params[MATTE_FALLOFF]);
  d->hardness = Slider(params[MATTE_HARDNESS]);
  d->mix = Slider(params[MATTE_MIX]) * 0.01f;

  d->outputMode = PopupIndex(params[MATTE_OUTPUT]);
  return PF_Err_NONE;
}

}  // namespace matte
