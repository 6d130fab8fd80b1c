// qv-Mapvex Pro texture placement and contrast curve: the per-pixel numeric
// helpers of the kernels. Both run up to three times per pixel and tile, so
// they stay inline, allocate nothing and take no branch they don't need. The
// placement's per-render terms are made once (MakePlacement); Place() is the
// placement that renders run and tests call.
//
// The order of every double-precision step below is what saved projects
// render with; regrouping a sum or turning a multiplication by a reciprocal
// into a division changes the last bit of the texture position.
#pragma once

#include <cmath>
#include <cstdint>

#include "host_api/effect_api.h"
#include "shell/pixels.h"
#include "uv_remap/pro/settings.h"

namespace uvremap_pro {

namespace detail {

// The cell index of a mirrored repeat is t truncated to a 32-bit integer;
// a t outside the 32-bit range (or not a number) counts as an even cell.
inline bool OddCell(double t) {
  if (!(t > -2147483649.0 && t < 2147483648.0)) return false;
  return static_cast<std::int32_t>(t) % 2 == 1;
}

// Corner box extent, with the wrap-around of 32-bit integer subtraction.
inline double CornerSpan(std::int32_t hi, std::int32_t lo) {
  return static_cast<double>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo)));
}

}  // namespace detail

// The terms of the placement that depend only on the render's settings,
// each formed once from the settings record.
struct Placement {
  double W, H;      // texture size (0 x 0 without a texture world)
  double iW, iH;    // 1 / W, 1 / H
  double ax, ay;    // anchor
  double cos, sin;  // angle
  double zoomX, zoomY;
  bool zoomXIsOne, zoomYIsOne;  // a quotient by exactly 1 is its dividend, bit for bit
  double spanX, spanY;          // corner box extent
  double offX, offY;            // W * offsetX + topLeftX, H * offsetY + topLeftY
  double W1000, W10000, H1000, H10000;
  bool repeatX, mirrorX, repeatY, mirrorY;
};

inline Placement MakePlacement(const EffectData* E) {
  const PF_LayerDef* tex = E->texture;
  Placement p;
  p.W = tex ? static_cast<double>(tex->width) : 0.0;
  p.H = tex ? static_cast<double>(tex->height) : 0.0;
  p.iW = 1.0 / p.W;
  p.iH = 1.0 / p.H;
  p.ax = static_cast<double>(E->anchorX);
  p.ay = static_cast<double>(E->anchorY);
  p.cos = E->angleCos;
  p.sin = E->angleSin;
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
  p.mirrorX = E->mirrorX != 0;
  p.repeatY = E->repeatY != 0;
  p.mirrorY = E->mirrorY != 0;
  return p;
}

// Turns a tile-local texture coordinate (x, y), nominally 0 to 1, into a
// position in the texture's pixels: anchor, angle, zoom, corners, offset,
// then the repeat and mirror folds. A record without a texture world is
// treated as a texture of 0 x 0 pixels: the positions come out not-a-number
// and every fetch at them is transparent black.
QV_FORCE_INLINE void Place(const Placement& p, double& x, double& y) {
  // Texture pixels, relative to the anchor.
  const double px = p.W * x - p.ax;
  const double py = p.H * y - p.ay;

  // Rotate and zoom about the anchor, back to fractions of the texture.
  double rx = p.cos * px - p.sin * py;
  double ry = p.cos * py + p.sin * px;
  if (!p.zoomXIsOne) rx = rx / p.zoomX;
  if (!p.zoomYIsOne) ry = ry / p.zoomY;
  rx = rx + p.ax;
  ry = p.ay + ry;
  x = p.iW * rx;
  y = p.iH * ry;

  // Stretch to the corner box and place.
  x = p.spanX * x;
  y = p.spanY * y;
  x = p.offX + x;
  y = p.offY + y;

  if (p.repeatX) {
    if (p.mirrorX) {
      double t = p.iW * x;
      if (!(t > 0.0)) t = 1.0 - t;
      x = std::fmod(p.W1000 + x, p.W);
      if (detail::OddCell(t)) x = p.W - x;
    }
    x = std::fmod(p.W10000 + x, p.W);
  }

  if (p.repeatY) {
    if (p.mirrorY) {
      // No second fold here: a mirrored Y may come out as exactly H.
      double t = p.iH * y;
      if (!(t > 0.0)) t = 1.0 - t;
      y = std::fmod(p.H1000 + y, p.H);
      if (detail::OddCell(t)) y = p.H - y;
    } else {
      y = std::fmod(p.H10000 + y, p.H);
    }
  }
}

// Place() with the terms made from the record on the spot.
inline void transform(double& x, double& y, const EffectData* E) { Place(MakePlacement(E), x, y); }

// S-shaped power curve for U or V: a is the coordinate, p the setting from
// -1 to 1. A positive setting steepens the curve, a negative one flattens
// it; 0, 0.5 and 1 map to themselves.
inline double contrast(double a, double p) {
  constexpr double eps = static_cast<double>(0.00001f);  // 9.999999747378752e-06
  constexpr double hi = 1.0 - eps;                       // 0.9999900000002526
  const double d = std::fabs(p) * 0.5;
  const double m = eps < d ? d : eps;
  const double c = m > hi ? hi : (eps > d ? eps : d);
  const double e = p >= 0.0 ? 1.0 - c : 1.0 / (1.0 - c);
  const double k = 1.0 / e;
  if (a > 0.5) return 1.0 - std::pow((1.0 - a) * 2.0, k) * 0.5;
  return std::pow(a * 2.0, k) * 0.5;
}

}  // namespace uvremap_pro
