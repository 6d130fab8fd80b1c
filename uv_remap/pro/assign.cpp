// qv-Mapvex Pro settings: the checked-out parameter values become the
// EffectData record before every render.
//
// Every conversion is exact to the bit, because the pixel code and therefore
// the look of saved projects depend on it: sliders are narrowed to single
// precision before any scaling, percent scaling is a single-precision
// multiplication by 0.01f, points and angles keep the upper 16 bits of their
// 16.16 value.
#include <cmath>
#include <cstdint>

#include "uv_remap/pro/effect.h"

namespace uvremap_pro {
namespace {

// Whole pixels or degrees of a 16.16 value: the floor, as an arithmetic
// shift right by 16.
inline std::int32_t FixedFloor(PF_Fixed v) { return v >> 16; }

// A popup's choice as a zero-based index: the value less one, with the
// wrap-around of 32-bit integer subtraction (INT_MIN gives INT_MAX, a value
// outside the choices like any other).
inline std::int32_t PopupIndex(const PF_ParamDef* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p->u.pd.value) - 1u);
}

inline std::uint8_t Flag(const PF_ParamDef* p) { return p->u.bd.value > 0 ? 1 : 0; }

inline float Narrow(const PF_ParamDef* p) { return static_cast<float>(p->u.fs_d.value); }

inline double Unscaled(const PF_ParamDef* p) { return static_cast<double>(Narrow(p)); }

inline double Percent(const PF_ParamDef* p) {
  const float f = Narrow(p) * 0.01f;
  return static_cast<double>(f);
}

// Overlap is half the slider's fraction.
inline double HalfPercent(const PF_ParamDef* p) {
  const float half = Narrow(p) * 0.5f;
  const float f = half * 0.01f;
  return static_cast<double>(f);
}

// -pi in single precision widened to double, and the double nearest 1/180.
constexpr double kMinusPiF = -3.1415927410125732;
constexpr double kOver180 = 0.005555555555555556;

}  // namespace

PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* /*input*/, PF_LayerDef* /*output*/, RenderData* rd) {
  EffectData* E = rd ? rd->effectData : nullptr;
  if (E == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  const PF_ParamDef* br = params[UVREMAP_BOTTOM_RIGHT_CORNER];
  const PF_ParamDef* tl = params[UVREMAP_TOP_LEFT_CORNER];
  const PF_ParamDef* an = params[UVREMAP_ANCHOR];
  E->bottomRightX = FixedFloor(br->u.td.x_value);
  E->bottomRightY = FixedFloor(br->u.td.y_value);
  E->topLeftX = FixedFloor(tl->u.td.x_value);
  E->topLeftY = FixedFloor(tl->u.td.y_value);
  E->anchorX = FixedFloor(an->u.td.x_value);
  E->anchorY = FixedFloor(an->u.td.y_value);

  E->invertU = Flag(params[UVREMAP_INVERT_U]);
  E->invertV = Flag(params[UVREMAP_INVERT_V]);
  E->outputMode = PopupIndex(params[UVREMAP_OUTPUT]);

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

  E->repeatX = Flag(params[UVREMAP_REPEAT_X]);
  E->repeatY = Flag(params[UVREMAP_REPEAT_Y]);
  E->mirrorX = Flag(params[UVREMAP_MIRROR_X]);
  E->mirrorY = Flag(params[UVREMAP_MIRROR_Y]);
  E->tileMirrorX = Flag(params[UVREMAP_TILE_MIRROR_X]);
  E->tileMirrorY = Flag(params[UVREMAP_TILE_MIRROR_Y]);
  E->offsetX = Unscaled(params[UVREMAP_OFFSET_X]);
  E->offsetY = Unscaled(params[UVREMAP_OFFSET_Y]);
  E->keepAlpha = Flag(params[UVREMAP_KEEP_ALPHA]);
  E->useSubsampling = Flag(params[UVREMAP_USE_SUBSAMPLING]);
  E->mix = Narrow(params[UVREMAP_MIX]) * 0.01f;

  // Valid only for this render: the record belongs to the render's checkout.
  E->texture = &params[UVREMAP_TEXTURE_IMAGE]->u.ld;
  return PF_Err_NONE;
}

}  // namespace uvremap_pro
