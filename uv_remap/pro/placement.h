// qv-Mapvex Pro texture placement and contrast curve, as the effect's rules
// name them: transform and contrast. The placement's per-render terms are
// made once (MakePlacement); Place() is the placement that tests call. Both
// forward to the kernels' own formulas (lane_kernel.h: Place, ContrastExponent
// and ContrastCurve), written once over a lane type and run here one lane
// wide, so the product has one formula of each.
//
// The order of every double-precision step there is what saved projects
// render with; regrouping a sum or turning a multiplication by a reciprocal
// into a division changes the last bit of the texture position.
#pragma once

#include <cstdint>

#include "host_api/effect_api.h"
#include "shell/lanes.h"
#include "uv_remap/pro/kernel_setup.h"
#include "uv_remap/pro/lane_kernel.h"
#include "uv_remap/pro/settings.h"

namespace uvremap_pro {

namespace detail {

// Corner box extent, with the wrap-around of 32-bit integer subtraction.
inline double CornerSpan(std::int32_t hi, std::int32_t lo) {
  return static_cast<double>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo)));
}

}  // namespace detail

// The placement terms of the settings. A record without a texture world is
// treated as a texture of 0 x 0 pixels: the positions come out not-a-number
// and every fetch at them is transparent black.
inline Placement MakePlacement(const EffectData* E) {
  const PF_LayerDef* tex = E->texture;
  Placement p;
  p.W = tex ? static_cast<double>(tex->width) : 0.0;
  p.H = tex ? static_cast<double>(tex->height) : 0.0;
  p.iW = 1.0 / p.W;
  p.iH = 1.0 / p.H;
  p.ax = static_cast<double>(E->anchorX);
  p.ay = static_cast<double>(E->anchorY);
  p.cosA = E->angleCos;
  p.sinA = E->angleSin;
  p.zoomX = E->zoomX;
  p.zoomY = E->zoomY;
  p.zoomXIsOne = E->zoomX == 1.0;
  p.zoomYIsOne = E->zoomY == 1.0;
  p.spanX = detail::CornerSpan(E->bottomRightX, E->topLeftX);
  p.spanY = detail::CornerSpan(E->bottomRightY, E->topLeftY);
  p.offX = p.W * E->offsetX + static_cast<double>(E->topLeftX);
  p.offY = p.H * E->offsetY + static_cast<double>(E->topLeftY);
  p.W1000 = p.W * 1000.0;
  p.W10000 = p.W * 10000.0;
  p.H1000 = p.H * 1000.0;
  p.H10000 = p.H * 10000.0;
  p.repeatX = E->repeatX != 0;
  p.repeatY = E->repeatY != 0;
  p.mirrorX = E->mirrorX != 0;
  p.mirrorY = E->mirrorY != 0;
  return p;
}

// Turns a tile-local texture coordinate (x, y), nominally 0 to 1, into a
// position in the texture's pixels: anchor, angle, zoom, corners, offset,
// then the repeat and mirror folds.
inline void Place(const Placement& p, double& x, double& y) {
  lanes_base::Place<shell::lanes_base::Lanes<1>>(p, x, y, true);
}

// Place() with the terms made from the record on the spot.
inline void transform(double& x, double& y, const EffectData* E) { Place(MakePlacement(E), x, y); }

// S-shaped power curve for U or V: a is the coordinate, p the setting from
// -1 to 1. A positive setting steepens the curve, a negative one flattens
// it; 0, 0.5 and 1 map to themselves.
inline double contrast(double a, double p) {
  return lanes_base::ContrastCurve<shell::lanes_base::Lanes<1>>(a, lanes_base::ContrastExponent(p));
}

}  // namespace uvremap_pro
