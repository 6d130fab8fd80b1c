// qv-Mapvex Pro kernels called directly: pixel buffers, small named textures,
// the settings record at the parameters' defaults, and the render record the
// kernels read. Shared by the kernel tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "shell/pixels.h"
#include "tests/support/image.h"
#include "uv_remap/pro/kernels.h"
#include "uv_remap/pro/settings.h"

namespace pro_rig {

using uvremap_pro::EffectData;
using uvremap_pro::RenderData;

// Kernel inputs and outputs (tests/support/image.h).
template <class Pixel>
using Img = qvtest::Image<Pixel>;

// Texel (c, r) of an 8 x 8 texture: red and green name it, alpha and blue fixed.
inline PF_Pixel Tex8(int c, int r) {
  return PF_Pixel{200, A_u_char(10 + 30 * c), A_u_char(5 + 25 * r), 77};
}
inline PF_Pixel16 Tex16(int c, int r) {
  return PF_Pixel16{30000, A_u_short(1000 + 4000 * c), A_u_short(500 + 3000 * r), 1234};
}
inline PF_PixelFloat TexF(int c, int r) {
  return PF_PixelFloat{0.75f, 0.125f * float(c), 0.0625f * float(r), 0.25f};
}

template <class Pixel>
Img<Pixel> Texture(Pixel (*texel)(int, int), int w = 8, int h = 8) {
  Img<Pixel> t(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) t.at(c, r) = texel(c, r);
  return t;
}

// The parameters' defaults as the settings record holds them, for a texture
// of W x H pixels; nearest sampling so that expected texels are exact.
inline EffectData Defaults(PF_LayerDef* tex) {
  EffectData e;
  std::memset(&e, 0, sizeof e);
  const A_long w = tex ? tex->width : 0, h = tex ? tex->height : 0;
  e.bottomRightX = w;
  e.bottomRightY = h;
  e.anchorX = w / 2;
  e.anchorY = h / 2;
  e.invertV = 1;
  e.outputMode = uvremap_pro::UVREMAP_MODE_FINAL;
  e.tileX = e.tileY = 1.0;
  e.zoomX = e.zoomY = 1.0;
  e.angleCos = 1.0;
  e.angleSin = -0.0;
  e.keepAlpha = 1;
  e.useSubsampling = 0;
  e.mix = 1.0f;
  e.texture = tex;
  return e;
}

// One kernel call's records: the settings (defaults for `tex`), the host and
// the render record that points at them.
struct Rig {
  EffectData e;
  PF_InData in{};
  RenderData rd{};
  explicit Rig(PF_LayerDef* tex, bool premiere = false) : e(Defaults(tex)) {
    in.appl_id = premiere ? PF_APPL_ID_PREMIERE : PF_APPL_ID_AFTER_EFFECTS;
    rd.effectData = &e;
    rd.inData = &in;
  }
  Rig(const Rig&) = delete;  // rd points into this rig
  Rig& operator=(const Rig&) = delete;
  PF_Pixel Run8(PF_Pixel p, A_long x = 0, A_long y = 0) const {
    uvremap_pro::ProcessPixel8(x, y, &p, &rd);
    return p;
  }
  PF_Pixel16 Run16(PF_Pixel16 p, A_long x = 0, A_long y = 0) const {
    uvremap_pro::ProcessPixel16(x, y, &p, &rd);
    return p;
  }
  PF_PixelFloat RunF(PF_PixelFloat p, A_long x = 0, A_long y = 0) const {
    uvremap_pro::Process(x, y, &p, &rd);
    return p;
  }
};

// Channels of an integer pixel against expected values, printed on failure.
inline ::testing::AssertionResult Is(const PF_Pixel& got, int a, int r, int g, int b) {
  if (got.alpha == a && got.red == r && got.green == g && got.blue == b)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << int(got.alpha) << "," << int(got.red) << "," << int(got.green) << ","
         << int(got.blue) << " want " << a << "," << r << "," << g << "," << b;
}
inline ::testing::AssertionResult Is(const PF_Pixel16& got, int a, int r, int g, int b) {
  if (got.alpha == a && got.red == r && got.green == g && got.blue == b)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got.alpha << "," << got.red << "," << got.green << "," << got.blue << " want "
         << a << "," << r << "," << g << "," << b;
}

}  // namespace pro_rig
