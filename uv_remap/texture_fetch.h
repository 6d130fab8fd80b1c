// Texture fetch shared by both UV remap editions: one texel of the texture
// world at a real position, bilinear or nearest, transparent black outside.
#pragma once

#include <cstring>

#include "host_api/effect_api.h"
#include "shell/pixels.h"

namespace uvremap {

// True when (x, y) lies inside a texture with pixels. The bounds are the
// width and height rounded to single precision, compared as doubles; a
// coordinate that is not a number is outside.
inline bool TexelInside(const PF_LayerDef* texture, double x, double y) {
  if (texture == nullptr || texture->data == nullptr) return false;
  const double w = static_cast<double>(static_cast<float>(texture->width));
  const double h = static_cast<double>(static_cast<float>(texture->height));
  return x >= 0.0 && y >= 0.0 && x < w && y < h;
}

// Records of either edition: `texture` (PF_LayerDef*) and `useSubsampling`.
template <class Record>
inline void subsample8(const Record* e, double x, double y, PF_Pixel* out) {
  std::memset(out, 0, sizeof *out);
  const PF_LayerDef* t = e->texture;
  if (!TexelInside(t, x, y)) return;
  if (e->useSubsampling)
    shell::bilinear8(t, x, y, out);
  else
    shell::nearest8(t, static_cast<A_long>(x), static_cast<A_long>(y), out);
}

template <class Record>
inline void subsample16(const Record* e, double x, double y, PF_Pixel16* out) {
  std::memset(out, 0, sizeof *out);
  const PF_LayerDef* t = e->texture;
  if (!TexelInside(t, x, y)) return;
  if (e->useSubsampling)
    shell::bilinear16(t, x, y, out);
  else
    shell::nearest16(t, static_cast<A_long>(x), static_cast<A_long>(y), out);
}

template <class Record>
inline void subsample_Float(const Record* e, double x, double y, PF_PixelFloat* out) {
  std::memset(out, 0, sizeof *out);
  const PF_LayerDef* t = e->texture;
  if (!TexelInside(t, x, y)) return;
  if (e->useSubsampling)
    shell::bilinear_Float(t, x, y, out);
  else
    shell::GetPixelFloat(t, static_cast<A_long>(x), static_cast<A_long>(y), out);
}

}  // namespace uvremap
