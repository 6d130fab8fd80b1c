// The matte kernel. The input is a position pass: red, green and blue hold the
// x, y and z of the surface point seen through the pixel. The kernel measures
// that point's distance from the picked point in units of the three radii (an
// ellipsoid), shapes it with the falloff exponent and the hardness curve, and
// mixes the grey matte over the pixel.
//
// Every step is one single-precision operation in a fixed order, constants
// included; rendered frames of saved projects depend on each bit, so no step
// may be widened to double, fused or reordered.
#pragma once

#include <math.h>

#include <cmath>

#include "host_api/effect_api.h"
#include "position_matte/settings.h"

namespace matte {

// Luma weights of the grey matte.
struct LumaWeights {
  float r, g, b;
};
constexpr LumaWeights kLumaSrgb = {0.2125f, 0.7154f, 0.0721f};
constexpr LumaWeights kLumaLinear = {0.299f, 0.587f, 0.114f};

// Added to the luma before the matte is divided by it.
constexpr float kLumaGuard = 0.00001f;

// Exponent of the hardness curve for h = 1 - hardness; used only where h > 0.
// Both logarithms are evaluated by the C runtime's logf, never folded at
// compile time, so the exponent is the one the runtime gives.
inline float HardnessExponent(float h) {
  if (!(h > 0.0f)) return 0.0f;
  volatile float half = 0.5f;
  return ::logf(h) / ::logf(half);
}

// The matte m mixed over the pixel that arrived as alpha, r, g, b. Any output
// mode other than the input shows the matte mixed over the pass.
inline void Mix(PF_PixelFloat* pixel, const EffectData& s, float alpha, float r, float g, float b,
                float m) {
  const float w = s.outputMode != MATTE_MODE_INPUT ? s.mix : 0.0f;
  const float u = 1.0f - w;
  pixel->alpha = (u + w) * alpha;
  pixel->red = u * r + m * w;
  pixel->green = u * g + m * w;
  pixel->blue = u * b + m * w;
}

// The kernel with the hardness exponent already worked out; e must be
// HardnessExponent(1 - s.hardness). The row callbacks compute e once per row.
inline void ProcessPixel(PF_PixelFloat* pixel, const EffectData& s, float e) {
  const float alpha = pixel->alpha;
  const float r = pixel->red;
  const float g = pixel->green;
  const float b = pixel->blue;

  // Offsets from the picked point in units of the radii.
  const float dX = (r - s.pointX) / s.radiusX;
  const float dY = (g - s.pointY) / s.radiusY;
  const float dZ = (b - s.pointZ) / s.radiusZ;

  // Closeness: 1 at the picked point, 0 on and outside the ellipsoid. The
  // negated tests also catch NaN.
  const float q = (dX * dX + dY * dY) + dZ * dZ;
  float c = 1.0f - ::sqrtf(q);
  if (!(c >= 0.0f)) c = 0.0f;

  // Where the closeness is +0 (on and outside the ellipsoid, most of a
  // frame) and the falloff positive, powf(+0, falloff) is +0 by the C
  // runtime's own rules: no call.
  float l = 0.0f;
  if (!(c == 0.0f && s.falloff > 0.0f)) {
    l = ::powf(c, s.falloff);
    if (l > 1.0f) {
      l = 1.0f;
    } else if (!(l >= 0.0f)) {
      l = 0.0f;
    }
  }

  // A matte of +0 grey is +0 whatever the hardness curve gives: the curve's
  // value at 0 is +0, 1, +infinity or NaN, its quotient by the guard times
  // +0 is +0 or NaN, and the clamp below turns NaN into +0. The luma and the
  // curve (a powf call) are then skipped.
  if (l == 0.0f && !std::signbit(l)) {
    Mix(pixel, s, alpha, r, g, b, 0.0f);
    return;
  }

  const LumaWeights& k = s.lumaMode == MATTE_LUMA_SRGB ? kLumaSrgb : kLumaLinear;
  const float luma = (l * k.r + l * k.g) + l * k.b;

  // Contrast curve (a gain function of the luma with gain `hardness`).
  const float h = 1.0f - s.hardness;
  float t;
  if (luma >= 0.5f) {
    t = h > 0.0f ? 2.0f - ::powf(2.0f - luma * 2.0f, e) : 2.0f;
  } else {
    t = h > 0.0f ? ::powf(luma * 2.0f, e) : 0.0f;
  }

  float m = ((t * 0.5f) / (luma + kLumaGuard)) * l;
  if (m > 1.0f) {
    m = 1.0f;
  } else if (!(m >= 0.0f)) {
    m = 0.0f;
  }

  Mix(pixel, s, alpha, r, g, b, m);
}

// The float kernel: changes one working pixel in place. x and y are not used:
// the matte depends on nothing but the pixel and the settings.
inline void Process(A_long /*x*/, A_long /*y*/, PF_PixelFloat* pixel, const RenderData* rd) {
  const EffectData& s = *rd->effectData;
  ProcessPixel(pixel, s, HardnessExponent(1.0f - s.hardness));
}

// The kernel with the hardness exponent, which depends only on the settings,
// worked out once: the shell builds one per row (once per frame in the
// Premiere loops) and the matte's converting rows do the same.
class RowContext {
 public:
  explicit RowContext(const RenderData* rd)
      : s_(*rd->effectData), e_(HardnessExponent(1.0f - s_.hardness)) {}
  void Float(A_long /*x*/, A_long /*y*/, PF_PixelFloat* pixel) const {
    ProcessPixel(pixel, s_, e_);
  }

 private:
  const EffectData& s_;
  float e_;
};

}  // namespace matte
