// qv-Mapvex per-pixel kernels. The row callbacks have already copied the UV
// pass pixel into the output pixel; each kernel turns its red and green into
// a position on a sizeX x sizeY texture grid, fetches the texel there and
// mixes it over the pixel, in place.
//
// Every step is fixed to the bit (single or double precision as written,
// order of terms, truncation): saved projects must render as they always
// have.
#pragma once

#include <cmath>
#include <cstdint>

#include "host_api/effect_api.h"
#include "shell/pixels.h"
#include "uv_remap/plain/settings.h"
#include "uv_remap/texture_fetch.h"

namespace uvremap_plain {
namespace detail {

// Texel channels as fractions, in the working precision of the kernels.
struct Texel {
  float alpha, red, green, blue;
};

// Position on the texture grid of a pass pixel whose red and green are given
// as fractions (1 = full). Green 1 addresses the top row.
inline void GridPosition(const EffectData* e, float r0, float g0, double* x, double* y) {
  double u = static_cast<double>(r0) + e->offsetX;
  double v = static_cast<double>(1.0f - g0) + e->offsetY;
  if (e->tileX > 1) u = u * static_cast<double>(e->tileX);
  if (e->tileY > 1) v = v * static_cast<double>(e->tileY);
  if (e->repeat) {
    u = u - std::floor(u);
    v = v - std::floor(v);
  }
  const double sx = static_cast<double>(e->sizeX);
  const double sy = static_cast<double>(e->sizeY);
  double px = (sx - 1.0) * u + 0.5;
  double py = (sy - 1.0) * v + 0.5;
  // Upper clamp only: positions left of or above the grid stay where they are.
  if (px > sx - 1.5) px = sx - 1.5;
  if (py > sy - 1.5) py = sy - 1.5;
  *x = px;
  *y = py;
}

// Truncation toward zero to 32 bits; false for values outside that range and
// for values that are not a number.
inline bool TruncToInt32(double v, A_long* out) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
  *out = static_cast<A_long>(v);
  return true;
}

// The Premiere Pro fetch of the float kernel: the effect's input layer at the
// truncated position, read through the render's pixel reader, no
// interpolation; transparent black outside the input, and everywhere on an
// input the reader can't read (no pixels, or of another depth).
inline void FetchInput(const RenderData* rd, double x, double y, PF_PixelFloat* out) {
  *out = PF_PixelFloat{0.0f, 0.0f, 0.0f, 0.0f};
  const PF_LayerDef* in = rd->input;
  if (!shell::ReaderFits(rd->getPixel, in)) return;
  A_long ix = 0;
  A_long iy = 0;
  if (!TruncToInt32(x, &ix) || !TruncToInt32(y, &iy)) return;
  if (ix < 0 || ix >= in->width || iy < 0 || iy >= in->height) return;
  rd->getPixel(in, ix, iy, out);
}

// Original alpha (colour weighted by the texel's alpha, alpha from the pass)
// and the clamp of every channel to [0, 1]; not-a-number becomes 0.
inline float Clamp01(float c) {
  if (c > 1.0f) c = 1.0f;
  if (!(c >= 0.0f)) c = 0.0f;
  return c;
}

inline Texel Shape(const EffectData* e, Texel t, float a0) {
  if (e->useOriginalAlpha) {
    t.red = t.red * t.alpha;
    t.green = t.green * t.alpha;
    t.blue = t.blue * t.alpha;
    t.alpha = a0;
  }
  t.alpha = Clamp01(t.alpha);
  t.red = Clamp01(t.red);
  t.green = Clamp01(t.green);
  t.blue = Clamp01(t.blue);
  return t;
}

// Integer result: trunc((1 - m) * c0 + (t * full) * m), single precision in
// this order, the low bits of the truncated value kept.
inline std::uint64_t MixInt(float c0, float t, float full, float m) {
  const float a = (1.0f - m) * c0;
  const float b = (t * full) * m;
  const float s = a + b;
  return static_cast<std::uint64_t>(shell::TruncToInt64(s));
}

}  // namespace detail

// Float kernel. Under Premiere Pro the texel comes from the effect's input
// layer at the truncated position (the texture layer is not consulted).
inline void Process(A_long /*x*/, A_long /*y*/, PF_PixelFloat* p, const RenderData* rd) {
  const EffectData* e = rd->effectData;
  const float a0 = p->alpha;
  const float r0 = p->red;
  const float g0 = p->green;
  const float b0 = p->blue;

  double x = 0.0;
  double y = 0.0;
  detail::GridPosition(e, r0, g0, &x, &y);

  PF_PixelFloat t;
  if (rd->inData != nullptr && rd->inData->appl_id == PF_APPL_ID_PREMIERE)
    detail::FetchInput(rd, x, y, &t);
  else
    uvremap::subsample_Float(e, x, y, &t);

  const detail::Texel s = detail::Shape(e, detail::Texel{t.alpha, t.red, t.green, t.blue}, a0);
  const float m = e->mix;
  const float k = 1.0f - m;
  p->red = k * r0 + m * s.red;
  p->green = k * g0 + m * s.green;
  p->blue = k * b0 + m * s.blue;
  p->alpha = k * a0 + m * s.alpha;
}

namespace detail {

// What differs between the two integer depths: the channel scale k (channel
// to fraction), the full value (fraction back to channel), the fetch.
template <class Pixel>
struct IntDepth;

template <>
struct IntDepth<PF_Pixel> {
  static constexpr float k = shell::k8;
  static constexpr float full = 255.0f;
  static constexpr std::uint64_t mask = 0xFFu;
  static void Fetch(const EffectData* e, double x, double y, PF_Pixel* t) {
    uvremap::subsample8(e, x, y, t);
  }
};

template <>
struct IntDepth<PF_Pixel16> {
  static constexpr float k = shell::k16;
  static constexpr float full = 32768.0f;
  static constexpr std::uint64_t mask = 0xFFFFu;
  static void Fetch(const EffectData* e, double x, double y, PF_Pixel16* t) {
    uvremap::subsample16(e, x, y, t);
  }
};

// The integer kernels: channels to fractions by one single-precision product,
// the texel likewise, the result truncated and stored by its low bits.
template <class Pixel>
inline void ProcessInt(Pixel* p, const RenderData* rd) {
  using D = IntDepth<Pixel>;
  using Chan = decltype(p->alpha);
  const EffectData* e = rd->effectData;
  const Pixel in = *p;
  const float a0 = static_cast<float>(in.alpha) * D::k;
  const float r0 = static_cast<float>(in.red) * D::k;
  const float g0 = static_cast<float>(in.green) * D::k;

  double x = 0.0;
  double y = 0.0;
  GridPosition(e, r0, g0, &x, &y);

  Pixel t;
  D::Fetch(e, x, y, &t);
  const Texel s =
      Shape(e,
            Texel{static_cast<float>(t.alpha) * D::k, static_cast<float>(t.red) * D::k,
                  static_cast<float>(t.green) * D::k, static_cast<float>(t.blue) * D::k},
            a0);

  const float m = e->mix;
  auto mix = [&](Chan c0, float tc) {
    return static_cast<Chan>(MixInt(static_cast<float>(c0), tc, D::full, m) & D::mask);
  };
  p->red = mix(in.red, s.red);
  p->green = mix(in.green, s.green);
  p->blue = mix(in.blue, s.blue);
  p->alpha = mix(in.alpha, s.alpha);
}

}  // namespace detail

// 16-bit kernel (white 32768).
inline void ProcessPixel16(A_long /*x*/, A_long /*y*/, PF_Pixel16* p, const RenderData* rd) {
  detail::ProcessInt(p, rd);
}

// 8-bit kernel (white 255).
inline void ProcessPixel8(A_long /*x*/, A_long /*y*/, PF_Pixel* p, const RenderData* rd) {
  detail::ProcessInt(p, rd);
}

}  // namespace uvremap_plain
