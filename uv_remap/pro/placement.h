// qv-Mapvex Pro texture placement and contrast curve, as the effect's rules
// name them: transform and contrast. Both forward to the kernels' own
// (lane_kernel.h: Place, ContrastExponent and ContrastCurve), so the product
// has one formula of each.
//
// The order of every double-precision step there is what saved projects
// render with; regrouping a sum or turning a multiplication by a reciprocal
// into a division changes the last bit of the texture position.
#pragma once

#include <cstdint>

#include "uv_remap/pro/kernel_setup.h"
#include "uv_remap/pro/lane_kernel.h"

// Declared ahead of effect.h, so that code pulled in through it can use them
// whichever header a file includes first.
namespace uvremap_pro {
struct EffectData;
inline void transform(double& x, double& y, const EffectData* E);
inline double contrast(double a, double p);
inline void MakePlacement(const EffectData* E, Placement* p);
}  // namespace uvremap_pro

#include "uv_remap/pro/effect.h"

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
inline void MakePlacement(const EffectData* E, Placement* p) {
  const PF_LayerDef* tex = E->texture;
  const double W = tex ? static_cast<double>(tex->width) : 0.0;
  const double H = tex ? static_cast<double>(tex->height) : 0.0;
  p->W = W;
  p->H = H;
  p->iW = 1.0 / W;
  p->iH = 1.0 / H;
  p->ax = static_cast<double>(E->anchorX);
  p->ay = static_cast<double>(E->anchorY);
  p->cosA = E->angleCos;
  p->sinA = E->angleSin;
  p->zoomX = E->zoomX;
  p->zoomY = E->zoomY;
  p->zoomXIsOne = E->zoomX == 1.0;
  p->zoomYIsOne = E->zoomY == 1.0;
  p->spanX = detail::CornerSpan(E->bottomRightX, E->topLeftX);
  p->spanY = detail::CornerSpan(E->bottomRightY, E->topLeftY);
  p->offX = W * E->offsetX + static_cast<double>(E->topLeftX);
  p->offY = H * E->offsetY + static_cast<double>(E->topLeftY);
  p->W1000 = W * 1000.0;
  p->W10000 = W * 10000.0;
  p->H1000 = H * 1000.0;
  p->H10000 = H * 10000.0;
  p->repeatX = E->repeatX != 0;
  p->repeatY = E->repeatY != 0;
  p->mirrorX = E->mirrorX != 0;
  p->mirrorY = E->mirrorY != 0;
}

// Turns a tile-local texture coordinate (x, y), nominally 0 to 1, into a
// position in the texture's pixels: anchor, angle, zoom, corners, offset,
// then the repeat and mirror folds.
inline void transform(double& x, double& y, const EffectData* E) {
  Placement p;
  MakePlacement(E, &p);
  lanes_base::Place<shell::lanes_base::Lanes<1>>(p, x, y, true);
}

// S-shaped power curve for U or V: a is the coordinate, p the setting from
// -1 to 1. A positive setting steepens the curve, a negative one flattens
// it; 0, 0.5 and 1 map to themselves.
inline double contrast(double a, double p) {
  return lanes_base::ContrastCurve<shell::lanes_base::Lanes<1>>(a, lanes_base::ContrastExponent(p));
}

}  // namespace uvremap_pro
