// Random qv-Mapvex Pro settings within the parameters' ranges (as the
// settings record holds them), textures and pixels, for the tests that
// compare the kernels with the step-by-step reference (reference.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host_api/effect_api.h"
#include "tests/support/random.h"
#include "tests/uv_remap_pro/rig.h"
#include "uv_remap/pro/settings.h"

namespace pro_random {

using pro_rig::Img;
using uvremap_pro::EffectData;

struct Random : qvtest::Random {
  // A slider value as the settings record holds it: through single precision.
  double Slider(double lo, double hi) { return double(float(lo + (hi - lo) * Unit())); }
};

// Settings within the parameters' ranges, with the special values (0, 1,
// whole tiles, no overlap) that the kernels treat apart coming up often.
inline EffectData RandomSettings(Random& r, PF_LayerDef* tex) {
  // Zeroing the whole record first gives every field not set below, and any padding, a value of
  // zero.
  EffectData e;
  std::memset(&e, 0, sizeof e);
  e.texture = tex;
  const int w = tex->width, h = tex->height;
  // Each corner and anchor keeps its default half the time; otherwise it is a whole value shifted
  // back by w (or h, or half of it), so corners can fall left of or beyond the texture.
  e.topLeftX = r.Chance(50) ? 0 : r.Below(2 * w + 1) - w;
  e.topLeftY = r.Chance(50) ? 0 : r.Below(2 * h + 1) - h;
  e.bottomRightX = r.Chance(50) ? w : r.Below(3 * w + 1) - w;
  e.bottomRightY = r.Chance(50) ? h : r.Below(3 * h + 1) - h;
  e.anchorX = r.Chance(50) ? w / 2 : r.Below(2 * w + 1) - w / 2;
  e.anchorY = r.Chance(50) ? h / 2 : r.Below(2 * h + 1) - h / 2;
  e.invertU = r.Chance(30);
  e.invertV = r.Chance(70);
  // Mode 2, the tiled path in the reference, is picked 90% of the time; the other 10% picks
  // between modes 0 and 1, which return early.
  e.outputMode = r.Chance(10) ? r.Below(2) : 2;
  // pct returns the exact zero value zeroPercent of the time; otherwise it returns a slider value
  // times 0.01f in single precision, so a slider of 50 gives 0.5.
  const auto pct = [&](double lo, double hi, int zeroPercent, double zero) {
    return r.Chance(zeroPercent) ? zero : double(float(r.Slider(lo, hi)) * 0.01f);
  };
  e.blendX = pct(0, 100, 40, 0.0);
  e.blendY = pct(0, 100, 40, 0.0);
  // Overlap is halved on top of the percent scaling, so a slider in 0..100 gives at most 0.5 of a
  // tile.
  e.overlapX = r.Chance(40) ? 0.0 : double(float(r.Slider(0, 100)) * 0.5f * 0.01f);
  e.overlapY = r.Chance(40) ? 0.0 : double(float(r.Slider(0, 100)) * 0.5f * 0.01f);
  // The tile count is exactly 1, a whole count from Below(4) plus one, or a fractional slider
  // value.
  e.tileX = r.Chance(40) ? 1.0 : r.Chance(30) ? double(1 + r.Below(4)) : r.Slider(0.1, 4);
  e.tileY = r.Chance(40) ? 1.0 : r.Chance(30) ? double(1 + r.Below(4)) : r.Slider(0.1, 4);
  e.contrastU = pct(-100, 100, 50, 0.0);
  e.contrastV = pct(-100, 100, 50, 0.0);
  e.zoomX = pct(1, 500, 40, 1.0);
  e.zoomY = pct(1, 500, 40, 1.0);
  // A whole value from Below(721) minus 360 is turned into an angle with single-precision
  // constants, as the settings record computes it.
  const double a = (double(r.Below(721) - 360) * -3.1415927410125732) * 0.005555555555555556;
  e.angleCos = r.Chance(40) ? 1.0 : std::cos(a);
  // An exact cosine of 1 is paired with a sine of -0.0, the default placement's pair, even when it
  // comes from cos(0).
  e.angleSin = e.angleCos == 1.0 ? -0.0 : std::sin(a);
  e.repeatX = r.Chance(50);
  e.repeatY = r.Chance(50);
  e.mirrorX = r.Chance(50);
  e.mirrorY = r.Chance(50);
  e.tileMirrorX = r.Chance(40);
  e.tileMirrorY = r.Chance(40);
  e.offsetX = r.Chance(50) ? 0.0 : r.Slider(-1, 1);
  e.offsetY = r.Chance(50) ? 0.0 : r.Slider(-1, 1);
  e.keepAlpha = r.Chance(60);
  e.useSubsampling = r.Chance(60);
  e.mix = r.Chance(50) ? 1.0f : r.Chance(20) ? 0.0f : float(r.Slider(0, 100)) * 0.01f;
  return e;
}

// The six sizes include a single column and a single row, where the last column or row is its own
// bilinear neighbour.
template <class Pixel>
Img<Pixel> RandomTexture(Random& r, Pixel (*make)(Random&)) {
  static const int sizes[][2] = {{8, 8}, {13, 7}, {1, 5}, {6, 1}, {37, 23}, {3, 3}};
  const auto& sz = sizes[r.Below(6)];
  Img<Pixel> t(sz[0], sz[1]);
  for (int y = 0; y < sz[1]; ++y)
    for (int x = 0; x < sz[0]; ++x) t.at(x, y) = make(r);
  return t;
}

// Copies the first sizeof p bytes of a random 64-bit word, so any 8-bit bit pattern can occur.
inline PF_Pixel Any8(Random& r) {
  const std::uint64_t v = r.Next();
  PF_Pixel p;
  std::memcpy(&p, &v, sizeof p);
  return p;
}
// Each 16-bit channel is drawn below 32769, so none goes past 32768.
inline PF_Pixel16 Any16(Random& r) {
  const auto c = [&] { return A_u_short(r.Below(32769)); };
  return PF_Pixel16{c(), c(), c(), c()};
}
// Channels run from -0.2 toward 1.2, past both ends of 0..1, to exercise out-of-range float
// values.
inline PF_PixelFloat AnyF(Random& r) {
  const auto c = [&] { return float(r.Unit() * 1.4 - 0.2); };
  return PF_PixelFloat{c(), c(), c(), c()};
}

}  // namespace pro_random
