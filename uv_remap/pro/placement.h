// qv-Mapvex Pro texture placement and contrast curve: the per-pixel numeric
// helpers of the kernels. Both run up to three times per pixel and tile, so
// they stay inline, allocate nothing and take no branch they don't need.
//
// The order of every double-precision step below is what saved projects
// render with; regrouping a sum or turning a multiplication by a reciprocal
// into a division changes the last bit of the texture position.
#pragma once

#include <cmath>
#include <cstdint>

#include "host_api/effect_api.h"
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

// Turns a tile-local texture coordinate (x, y), nominally 0 to 1, into a
// position in the texture's pixels: anchor, angle, zoom, corners, offset,
// then the repeat and mirror folds. A record without a texture world is
// treated as a texture of 0 x 0 pixels: the positions come out not-a-number
// and every fetch at them is transparent black.
inline void transform(double& x, double& y, const EffectData* E) {
  const PF_LayerDef* tex = E->texture;
  const double W = tex ? static_cast<double>(tex->width) : 0.0;
  const double H = tex ? static_cast<double>(tex->height) : 0.0;
  const double iW = 1.0 / W;
  const double iH = 1.0 / H;
  const double ax = static_cast<double>(E->anchorX);
  const double ay = static_cast<double>(E->anchorY);

  // Texture pixels, relative to the anchor.
  const double px = W * x - ax;
  const double py = H * y - ay;

  // Rotate and zoom about the anchor, back to fractions of the texture.
  const double rx = (E->angleCos * px - E->angleSin * py) / E->zoomX + ax;
  const double ry = ay + (E->angleCos * py + E->angleSin * px) / E->zoomY;
  x = iW * rx;
  y = iH * ry;

  // Stretch to the corner box and place.
  x = detail::CornerSpan(E->bottomRightX, E->topLeftX) * x;
  y = detail::CornerSpan(E->bottomRightY, E->topLeftY) * y;
  x = (W * E->offsetX + static_cast<double>(E->topLeftX)) + x;
  y = (H * E->offsetY + static_cast<double>(E->topLeftY)) + y;

  if (E->repeatX) {
    if (E->mirrorX) {
      double t = iW * x;
      if (!(t > 0.0)) t = 1.0 - t;
      x = std::fmod(W * 1000.0 + x, W);
      if (detail::OddCell(t)) x = W - x;
    }
    x = std::fmod(W * 10000.0 + x, W);
  }

  if (E->repeatY) {
    if (E->mirrorY) {
      // No second fold here: a mirrored Y may come out as exactly H.
      double t = iH * y;
      if (!(t > 0.0)) t = 1.0 - t;
      y = std::fmod(H * 1000.0 + y, H);
      if (detail::OddCell(t)) y = H - y;
    } else {
      y = std::fmod(H * 10000.0 + y, H);
    }
  }
}

// S-shaped power curve for U or V: a is the coordinate, p the setting from
// -1 to 1. A positive setting steepens the curve, a negative one flattens
// it; 0, 0.5 and 1 map to themselves.
inline double contrast(double a, double p) {
  constexpr double eps = static_cast<double>(0.00001f);  // 9.999999747378752e-06
  constexpr double hi = 1.0 - eps;                        // 0.9999900000002526
  const double d = std::fabs(p) * 0.5;
  const double m = eps < d ? d : eps;
  const double c = m > hi ? hi : (eps > d ? eps : d);
  const double e = p >= 0.0 ? 1.0 - c : 1.0 / (1.0 - c);
  const double k = 1.0 / e;
  if (a > 0.5) return 1.0 - std::pow((1.0 - a) * 2.0, k) * 0.5;
  return std::pow(a * 2.0, k) * 0.5;
}

}  // namespace uvremap_pro
