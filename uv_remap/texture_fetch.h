// Texture fetch shared by both UV remap editions: one texel of the texture
// world at a real position, bilinear or nearest, transparent black outside.
#pragma once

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

// True when (x, y) lies inside a texture with pixels of the type read. A
// texture layer of another depth (rows too short for its width in these
// pixels, or marked deep for an 8-bit read) has no pixels. A coordinate that
// is not a number is outside.
template <class Pixel>
inline bool TexelInside(const PF_LayerDef* texture, double x, double y) {
  if (!shell::HoldsPixels<Pixel>(texture)) return false;
  return x >= 0.0 && y >= 0.0 && x < TexelBound(texture->width) &&
         y < TexelBound(texture->height);
}

// Records of either edition: `texture` (PF_LayerDef*) and `useSubsampling`.
template <class Record>
inline void subsample8(const Record* e, double x, double y, PF_Pixel* out) {
  std::memset(out, 0, sizeof *out);
  const PF_LayerDef* t = e->texture;
  if (!TexelInside<PF_Pixel>(t, x, y)) return;
  if (e->useSubsampling)
    shell::bilinear8(t, x, y, out);
  else
    shell::nearest8(t, static_cast<A_long>(x), static_cast<A_long>(y), out);
}

template <class Record>
inline void subsample16(const Record* e, double x, double y, PF_Pixel16* out) {
  std::memset(out, 0, sizeof *out);
  const PF_LayerDef* t = e->texture;
  if (!TexelInside<PF_Pixel16>(t, x, y)) return;
  if (e->useSubsampling)
    shell::bilinear16(t, x, y, out);
  else
    shell::nearest16(t, static_cast<A_long>(x), static_cast<A_long>(y), out);
}

template <class Record>
inline void subsample_Float(const Record* e, double x, double y, PF_PixelFloat* out) {
  std::memset(out, 0, sizeof *out);
  const PF_LayerDef* t = e->texture;
  if (!TexelInside<PF_PixelFloat>(t, x, y)) return;
  if (e->useSubsampling)
    shell::bilinear_Float(t, x, y, out);
  else
    shell::GetPixelFloat(t, static_cast<A_long>(x), static_cast<A_long>(y), out);
}

}  // namespace uvremap
