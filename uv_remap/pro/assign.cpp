// qv-Mapvex Pro settings: the checked-out parameter values become the
// EffectData record before every render.
//
// Every conversion is exact to the bit, because the pixel code and therefore
// the look of saved projects depend on it: sliders are narrowed to single
// precision before any scaling, percent scaling is a single-precision
// multiplication by 0.01f, points and angles keep the upper 16 bits of their
// 16.16 value (the floor: whole pixels or whole degrees).
#include <cmath>

#include "shell/params.h"
#include "uv_remap/pro/settings.h"

namespace uvremap_pro {
namespace {

using shell::FixedFloor;

inline double Unscaled(const PF_ParamDef* p) { return static_cast<double>(shell::SliderValue(p)); }

inline double Percent(const PF_ParamDef* p) {
  return static_cast<double>(shell::SliderFraction(p));
}

// Overlap is half the slider's fraction.
inline double HalfPercent(const PF_ParamDef* p) {
  const float half = shell::SliderValue(p) * 0.5f;
  const float f = half * 0.01f;
  return static_cast<double>(f);
}

// -pi in single precision widened to double, and the double nearest 1/180.
constexpr double kMinusPiF = -3.1415927410125732;
constexpr double kOver180 = 0.005555555555555556;

}  // namespace

PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* /*input*/, PF_LayerDef* /*output*/, RenderData* rd) {
  if (const PF_Err err = shell::CheckAssignInputs(params, UVREMAP_NUM_PARAMS, rd)) return err;
  EffectData* E = rd->effectData;

  const PF_ParamDef* br = params[UVREMAP_BOTTOM_RIGHT_CORNER];
  const PF_ParamDef* tl = params[UVREMAP_TOP_LEFT_CORNER];
  const PF_ParamDef* an = params[UVREMAP_ANCHOR];
  E->bottomRightX = FixedFloor(br->u.td.x_value);
  E->bottomRightY = FixedFloor(br->u.td.y_value);
  E->topLeftX = FixedFloor(tl->u.td.x_value);
  E->topLeftY = FixedFloor(tl->u.td.y_value);
  E->anchorX = FixedFloor(an->u.td.x_value);
  E->anchorY = FixedFloor(an->u.td.y_value);

  E->invertU = shell::IsChecked(params[UVREMAP_INVERT_U]);
  E->invertV = shell::IsChecked(params[UVREMAP_INVERT_V]);
  E->outputMode = shell::PopupChoice(params[UVREMAP_OUTPUT]);

  E->blendX = Percent(params[UVREMAP_BLEND_X]);
  E->blendY = Percent(params[UVREMAP_BLEND_Y]);
  E->overlapX = HalfPercent(params[UVREMAP_OVERLAP_X]);
  E->overlapY = HalfPercent(params[UVREMAP_OVERLAP_Y]);
  E->tileX = Unscaled(params[UVREMAP_TILE_X]);
  E->tileY = Unscaled(params[UVREMAP_TILE_Y]);
  E->contrastU = Percent(params[UVREMAP_CONTRAST_U]);
  E->contrastV = Percent(params[UVREMAP_CONTRAST_V]);
  E->zoomX = Percent(params[UVREMAP_ZOOM_X]);
  E->zoomY = Percent(params[UVREMAP_ZOOM_Y]);

  // A positive angle turns the texture by a negative number of radians.
  const double degrees = static_cast<double>(FixedFloor(params[UVREMAP_ANGLE]->u.ad.value));
  const double a = (degrees * kMinusPiF) * kOver180;
  E->angleCos = std::cos(a);
  E->angleSin = std::sin(a);

  E->repeatX = shell::IsChecked(params[UVREMAP_REPEAT_X]);
  E->repeatY = shell::IsChecked(params[UVREMAP_REPEAT_Y]);
  E->mirrorX = shell::IsChecked(params[UVREMAP_MIRROR_X]);
  E->mirrorY = shell::IsChecked(params[UVREMAP_MIRROR_Y]);
  E->tileMirrorX = shell::IsChecked(params[UVREMAP_TILE_MIRROR_X]);
  E->tileMirrorY = shell::IsChecked(params[UVREMAP_TILE_MIRROR_Y]);
  E->offsetX = Unscaled(params[UVREMAP_OFFSET_X]);
  E->offsetY = Unscaled(params[UVREMAP_OFFSET_Y]);
  E->keepAlpha = shell::IsChecked(params[UVREMAP_KEEP_ALPHA]);
  E->useSubsampling = shell::IsChecked(params[UVREMAP_USE_SUBSAMPLING]);
  E->mix = shell::SliderFraction(params[UVREMAP_MIX]);

  // Valid only for this render: the record belongs to the render's checkout.
  E->texture = &params[UVREMAP_TEXTURE_IMAGE]->u.ld;
  return PF_Err_NONE;
}

}  // namespace uvremap_pro
