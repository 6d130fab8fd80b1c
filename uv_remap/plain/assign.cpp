// qv-Mapvex settings: the checked-out parameter values turned into the
// settings record before every render. The conversions are exact and must
// stay so (saved projects render through them).
#include "shell/params.h"
#include "uv_remap/plain/settings.h"

namespace uvremap_plain {

PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* /*input*/, PF_LayerDef* /*output*/, RenderData* rd) {
  if (const PF_Err err = shell::CheckAssignInputs(params, UVREMAP_PLAIN_NUM_PARAMS, rd)) return err;

  EffectData* e = rd->effectData;
  e->texture = &params[UVREMAP_PLAIN_TEXTURE_IMAGE]->u.ld;
  e->useOriginalAlpha = shell::IsChecked(params[UVREMAP_PLAIN_USE_ORIGINAL_ALPHA]);
  e->useSubsampling = shell::IsChecked(params[UVREMAP_PLAIN_USE_SUBSAMPLING]);
  e->repeat = shell::IsChecked(params[UVREMAP_PLAIN_REPEAT_TEXTURE]);
  // Whole pixels, rounded toward minus infinity.
  e->sizeX = shell::FixedFloor(params[UVREMAP_PLAIN_TEXTURE_SIZE]->u.td.x_value);
  e->sizeY = shell::FixedFloor(params[UVREMAP_PLAIN_TEXTURE_SIZE]->u.td.y_value);
  // Rounded to single precision and widened back.
  e->offsetX = static_cast<double>(shell::SliderValue(params[UVREMAP_PLAIN_TEXTURE_OFFSET_X]));
  e->offsetY = static_cast<double>(shell::SliderValue(params[UVREMAP_PLAIN_TEXTURE_OFFSET_Y]));
  e->tileX = params[UVREMAP_PLAIN_TILE_X]->u.sd.value;
  e->tileY = params[UVREMAP_PLAIN_TILE_Y]->u.sd.value;
  e->mix = shell::SliderFraction(params[UVREMAP_PLAIN_MIX]);  // Mix 10 gives 0.099999994f
  return PF_Err_NONE;
}

}  // namespace uvremap_plain
