// Texture fetch of the UV remap effect: one texel of the texture world at a
// real position, bilinear or nearest, transparent black outside.
// FetchTexel() is the rule as qv-Mapvex runs it, its bounds made once per
// fetch. qv-Mapvex Pro's kernels run the same rule over lanes of pixels
// (uv_remap/pro/lane_kernel.h: SampleTexture) with the bounds made here
// (TexelBound) once per render; the tests compare both bilinear samplers
// with the pixel layer's, bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_api/effect_api.h"
#include "shell/pixels.h"

namespace uvremap {

// A texture side as the fetch compares positions with it: the size rounded
// to single precision, but never more than the size itself. Sizes up to 2^24
// (and every other size single precision holds) keep their bound; larger
// sizes that round up would let a position past the last column or row in.
inline double TexelBound(A_long size) {
  const double exact = static_cast<double>(size);
  const double single = static_cast<double>(static_cast<float>(size));
  return single < exact ? single : exact;
}

// A texture as the fetch tests positions against it, for pixels of one type:
// whether it has such pixels (a texture layer of another depth, with rows too
// short for its width in these pixels or marked deep for an 8-bit read, has
// none) and its bounds (TexelBound). Made once per render, or per fetch.
template <class Pixel>
struct TexelBounds {
  bool pixels = false;
  double maxX = 0.0, maxY = 0.0;

  TexelBounds() = default;
  explicit TexelBounds(const PF_LayerDef* texture) {
    pixels = shell::HoldsPixels<Pixel>(texture);
    if (texture) {
      maxX = TexelBound(texture->width);
      maxY = TexelBound(texture->height);
    }
  }
  // True when (x, y) lies inside; a coordinate that is not a number is outside.
  bool Inside(double x, double y) const {
    return pixels && x >= 0.0 && y >= 0.0 && x < maxX && y < maxY;
  }
};

// The bilinear sampler of texture fetches: shell's bilinear8, bilinear16 and
// bilinear_Float, with the four channels computed two at a time in
// double-precision lanes. Each lane runs exactly the scalar sampler's
// operations on its channel (no fused multiply-adds: contraction is off), so
// every result has the same bits.
#if defined(__GNUC__) || defined(__clang__)
typedef double Lanes2 __attribute__((vector_size(16)));

template <class Pixel>
QV_FORCE_INLINE void Bilinear(const PF_LayerDef* world, double x, double y, Pixel* out) {
  const auto c = shell::detail::FetchCorners<Pixel>(world, x, y);
  const double fx = c.fx;
  const double fy = c.fy;
  const Pixel& p00 = c.p00;
  const Pixel& p10 = c.p10;
  const Pixel& p01 = c.p01;
  const Pixel& p11 = c.p11;
  const Lanes2 FX = {fx, fx}, FY = {fy, fy};
  const Lanes2 GX = {1.0 - fx, 1.0 - fx}, GY = {1.0 - fy, 1.0 - fy};
  auto lerp = [&](Lanes2 a00, Lanes2 a10, Lanes2 a01, Lanes2 a11) {
    return (a00 * GX + a10 * FX) * GY + (a01 * GX + a11 * FX) * FY;
  };
  const Lanes2 ar =
      lerp(Lanes2{double(p00.alpha), double(p00.red)}, Lanes2{double(p10.alpha), double(p10.red)},
           Lanes2{double(p01.alpha), double(p01.red)}, Lanes2{double(p11.alpha), double(p11.red)});
  const Lanes2 gb = lerp(
      Lanes2{double(p00.green), double(p00.blue)}, Lanes2{double(p10.green), double(p10.blue)},
      Lanes2{double(p01.green), double(p01.blue)}, Lanes2{double(p11.green), double(p11.blue)});
  Pixel r;
  if constexpr (sizeof(Pixel) == sizeof(PF_PixelFloat)) {
    r.alpha = static_cast<float>(ar[0]);
    r.red = static_cast<float>(ar[1]);
    r.green = static_cast<float>(gb[0]);
    r.blue = static_cast<float>(gb[1]);
  } else {
    // Truncated toward zero, kept by the low 8 or 16 bits.
    typedef decltype(r.alpha) Ch;
    auto low = [](double v) {
      return static_cast<Ch>(static_cast<std::uint64_t>(shell::TruncToInt64(v)));
    };
    r.alpha = low(ar[0]);
    r.red = low(ar[1]);
    r.green = low(gb[0]);
    r.blue = low(gb[1]);
  }
  *out = r;
}
#else
inline void Bilinear(const PF_LayerDef* w, double x, double y, PF_Pixel* out) {
  shell::bilinear8(w, x, y, out);
}
inline void Bilinear(const PF_LayerDef* w, double x, double y, PF_Pixel16* out) {
  shell::bilinear16(w, x, y, out);
}
inline void Bilinear(const PF_LayerDef* w, double x, double y, PF_PixelFloat* out) {
  shell::bilinear_Float(w, x, y, out);
}
#endif

// The texel at (x, y): transparent black outside the bounds, else the
// bilinear sample or the pixel at the truncated position.
template <class Pixel>
QV_FORCE_INLINE void FetchTexel(const PF_LayerDef* texture, const TexelBounds<Pixel>& bounds,
                                bool bilinear, double x, double y, Pixel* out) {
  std::memset(out, 0, sizeof *out);
  if (!bounds.Inside(x, y)) return;
  if (bilinear)
    Bilinear(texture, x, y, out);
  else
    *out = *shell::PixelAt<const Pixel>(texture, static_cast<A_long>(x), static_cast<A_long>(y));
}

// Records of either edition: `texture` (PF_LayerDef*) and `useSubsampling`.
template <class Record, class Pixel>
inline void subsample(const Record* e, double x, double y, Pixel* out) {
  FetchTexel(e->texture, TexelBounds<Pixel>(e->texture), e->useSubsampling != 0, x, y, out);
}

template <class Record>
inline void subsample8(const Record* e, double x, double y, PF_Pixel* out) {
  subsample(e, x, y, out);
}
template <class Record>
inline void subsample16(const Record* e, double x, double y, PF_Pixel16* out) {
  subsample(e, x, y, out);
}
template <class Record>
inline void subsample_Float(const Record* e, double x, double y, PF_PixelFloat* out) {
  subsample(e, x, y, out);
}

}  // namespace uvremap
