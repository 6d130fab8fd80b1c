// qv-Mapvex Pro: the per-render shortcuts of the kernels give the same bits
// as the plain path they stand for: the placement set up once per render, the
// kernels' bilinear sampler against the pixel layer's, the last tile sampled
// alone, whole rows at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "shell/pixels.h"
#include "tests/support/bits.h"
#include "tests/support/random.h"
#include "tests/uv_remap_pro/reference.h"
#include "tests/uv_remap_pro/rig.h"
#include "uv_remap/pro/effect.h"
#include "uv_remap/pro/kernels.h"
#include "uv_remap/pro/placement.h"
#include "uv_remap/pro/settings.h"

namespace {

using pro_rig::Defaults;
using pro_rig::Img;
using pro_rig::Rig;
using pro_rig::Tex16;
using pro_rig::Tex8;
using pro_rig::TexF;
using pro_rig::Texture;
using qvtest::SameBits;
using uvremap_pro::EffectData;

// Settings far from the defaults: every branch of placement and the tile loop.
EffectData Busy(PF_LayerDef* tex, int variant) {
  // The two variants differ in the mirror Y, invert U and keep alpha switches and in several tile,
  // overlap, blend and zoom amounts.
  EffectData e = Defaults(tex);
  e.useSubsampling = 1;
  // 0.10000000149011612 is 0.1f widened to double, a tile count below one.
  e.tileX = variant == 0 ? 3.0 : 0.10000000149011612;
  e.tileY = variant == 0 ? 2.0 : 7.0;
  e.overlapX = 0.25;
  e.overlapY = variant == 0 ? 0.1 : 0.5;
  e.tileMirrorX = 1;
  e.tileMirrorY = A_u_char(variant);
  e.blendX = 0.3;
  e.blendY = variant == 0 ? 0.2 : 0.05;
  e.contrastU = 0.4;
  e.contrastV = -0.7;
  e.invertU = variant;
  e.repeatX = e.repeatY = 1;
  e.mirrorX = 1;
  e.mirrorY = A_u_char(variant);
  // Rotation arrives as a precomputed cosine and sine pair for -0.7 radians.
  e.angleCos = std::cos(-0.7);
  e.angleSin = std::sin(-0.7);
  e.zoomX = variant == 0 ? 0.75 : 1.0;
  e.zoomY = 1.3;
  e.offsetX = 0.30000001192092896;
  e.offsetY = -0.2;
  e.topLeftX = -3;
  e.topLeftY = 2;
  // Top-left X and the right edge lie outside the texture, while top-left Y and the bottom edge
  // lie inside it.
  e.bottomRightX = tex->width + 5;
  e.bottomRightY = tex->height - 1;
  e.anchorX = 2;
  e.anchorY = 5;
  e.keepAlpha = A_u_char(1 - variant);
  e.mix = 0.7f;
  return e;
}

TEST(FastPath, PlacementEqualsTransformBitForBit) {
  Img<PF_Pixel> tex(37, 23);
  // A fixed seed means any failing (u, v) can be reproduced.
  qvtest::Random random{88172645463325252ull};
  auto next = [&] { return random.Unit(); };
  for (int variant = 0; variant < 2; ++variant) {
    Rig r(&tex.def);
    r.e = Busy(&tex.def, variant);
    uvremap_pro::KernelSetup s;
    uvremap_pro::MakeKernelSetup(&r.rd, &s);
    for (int i = 0; i < 20000; ++i) {
      // The first ten U values step by a third from -1 to 2, landing on whole and fractional
      // positions; the rest spread over -3 to 3.
      const double u = i < 10 ? double(i) / 3 - 1 : next() * 6 - 3;
      // V spans roughly 0 to 1e4 on even steps and -5e3 to 5e3 on odd ones, far outside the unit
      // square.
      const double v = next() * 1e4 - 5e3 * (i & 1);
      double x1 = u, y1 = v, x2 = u, y2 = v, x3 = u, y3 = v;
      uvremap_pro::transform(x1, y1, &r.e);
      uvremap_pro::Place(s.place, x2, y2);
      pro_reference::Transform(x3, y3, r.e);
      // memcmp rather than ==, so -0.0 against 0.0, or differing NaNs, count as mismatches.
      ASSERT_EQ(std::memcmp(&x1, &x2, sizeof x1), 0) << u << " " << v;
      ASSERT_EQ(std::memcmp(&y1, &y2, sizeof y1), 0) << u << " " << v;
      ASSERT_TRUE(SameBits(x3, x2) && SameBits(y3, y2)) << "reference at " << u << " " << v;
    }
  }
}

// The row kernels' bilinear sampler, one lane wide, at (x, y) inside the
// whole world.
template <class Pixel>
void LaneBilinear(const PF_LayerDef* w, double x, double y, Pixel* out) {
  namespace lanes = uvremap_pro::lanes_base;
  using One = shell::lanes_base::Lanes<1>;
  using Depth = std::conditional_t<std::is_same_v<Pixel, PF_PixelFloat>, lanes::FloatDepth<One>,
                                   lanes::IntDepth<One, Pixel>>;
  const uvremap_pro::TextureInfo t{static_cast<const char*>(w->data),
                                   w->width,
                                   w->height,
                                   w->rowbytes,
                                   true,
                                   true,
                                   true,
                                   double(w->width),
                                   double(w->height),
                                   false,
                                   true};
  // A single lane, so the vector sampler yields one pixel that can be compared byte for byte with
  // the scalar samplers.
  Depth::Store(Depth::SampleTexture(t, true, x, y, true), out);
}

template <class Pixel, class Fill>
void CompareBilinear(void (*reference)(const PF_LayerDef*, double, double, Pixel*), Fill fill) {
  Img<Pixel> tex(13, 7);
  qvtest::Random random{0x9E3779B97F4A7C15ull};
  auto next = [&] { return random.Next(); };
  // Each texel gets random raw bits, so channel values cover their whole range.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) fill(&tex.at(x, y), next());
  for (int i = 0; i < 50000; ++i) {
    // Whole positions, the last column and row, and random ones.
    double x = double(next() % 1300) / 100, y = double(next() % 700) / 100;
    // Every third X is a continuous value in [0, 13): the top 53 bits of a draw divided by 2^53.
    if (i % 3 == 0) x = double(next() >> 11) / double(1ull << 53) * 13;
    // Every fifth Y lies between the last row and the texture's bottom edge.
    if (i % 5 == 0) y = 6.0 + double(next() >> 11) / double(1ull << 53);
    // Negative zero X must give the same bits from all three samplers.
    if (i == 0) x = -0.0;
    Pixel a, b, c;
    // Distinct filler bytes mean that a channel one sampler leaves unwritten cannot match the
    // others.
    std::memset(&a, 0x5A, sizeof a);
    std::memset(&b, 0xA5, sizeof b);
    std::memset(&c, 0xC3, sizeof c);
    reference(&tex.def, x, y, &a);
    uvremap::Bilinear(&tex.def, x, y, &b);  // qv-Mapvex's texture fetch
    LaneBilinear(&tex.def, x, y, &c);       // the Pro row kernels' lanes
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x << " " << y;
    ASSERT_EQ(std::memcmp(&a, &c, sizeof a), 0) << x << " " << y;
  }
}

TEST(FastPath, BilinearSamplingEqualsThePixelLayersSamplersBitForBit) {
  // Random bytes from each draw fill every channel of the 8-bit texels.
  CompareBilinear<PF_Pixel>(shell::bilinear8,
                            [](PF_Pixel* p, std::uint64_t r) { std::memcpy(p, &r, sizeof *p); });
  CompareBilinear<PF_Pixel16>(shell::bilinear16, [](PF_Pixel16* p, std::uint64_t r) {
    std::memcpy(p, &r, sizeof *p);  // any 16-bit values, beyond white too
  });
  CompareBilinear<PF_PixelFloat>(shell::bilinear_Float, [](PF_PixelFloat* p, std::uint64_t r) {
    // Float channels span fractions, negatives and values above 1, tiny ones near 1e-7, and huge
    // but finite ones up to about 1.7e37 (2^24 times 1e30).
    p->alpha = float(r & 0xFFFF) / 65536.0f;
    p->red = float(std::int16_t(r >> 16)) / 3.0f;  // negative and beyond 1
    p->green = float((r >> 32) & 0xFF) * 1e-7f;
    p->blue = float(r >> 40) * 1e30f;
  });
}

// Without overlap only the last tile that contains (U, V) is sampled: the
// result equals sampling every tile in turn.
TEST(FastPath, SamplingOnlyTheLastTileGivesTheSameBitsAsEveryTile) {
  auto t8 = Texture(Tex8, 16, 8);
  auto t16 = Texture(Tex16, 16, 8);
  auto tf = Texture(TexF, 16, 8);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int variant = 0; variant < 4; ++variant) {
    Rig r8(&t8.def), r16(&t16.def), rf(&tf.def);
    for (Rig* r : {&r8, &r16, &rf}) {
      r->e = Busy(r->e.texture, variant & 1);
      // With no X overlap the last-tile shortcut can apply; variants 2 and 3 also give Y an
      // overlap of 0.3.
      r->e.overlapX = 0.0;
      r->e.overlapY = variant < 2 ? 0.0 : 0.3;  // the row loop with last columns, too
      r->e.tileX = variant == 1 ? 0.5 : 2.5;
      r->e.tileY = variant == 3 ? 10.0 : 1.5;
    }
    uvremap_pro::KernelSetup s8, s16, sf;
    uvremap_pro::MakeKernelSetup(&r8.rd, &s8);
    uvremap_pro::MakeKernelSetup(&r16.rd, &s16);
    uvremap_pro::MakeKernelSetup(&rf.rd, &sf);
    // Copies of the same setups with everyTile forced on, so the only difference between the pairs
    // is whether every tile is sampled.
    uvremap_pro::KernelSetup e8 = s8, e16 = s16, ef = sf;
    e8.everyTile = e16.everyTile = ef.everyTile = true;
    using uvremap_pro::kernel_detail::Kernel;
    for (int i = 0; i < 64 * 64; ++i) {
      // a and b sweep a 64 by 64 grid of U and V values.
      const int a = i % 64, b = i / 64;
      PF_Pixel p8{A_u_char(b * 4), A_u_char(a * 4), A_u_char(b * 4), 200}, q8 = p8;
      Kernel(s8, 0, 0, &p8);
      Kernel(e8, 0, 0, &q8);
      ASSERT_TRUE(SameBits(p8, q8)) << variant << " " << a << " " << b;
      // 16-bit U runs from 0 to 63 * 520 = 32760, just below white at 32768.
      PF_Pixel16 p16{A_u_short(b * 513), A_u_short(a * 520), A_u_short(b * 520), 7}, q16 = p16;
      Kernel(s16, 0, 0, &p16);
      Kernel(e16, 0, 0, &q16);
      ASSERT_TRUE(SameBits(p16, q16)) << variant << " " << a << " " << b;
      // Float U runs from -1 to 62/21 - 1, about 1.95, with NaN in the last column; V runs from -1
      // to 2.
      const float u = a == 63 ? nan : float(a) / 21 - 1, v = float(b) / 21 - 1;
      PF_PixelFloat pf{0.5f, u, v, 0.25f}, qf = pf;
      Kernel(sf, 0, 0, &pf);
      Kernel(ef, 0, 0, &qf);
      ASSERT_TRUE(SameBits(pf, qf)) << variant << " " << u << " " << v;
    }
  }
}

// A UV pass that sweeps every tile and the square's surroundings.
template <class Pixel>
Img<Pixel> Sweep(int w, int h, Pixel (*make)(double u, double v, int x, int y)) {
  Img<Pixel> img(w, h);
  // Pixel x maps to U = x / (w - 1) * 1.4 - 0.2, so U and V run from -0.2 to 1.2 and cross the
  // square's edges.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.at(x, y) = make(double(x) / (w - 1) * 1.4 - 0.2, double(y) / (h - 1) * 1.4 - 0.2, x, y);
  return img;
}
PF_Pixel Uv8(double u, double v, int x, int y) {
  // U and V are clamped to 0..1 before scaling by 255; alpha and blue vary with x and y, and alpha
  // wraps through A_u_char.
  return PF_Pixel{A_u_char(x * 7 + y), A_u_char(std::fmin(std::fmax(u, 0), 1) * 255),
                  A_u_char(std::fmin(std::fmax(v, 0), 1) * 255), A_u_char(x ^ y)};
}
PF_Pixel16 Uv16(double u, double v, int x, int y) {
  // The same sweep at 16 bits, scaled by 32768.
  return PF_Pixel16{A_u_short(x * 300 + y), A_u_short(std::fmin(std::fmax(u, 0), 1) * 32768),
                    A_u_short(std::fmin(std::fmax(v, 0), 1) * 32768), A_u_short(x * y)};
}
PF_PixelFloat UvF(double u, double v, int x, int y) {
  return PF_PixelFloat{float(x % 5) / 4, float(u), float(v), float(y % 3) / 2};
}

template <class Pixel, class RowFn, class PixelFn>
void CompareRowsWithPixels(Pixel (*make)(double, double, int, int), Pixel (*texel)(int, int),
                           RowFn rowFn, PixelFn pixelFn) {
  auto tex = Texture(texel, 16, 8);
  for (int variant = 0; variant < 2; ++variant) {
    // in feeds both paths; viaRows receives the row callback's output, and viaPixels is processed
    // in place.
    Img<Pixel> in = Sweep(61, 47, make), viaRows = in, viaPixels = in;
    Rig r(&tex.def);
    r.e = Busy(&tex.def, variant);
    r.rd.input = &in.def;
    r.rd.output = &viaRows.def;
    // Each row is handed over whole, starting at x = 0.
    for (int y = 0; y < 47; ++y) rowFn(&r.rd, 0, y, &in.at(0, y), &viaRows.at(0, y));
    for (int y = 0; y < 47; ++y)
      for (int x = 0; x < 61; ++x) pixelFn(x, y, &viaPixels.at(x, y), &r.rd);
    // The two whole buffers must match byte for byte.
    EXPECT_EQ(
        std::memcmp(viaRows.px.data(), viaPixels.px.data(), viaRows.px.size() * sizeof(Pixel)), 0)
        << "variant " << variant;
  }
}

TEST(FastPath, RowCallbacksGiveTheSameBitsAsThePerPixelKernels) {
  using Rows = uvremap_pro::Effect::Rows;
  // Each depth pairs its row callback with the per-pixel function it must agree with.
  CompareRowsWithPixels<PF_Pixel>(Uv8, Tex8, Rows::Process8, uvremap_pro::ProcessPixel8);
  CompareRowsWithPixels<PF_Pixel16>(Uv16, Tex16, Rows::Process16, uvremap_pro::ProcessPixel16);
  CompareRowsWithPixels<PF_PixelFloat>(UvF, TexF, Rows::ProcessFloat, uvremap_pro::Process);
}

}  // namespace
