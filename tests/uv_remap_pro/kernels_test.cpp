// qv-Mapvex Pro kernels called directly with hand-built records: each phase
// at each depth, with expected values worked out here from the effect's rules
// (small textures with power-of-two sizes keep the placement exact).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "shell/pixels.h"
#include "tests/support/bits.h"
#include "tests/uv_remap_pro/rig.h"
#include "uv_remap/pro/kernels.h"
#include "uv_remap/pro/settings.h"

namespace {

using pro_rig::Img;
using pro_rig::Is;
using pro_rig::Rig;
using pro_rig::Tex16;
using pro_rig::Tex8;
using pro_rig::TexF;
using pro_rig::Texture;
using qvtest::SameBits;

// ---------------------------------------------------------------------------
// Texture view
// ---------------------------------------------------------------------------

TEST(TextureView, ShowsTheTexturePixelAtEachPositionWhateverTheOtherSettings) {
  auto t8 = Texture(Tex8);
  auto t16 = Texture(Tex16);
  auto tf = Texture(TexF);
  for (int subsampling = 0; subsampling < 2; ++subsampling) {
    Rig r8(&t8.def), r16(&t16.def), rf(&tf.def);
    for (Rig* r : {&r8, &r16, &rf}) {
      r->e.outputMode = uvremap_pro::UVREMAP_MODE_TEXTURE;
      r->e.useSubsampling = A_u_char(subsampling);
      r->e.mix = 0.3f;  // neither mix, keep alpha nor tiles play a part
      r->e.keepAlpha = 0;
      r->e.tileX = 3.0;
      r->e.contrastU = 0.5;
    }
    for (int y = 0; y < 8; y += 3)
      for (int x = 0; x < 8; x += 2) {
        EXPECT_TRUE(SameBits(r8.Run8({1, 2, 3, 4}, x, y), Tex8(x, y))) << x << "," << y;
        EXPECT_TRUE(SameBits(r16.Run16({1, 2, 3, 4}, x, y), Tex16(x, y)));
        EXPECT_TRUE(SameBits(rf.RunF({1, 2, 3, 4}, x, y), TexF(x, y)));
      }
    // Outside the texture: transparent black.
    for (auto xy : {std::pair<int, int>{8, 0}, {0, 8}, {-1, 3}, {3, -1}}) {
      EXPECT_TRUE(Is(r8.Run8({9, 9, 9, 9}, xy.first, xy.second), 0, 0, 0, 0));
      EXPECT_TRUE(Is(r16.Run16({9, 9, 9, 9}, xy.first, xy.second), 0, 0, 0, 0));
      const PF_PixelFloat zero{0, 0, 0, 0};
      EXPECT_TRUE(SameBits(rf.RunF({9, 9, 9, 9}, xy.first, xy.second), zero));
    }
  }
}

TEST(TextureView, UnderPremiereShowsTheInputLayerThroughTheRendersReader) {
  auto tex = Texture(TexF, 4, 4);  // a smaller texture: its size plays no part here
  Img<PF_PixelFloat> input(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) input.at(x, y) = {1.0f, float(x), float(y), 0.5f};
  Rig r(&tex.def, /*premiere=*/true);
  r.e.outputMode = uvremap_pro::UVREMAP_MODE_TEXTURE;
  r.rd.input = &input.def;
  r.rd.getPixel = shell::GetPixelFloat;
  EXPECT_TRUE(SameBits(r.RunF({}, 5, 4), input.at(5, 4)));
  const PF_PixelFloat zero{0, 0, 0, 0};
  EXPECT_TRUE(SameBits(r.RunF({1, 1, 1, 1}, 6, 0), zero));
  EXPECT_TRUE(SameBits(r.RunF({1, 1, 1, 1}, 0, -1), zero));
}

// ---------------------------------------------------------------------------
// UV view
// ---------------------------------------------------------------------------

TEST(UvView, DefaultSettingsGiveTheInputBackAtEveryDepth) {
  auto t8 = Texture(Tex8);
  Rig r(&t8.def);
  r.e.outputMode = uvremap_pro::UVREMAP_MODE_UV;
  r.e.keepAlpha = 0;  // plays no part in this view
  for (int v = 0; v < 256; ++v) {
    const PF_Pixel in{A_u_char(255 - v), A_u_char(v), A_u_char((v * 7) & 255), A_u_char(v / 2)};
    EXPECT_TRUE(SameBits(r.Run8(in), in)) << v;
  }
  for (int v = 0; v <= 32768; v += 97) {
    const PF_Pixel16 in{A_u_short(v / 3), A_u_short(v), A_u_short(32768 - v), 4321};
    EXPECT_TRUE(SameBits(r.Run16(in), in)) << v;
  }
}

TEST(UvView, WithoutInversionGreenComesBackFlippedWithThe8BitOffByOne) {
  auto t8 = Texture(Tex8);
  Rig r(&t8.def);
  r.e.outputMode = uvremap_pro::UVREMAP_MODE_UV;
  r.e.invertV = 0;
  for (int g = 0; g < 256; ++g) {
    const int want = g == 0 ? 255 : g == 255 ? 0 : 254 - g;
    EXPECT_TRUE(Is(r.Run8({17, A_u_char(g), A_u_char(g), 99}), 17, g, want, 99)) << g;
  }
  for (int g = 0; g <= 32768; g += 1021)
    EXPECT_TRUE(Is(r.Run16({17, A_u_short(g), A_u_short(g), 99}), 17, g, 32768 - g, 99)) << g;
  const PF_PixelFloat f = r.RunF({0.5f, 0.3f, 0.2f, 0.1f});
  EXPECT_EQ(f.red, 0.3f);
  EXPECT_NEAR(f.green, 0.8f, 1e-7);
  EXPECT_EQ(f.alpha, 0.5f);
  EXPECT_EQ(f.blue, 0.1f);
}

// ---------------------------------------------------------------------------
// Final view, default settings: the texel that (U, 1 - V) addresses.
// ---------------------------------------------------------------------------

TEST(FinalView, DefaultSettingsSampleTheTexelAddressedByUAndFlippedV) {
  auto t8 = Texture(Tex8);
  auto t16 = Texture(Tex16);
  auto tf = Texture(TexF);
  Rig r8(&t8.def), r16(&t16.def), rf(&tf.def);
  for (int c = 0; c < 8; ++c)
    for (int row = 0; row < 8; ++row) {
      // Pixel centres: U = (c + 0.5) / 8, 1 - V = (row + 0.5) / 8.
      const PF_Pixel p8 = r8.Run8({123, A_u_char(32 * c + 16), A_u_char(255 - (32 * row + 16)), 9});
      const PF_Pixel w8 = Tex8(c, row);
      EXPECT_TRUE(Is(p8, 123, w8.red, w8.green, w8.blue)) << c << "," << row;

      const PF_Pixel16 p16 =
          r16.Run16({321, A_u_short(4096 * c + 2048), A_u_short(32768 - (4096 * row + 2048)), 9});
      const PF_Pixel16 w16 = Tex16(c, row);
      EXPECT_TRUE(Is(p16, 321, w16.red, w16.green, w16.blue));

      const PF_PixelFloat pf =
          rf.RunF({0.5f, (float(c) + 0.5f) / 8, 1 - (float(row) + 0.5f) / 8, 9});
      PF_PixelFloat wf = TexF(c, row);
      wf.alpha = 0.5f;
      EXPECT_TRUE(SameBits(pf, wf));
    }
}

TEST(FinalView, BilinearSamplingBlendsNeighbouringTexelsAndTruncates) {
  auto t16 = Texture(Tex16);
  Rig r(&t16.def);
  r.e.useSubsampling = 1;
  // U = 2.25 / 8 and 1 - V = 5 / 8: a quarter of the way from column 2 to 3.
  const PF_Pixel16 p = r.Run16({7, A_u_short(9216), A_u_short(32768 - 20480), 0});
  const auto mid = [](int a, int b) { return int(std::trunc(a * 0.75 + b * 0.25)); };
  EXPECT_TRUE(Is(p, 7, mid(Tex16(2, 5).red, Tex16(3, 5).red), Tex16(2, 5).green, Tex16(2, 5).blue));
}

// ---------------------------------------------------------------------------
// Tiles
// ---------------------------------------------------------------------------

TEST(Tiles, OneTileEdgesAtUZeroAndOneWithAndWithoutTileMirror) {
  auto t8 = Texture(Tex8);
  auto tf = Texture(TexF);
  struct Case {
    bool mirror;
    float u;
    int column;  // -1: outside the texture (tu = 1 gives X = width)
  } cases[] = {{false, 0.0f, 0}, {false, 1.0f, 0}, {true, 0.0f, 0}, {true, 1.0f, -1}};
  for (const Case& c : cases) {
    Rig r8(&t8.def), rf(&tf.def);
    r8.e.tileMirrorX = rf.e.tileMirrorX = c.mirror;
    // Row 3 of the texture: 1 - V = 3.5 / 8.
    const PF_Pixel p8 = r8.Run8({50, A_u_char(c.u * 255), A_u_char(255 - 112), 1});
    const PF_PixelFloat pf = rf.RunF({0.5f, c.u, 1 - 3.5f / 8, 1});
    if (c.column < 0) {
      EXPECT_TRUE(Is(p8, 50, 0, 0, 0)) << c.mirror << " " << c.u;
      EXPECT_TRUE(SameBits(pf, PF_PixelFloat{0.5f, 0, 0, 0}));
    } else {
      const PF_Pixel w = Tex8(c.column, 3);
      EXPECT_TRUE(Is(p8, 50, w.red, w.green, w.blue)) << c.mirror << " " << c.u;
      PF_PixelFloat wf = TexF(c.column, 3);
      wf.alpha = 0.5f;
      EXPECT_TRUE(SameBits(pf, wf)) << c.mirror << " " << c.u;
    }
  }
}

TEST(Tiles, TwoTilesWithHalfOverlapBlendTheLaterTileOverTheEarlier) {
  // Tile columns start at -0.375, 0, 0.375 and 0.75, each 0.5 wide. U = 0.45
  // lies in column 0 (tu 0.9, texel column 7) and column 1 (tu 0.15, texel
  // column 1, weight 0.15 / 0.25 = 0.6).
  auto tf = Texture(TexF);
  Rig r(&tf.def);
  r.e.tileX = 2.0;
  r.e.overlapX = 0.25;
  const PF_PixelFloat p = r.RunF({1, 0.45f, 1 - 2.5f / 8, 0});
  EXPECT_NEAR(p.red, 0.6 * TexF(1, 2).red + 0.4 * TexF(7, 2).red, 1e-6);
  EXPECT_NEAR(p.green, TexF(1, 2).green, 1e-6);

  auto t8 = Texture(Tex8);
  Rig r8(&t8.def);
  r8.e.tileX = 2.0;
  r8.e.overlapX = 0.25;
  // 8-bit U = 115 / 255 = 0.45098: tu 0.902 (column 7) and 0.152 (column 1, f 0.6078).
  const PF_Pixel p8 = r8.Run8({1, 115, A_u_char(255 - 80), 0});
  const double f = ((115 / 255.0 - 0.375) / 0.5) / 0.25;
  EXPECT_NEAR(p8.red, f * Tex8(1, 2).red + (1 - f) * Tex8(7, 2).red, 1.0);
  EXPECT_EQ(p8.alpha, 1);
}

// ---------------------------------------------------------------------------
// Seam blends
// ---------------------------------------------------------------------------

TEST(SeamBlend, OppositeEdgesMeetAndTheBandFadesInward) {
  // Blend X 100 %: N = 7, band M = 3.5. (texel columns at X; expected weight of
  // the texel at X against the one at N - X)
  auto tf = Texture(TexF);
  Rig r(&tf.def);
  r.e.blendX = 1.0;
  struct Case {
    float x;
    int col, mirrorCol;
    float w;
  } cases[] = {{0.0f, 0, 7, 0.5f}, {7.0f, 7, 0, 0.5f}, {1.75f, 1, 5, 0.75f}, {3.5f, 3, 3, 1.0f}};
  for (const Case& c : cases) {
    const PF_PixelFloat p = r.RunF({1, c.x / 8, 1 - 0.5f / 8, 0});
    EXPECT_FLOAT_EQ(p.red, TexF(c.col, 0).red * c.w + TexF(c.mirrorCol, 0).red * (1 - c.w)) << c.x;
  }
  // X = 0 and X = N come out equal.
  EXPECT_TRUE(SameBits(r.RunF({1, 0.0f, 1 - 0.5f / 8, 0}), r.RunF({1, 7.0f / 8, 1 - 0.5f / 8, 0})));
}

TEST(SeamBlend, NarrowBandExtrapolatesAndIntegerDepthsKeepTheLowBits) {
  // Blend X 10 % on 8 columns: M = 0.35, so X between N + M = 7.35 and 8 gives
  // a negative weight on the texel and the mirrored sample lies outside.
  auto t8 = Texture(Tex8);
  Rig r(&t8.def);
  r.e.blendX = 0.1;
  const PF_Pixel p = r.Run8({255, 239, 255 - 16, 0});  // X = 8 * 239/255 = 7.498
  const double X = 8.0 * double(239 * 0.003921569f);
  const double M = 0.1 * 7.0 * 0.5;
  const double w = ((1.0 - (X - (7.0 - M)) / M) + 1.0) * 0.5;
  ASSERT_LT(w, 0.0);
  const int red = int(std::trunc(double(float(Tex8(7, 0).red) * float(w))));
  ASSERT_LT(red, 0);
  EXPECT_EQ(p.red, red + 256);  // a negative value stored by its low 8 bits
  EXPECT_EQ(p.alpha, 255);      // keep alpha restores A0

  auto t16 = Texture(Tex16);
  Rig r16(&t16.def);
  r16.e.blendX = 0.1;
  r16.e.keepAlpha = 0;
  const PF_Pixel16 q = r16.Run16({32768, 30720, 32768 - 2048, 0});  // X = 7.5 exactly
  const float w16 = float(((1.0 - (7.5 - (7.0 - M)) / M) + 1.0) * 0.5);
  EXPECT_EQ(q.red, int(std::trunc(float(Tex16(7, 0).red) * w16)) + 65536);
  EXPECT_EQ(q.alpha, int(std::trunc(float(Tex16(7, 0).alpha) * w16)) + 65536);
}

// ---------------------------------------------------------------------------
// Keep alpha and mix
// ---------------------------------------------------------------------------

TEST(KeepAlphaAndMix, TableAtEightAndSixteenBits) {
  auto t8 = Texture(Tex8);
  auto t16 = Texture(Tex16);
  const PF_Pixel T8 = Tex8(2, 6);
  const PF_Pixel16 T16 = Tex16(2, 6);
  const int A8 = 128, B8 = 77, A16 = 20000, B16 = 999;
  const PF_Pixel in8{A_u_char(A8), 80, A_u_char(255 - 208), A_u_char(B8)};  // texel (2, 6)
  const PF_Pixel16 in16{A_u_short(A16), 10240, A_u_short(32768 - 26624), A_u_short(B16)};
  const auto half = [](int a, int b) { return (a + b) / 2; };  // truncated midpoint
  for (int keep = 0; keep < 2; ++keep)
    for (float mix : {0.0f, 0.5f, 1.0f}) {
      Rig r8(&t8.def), r16(&t16.def);
      r8.e.keepAlpha = r16.e.keepAlpha = A_u_char(keep);
      r8.e.mix = r16.e.mix = mix;
      const PF_Pixel p8 = r8.Run8(in8);
      const PF_Pixel16 p16 = r16.Run16(in16);
      // What the mix brings back: the input, premultiplied when alpha isn't kept.
      const int c8[4] = {keep ? A8 : 255, keep ? in8.red : in8.red * A8 / 255,
                         keep ? in8.green : in8.green * A8 / 255, keep ? B8 : B8 * A8 / 255};
      const int c16[4] = {keep ? A16 : 32768, keep ? in16.red : in16.red * A16 / 32768,
                          keep ? in16.green : in16.green * A16 / 32768,
                          keep ? B16 : B16 * A16 / 32768};
      const int t8v[4] = {T8.alpha, T8.red, T8.green, T8.blue};
      const int t16v[4] = {T16.alpha, T16.red, T16.green, T16.blue};
      int w8[4], w16[4];
      for (int i = 0; i < 4; ++i) {
        w8[i] = mix == 0.0f ? c8[i] : mix == 1.0f ? t8v[i] : half(c8[i], t8v[i]);
        w16[i] = mix == 0.0f ? c16[i] : mix == 1.0f ? t16v[i] : half(c16[i], t16v[i]);
      }
      if (keep) w8[0] = A8, w16[0] = A16;
      EXPECT_TRUE(Is(p8, w8[0], w8[1], w8[2], w8[3])) << "keep " << keep << " mix " << mix;
      EXPECT_TRUE(Is(p16, w16[0], w16[1], w16[2], w16[3])) << "keep " << keep << " mix " << mix;
    }
}

TEST(KeepAlphaAndMix, FloatPremultipliesWhenAlphaIsNotKept) {
  auto tf = Texture(TexF);
  Rig r(&tf.def);
  r.e.keepAlpha = 0;
  r.e.mix = 0.5f;
  const PF_PixelFloat in{0.5f, 2.5f / 8, 1 - 6.5f / 8, 0.75f};
  const PF_PixelFloat p = r.RunF(in);
  const PF_PixelFloat t = TexF(2, 6);
  EXPECT_FLOAT_EQ(p.alpha, 0.5f * 1.0f + 0.5f * t.alpha);
  EXPECT_FLOAT_EQ(p.red, 0.5f * (in.red * 0.5f) + 0.5f * t.red);
  EXPECT_FLOAT_EQ(p.blue, 0.5f * (in.blue * 0.5f) + 0.5f * t.blue);
  r.e.mix = 0.0f;
  r.e.keepAlpha = 1;
  EXPECT_TRUE(SameBits(r.RunF(in), in));
}

// ---------------------------------------------------------------------------
// Odd inputs
// ---------------------------------------------------------------------------

TEST(OddInputs, UOrVOutsideEveryTileOrNotANumberLeaveTheInputPixel) {
  auto tf = Texture(TexF);
  Rig r(&tf.def);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const PF_PixelFloat cases[] = {{0.5f, nan, 0.5f, 0.1f},   {0.5f, 0.5f, nan, 0.1f},
                                 {0.5f, -1.5f, 0.5f, 0.1f}, {0.5f, 2.5f, 0.5f, 0.1f},
                                 {0.5f, 0.5f, -1.5f, 0.1f}, {0.5f, 0.5f, 3.0f, 0.1f}};
  for (const PF_PixelFloat& in : cases)
    EXPECT_TRUE(SameBits(r.RunF(in), in)) << in.red << " " << in.green;
  // Beyond the square but inside the neighbouring tile: U = 1.5 samples its
  // middle column.
  PF_PixelFloat want = TexF(4, 3);
  want.alpha = 0.5f;
  EXPECT_TRUE(SameBits(r.RunF({0.5f, 1.5f, 1 - 3.5f / 8, 0.1f}), want));
}

TEST(OddInputs, TextureWithoutPixelsGivesTransparentBlackAndNoNaN) {
  for (int size : {0, 8}) {
    Img<PF_PixelFloat> tf(size, size);
    tf.def.data = nullptr;
    Img<PF_Pixel> t8(size, size);
    t8.def.data = nullptr;
    Rig rf(&tf.def), r8(&t8.def);
    for (Rig* r : {&rf, &r8}) {
      r->e.blendX = r->e.blendY = 0.5;
      r->e.keepAlpha = 0;
    }
    EXPECT_TRUE(SameBits(rf.RunF({0.5f, 0.3f, 0.6f, 0.2f}), PF_PixelFloat{0, 0, 0, 0})) << size;
    EXPECT_TRUE(Is(r8.Run8({128, 70, 160, 50}), 0, 0, 0, 0)) << size;
  }
  // A texture one pixel wide has a seam band of no width: the blend weight is
  // infinite there. The integer depths store 0; the float kernel gives 0 too,
  // not a NaN.
  Img<PF_PixelFloat> tf(1, 8);
  Img<PF_Pixel> t8(1, 8);
  for (int r = 0; r < 8; ++r) tf.at(0, r) = {1, 1, 1, 1}, t8.at(0, r) = {255, 255, 255, 255};
  Rig rf(&tf.def), r8(&t8.def);
  rf.e.blendX = r8.e.blendX = 0.5;
  EXPECT_TRUE(SameBits(rf.RunF({0.5f, 0.3f, 0.6f, 0.2f}), PF_PixelFloat{0.5f, 0, 0, 0}));
  EXPECT_TRUE(Is(r8.Run8({128, 77, 153, 50}), 128, 0, 0, 0));
}

// ---------------------------------------------------------------------------
// Premiere Pro: samples come from the input layer at truncated positions.
// ---------------------------------------------------------------------------

TEST(Premiere, SamplesTheInputLayerAtTruncatedPositionsPlacedWithTheTexturesSize) {
  auto tex = Texture(TexF);  // 8 x 8: only its size is used
  Img<PF_PixelFloat> input(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) input.at(x, y) = {1.0f, float(x + 10), float(y), 0.0f};
  Rig pr(&tex.def, true), ae(&tex.def, false);
  for (Rig* r : {&pr, &ae}) {
    r->rd.input = &input.def;
    r->rd.getPixel = shell::GetPixelFloat;
    r->e.offsetX = -1.0 / 16;  // X = 8 U - 0.5
    r->e.useSubsampling = 1;   // Premiere ignores it: nearest from the input
  }
  // U = 0: X = -0.5 truncates to column 0 under Premiere; After Effects finds
  // no texel there.
  const PF_PixelFloat p = pr.RunF({0.25f, 0.0f, 1 - 2.5f / 8, 0});
  EXPECT_EQ(p.red, 10.0f);
  EXPECT_EQ(p.green, 2.0f);
  EXPECT_EQ(p.alpha, 0.25f);
  EXPECT_TRUE(SameBits(ae.RunF({0.25f, 0.0f, 1 - 2.5f / 8, 0}), PF_PixelFloat{0.25f, 0, 0, 0}));
  // U = 0.7: X = 5.1 -> column 5, with no blend between neighbours.
  const PF_PixelFloat q = pr.RunF({0.25f, 0.7f, 1 - 2.5f / 8, 0});
  EXPECT_EQ(q.red, 15.0f);
}

}  // namespace
