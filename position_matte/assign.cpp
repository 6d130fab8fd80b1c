// Turns the checked-out parameter values into the settings record the kernel
// reads. The conversions are exact: one narrowing or one single-precision
// product each, so a saved project renders the same bits.
#include "position_matte/settings.h"
#include "shell/params.h"
#include "shell/pixels.h"

namespace matte {
namespace {

float ColorChannel(A_u_char c) { return static_cast<float>(c) * shell::k8; }

}  // namespace

PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* /*input*/, PF_LayerDef* /*output*/, RenderData* rd) {
  if (const PF_Err err = shell::CheckAssignInputs(params, MATTE_NUM_PARAMS, rd)) return err;
  EffectData* d = rd->effectData;

  d->lumaMode = shell::PopupChoice(params[MATTE_LUMA_MODE]);

  const PF_Pixel point = params[MATTE_POINT]->u.cd.value;  // alpha is not used
  d->pointX = ColorChannel(point.red);
  d->pointY = ColorChannel(point.green);
  d->pointZ = ColorChannel(point.blue);

  d->radiusX = shell::SliderValue(params[MATTE_RADIUS_X]);
  d->radiusY = shell::SliderValue(params[MATTE_RADIUS_Y]);
  d->radiusZ = shell::SliderValue(params[MATTE_RADIUS_Z]);
  d->falloff = shell::SliderValue(params[MATTE_FALLOFF]);
  d->hardness = shell::SliderValue(params[MATTE_HARDNESS]);
  d->mix = shell::SliderFraction(params[MATTE_MIX]);

  d->outputMode = shell::PopupChoice(params[MATTE_OUTPUT]);
  return PF_Err_NONE;
}

}  // namespace matte
