// qv-Mapvex kernels, pixel by pixel: where on the texture grid a UV pixel
// samples, what the fetch returns outside the texture, the texel clamp,
// original alpha and the mix at each depth.
//
// Position tests use a float texture whose red and green hold column/64 and
// row/64, so a bilinear sample at (x, y) reads back exactly x/64 and y/64 and
// the output pixel names the position it was sampled at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/support/bits.h"
#include "tests/support/image.h"
#include "uv_remap/plain/kernels.h"
#include "uv_remap/plain/settings.h"

namespace {

using uvremap_plain::EffectData;
using uvremap_plain::RenderData;

template <class Pixel>
using World = qvtest::Image<Pixel>;

// One kernel call's context: settings for a grid equal to the texture, no
// offset, no tiles, mix 1, original alpha off, bilinear fetch.
struct Call {
  EffectData e{};
  PF_InData in{};
  RenderData rd{};

  explicit Call(PF_LayerDef* texture) {
    e.sizeX = texture ? texture->width : 0;
    e.sizeY = texture ? texture->height : 0;
    e.tileX = 1;
    e.tileY = 1;
    e.useSubsampling = 1;
    e.useOriginalAlpha = 0;
    e.mix = 1.0f;
    e.texture = texture;
    in.appl_id = PF_APPL_ID_AFTER_EFFECTS;
    rd.effectData = &e;
    rd.inData = &in;
    rd.getPixel = shell::GetPixelFloat;
  }
  PF_PixelFloat Float(PF_PixelFloat p) {
    uvremap_plain::Process(0, 0, &p, &rd);
    return p;
  }
  PF_Pixel16 Deep(PF_Pixel16 p) {
    uvremap_plain::ProcessPixel16(0, 0, &p, &rd);
    return p;
  }
  PF_Pixel Eight(PF_Pixel p) {
    uvremap_plain::ProcessPixel8(0, 0, &p, &rd);
    return p;
  }
};

// 9 x 5 texture: x = 8u + 0.5 clamped to 7.5, y = 4v + 0.5 clamped to 3.5.
World<PF_PixelFloat> PositionTexture() {
  World<PF_PixelFloat> t(9, 5);
  for (A_long y = 0; y < 5; ++y)
    for (A_long x = 0; x < 9; ++x)
      t.at(x, y) = PF_PixelFloat{1.0f, float(x) / 64, float(y) / 64, 0.0f};
  return t;
}

PF_PixelFloat UV(float r, float g) { return PF_PixelFloat{1.0f, r, g, 0.0f}; }

using qvtest::SameBits;

TEST(PlainKernelPosition, GridPositionsWithClampTilesRepeatAndOffsets) {
  struct Case {
    const char* what;
    double offsetX, offsetY;
    A_long tileX, tileY;
    bool repeat;
    float red, green;
    double x, y;
  };
  const Case cases[] = {
      {"red 0, green 1: first texel centres", 0, 0, 1, 1, false, 0.0f, 1.0f, 0.5, 0.5},
      {"red 1, green 0: clamped to size - 1.5", 0, 0, 1, 1, false, 1.0f, 0.0f, 7.5, 3.5},
      {"middle", 0, 0, 1, 1, false, 0.5f, 0.5f, 4.5, 2.5},
      {"tile 3 without repeat runs into the clamp", 0, 0, 3, 1, false, 0.5f, 1.0f, 7.5, 0.5},
      {"tile 3 without repeat, first third", 0, 0, 3, 1, false, 0.25f, 1.0f, 6.5, 0.5},
      {"tile 3 with repeat, second copy", 0, 0, 3, 1, true, 0.5f, 1.0f, 4.5, 0.5},
      {"tile 3 with repeat, third copy", 0, 0, 3, 1, true, 0.875f, 1.0f, 5.5, 0.5},
      {"tile Y 2 with repeat", 0, 0, 1, 2, true, 0.0f, 0.25f, 0.5, 2.5},
      {"repeat of u = 1.25 gives 0.25", 1.0, 0, 1, 1, true, 0.25f, 1.0f, 2.5, 0.5},
      {"repeat of u = -0.25 gives 0.75", -0.5, 0, 1, 1, true, 0.25f, 1.0f, 6.5, 0.5},
      {"repeat of u = 2 gives 0", 1.0, 0, 1, 1, true, 1.0f, 1.0f, 0.5, 0.5},
      {"repeat of v = -0.25 gives 0.75", 0, -0.5, 1, 1, true, 0.0f, 0.75f, 0.5, 3.5},
      {"offset without repeat", 0.25, 0.5, 1, 1, false, 0.0f, 1.0f, 2.5, 2.5},
  };
  auto tex = PositionTexture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call s(&tex.def);
    s.e.offsetX = c.offsetX;
    s.e.offsetY = c.offsetY;
    s.e.tileX = c.tileX;
    s.e.tileY = c.tileY;
    s.e.repeat = c.repeat;
    const PF_PixelFloat out = s.Float(UV(c.red, c.green));
    EXPECT_EQ(double(out.red) * 64, c.x);
    EXPECT_EQ(double(out.green) * 64, c.y);
    EXPECT_EQ(out.alpha, 1.0f);
  }
}

// The integer kernels scale the pass by 1/255 or 2^-15 and fetch nearest or
// bilinear from a texture of their own depth whose red is 10 x column.
TEST(PlainKernelPosition, IntegerDepthsSampleTheSameGrid) {
  struct Case {
    const char* what;
    A_long tileX;
    bool repeat, subsampling;
    A_u_short red16;
    A_u_char red8;
    int red;  // expected output red (10 x sampled column, or bilinear blend)
  };
  const Case cases[] = {
      {"red 0 -> column 0", 1, false, false, 0, 0, 0},
      {"red full -> clamp, column 7", 1, false, false, 32768, 255, 70},
      {"red full, bilinear at 7.5", 1, false, true, 32768, 255, 75},
      {"tile 3 with repeat at red full wraps to 0", 3, true, false, 32768, 255, 0},
      {"tile 3 without repeat at red full stays clamped", 3, false, false, 32768, 255, 70},
  };
  World<PF_Pixel16> t16(9, 5);
  World<PF_Pixel> t8(9, 5);
  for (A_long y = 0; y < 5; ++y)
    for (A_long x = 0; x < 9; ++x) {
      t16.at(x, y) = PF_Pixel16{32768, A_u_short(10 * x), A_u_short(y), 0};
      t8.at(x, y) = PF_Pixel{255, A_u_char(10 * x), A_u_char(y), 0};
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call s16(&t16.def);
    Call s8(&t8.def);
    for (Call* s : {&s16, &s8}) {
      s->e.tileX = c.tileX;
      s->e.repeat = c.repeat;
      s->e.useSubsampling = c.subsampling;
    }
    const PF_Pixel16 o16 = s16.Deep(PF_Pixel16{32768, c.red16, 32768, 0});
    const PF_Pixel o8 = s8.Eight(PF_Pixel{255, c.red8, 255, 0});
    EXPECT_EQ(o16.red, c.red);
    EXPECT_EQ(o8.red, c.red);
    EXPECT_EQ(o16.green, 0);  // green full: v = 0, row 0
    EXPECT_EQ(o8.green, 0);
  }
  // Half of 2^15 is exactly u = 0.5: x = 4.5, nearest column 4, bilinear 45.
  Call s(&t16.def);
  EXPECT_EQ(s.Deep(PF_Pixel16{32768, 16384, 32768, 0}).red, 45);
  s.e.useSubsampling = 0;
  EXPECT_EQ(s.Deep(PF_Pixel16{32768, 16384, 32768, 0}).red, 40);
}

// Positions the texture can't serve give a texel of 0 in all four channels,
// which mix 1 turns into transparent black.
TEST(PlainKernelFetch, OutsideTheTextureGivesTransparentBlack) {
  auto tex = PositionTexture();
  const PF_PixelFloat zero{0, 0, 0, 0};
  auto expect_zero = [&](const PF_PixelFloat& p) {
    EXPECT_EQ(p.alpha, zero.alpha);
    EXPECT_EQ(p.red, zero.red);
    EXPECT_EQ(p.green, zero.green);
    EXPECT_EQ(p.blue, zero.blue);
  };
  {
    SCOPED_TRACE("negative offset: x = -0.3");
    Call s(&tex.def);
    s.e.offsetX = -0.1;
    expect_zero(s.Float(UV(0.0f, 1.0f)));
  }
  {
    SCOPED_TRACE("grid twice the texture: x = 16.5 beyond the right edge");
    Call s(&tex.def);
    s.e.sizeX = 18;
    expect_zero(s.Float(UV(1.0f, 1.0f)));
    // x = 17 * 0.25 + 0.5 = 4.75 is still inside.
    EXPECT_EQ(double(s.Float(UV(0.25f, 1.0f)).red) * 64, 4.75);
  }
  {
    SCOPED_TRACE("grid of one pixel: x = -0.5, left of the texture");
    Call s(&tex.def);
    s.e.sizeX = 1;
    expect_zero(s.Float(UV(0.5f, 1.0f)));
  }
  {
    SCOPED_TRACE("red not a number: no texel; the mix keeps the NaN of red itself");
    Call s(&tex.def);
    const PF_PixelFloat out = s.Float(UV(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_TRUE(std::isnan(out.red));
    EXPECT_EQ(out.alpha, 0.0f);
    EXPECT_EQ(out.green, 0.0f);
    EXPECT_EQ(out.blue, 0.0f);
  }
  {
    SCOPED_TRACE("texture world without pixels, and no texture at all");
    PF_LayerDef empty = tex.def;
    empty.data = nullptr;
    Call s(&empty);
    expect_zero(s.Float(UV(0.5f, 0.5f)));
    s.e.texture = nullptr;
    expect_zero(s.Float(UV(0.5f, 0.5f)));
  }
  {
    SCOPED_TRACE("8 and 16 bits: negative offset");
    World<PF_Pixel16> t16(9, 5, PF_Pixel16{32768, 100, 100, 100});
    World<PF_Pixel> t8(9, 5, PF_Pixel{255, 100, 100, 100});
    Call s16(&t16.def);
    Call s8(&t8.def);
    s16.e.offsetX = s8.e.offsetX = -0.1;
    const PF_Pixel16 o16 = s16.Deep(PF_Pixel16{32768, 0, 32768, 7});
    const PF_Pixel o8 = s8.Eight(PF_Pixel{255, 0, 255, 7});
    EXPECT_EQ(o16.alpha + o16.red + o16.green + o16.blue, 0);
    EXPECT_EQ(o8.alpha + o8.red + o8.green + o8.blue, 0);
  }
}

// Under Premiere Pro the float kernel reads the effect's input layer, at the
// truncated position and within the input's bounds, never interpolated.
TEST(PlainKernelFetch, PremiereReadsTheInputLayerAtTruncatedPositions) {
  auto tex = PositionTexture();  // must not be consulted
  World<PF_PixelFloat> input(4, 2);
  for (A_long y = 0; y < 2; ++y)
    for (A_long x = 0; x < 4; ++x)
      input.at(x, y) = PF_PixelFloat{0.5f, 0.125f * float(x + 1), 0.0625f * float(y + 1), 0.75f};

  struct Case {
    const char* what;
    double offsetX;
    float red, green;
    int col, row;  // -1: outside, transparent black
  };
  const Case cases[] = {
      {"x = -0.3 truncates to column 0", -0.1, 0.0f, 1.0f, 0, 0},
      {"x = -1.1 is outside", -0.2, 0.0f, 1.0f, -1, -1},
      {"x = 2.5 reads column 2, no blend", 0.0, 0.25f, 1.0f, 2, 0},
      {"y = 1.5 reads row 1", 0.0, 0.0f, 0.75f, 0, 1},
      {"x = 7.5 is beyond the input's width", 0.0, 1.0f, 1.0f, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call s(&tex.def);  // grid 9 x 5 from the texture's size
    s.in.appl_id = PF_APPL_ID_PREMIERE;
    s.rd.input = &input.def;
    s.e.offsetX = c.offsetX;
    const PF_PixelFloat out = s.Float(UV(c.red, c.green));
    const PF_PixelFloat want = c.col < 0 ? PF_PixelFloat{0, 0, 0, 0} : input.at(c.col, c.row);
    EXPECT_EQ(out.alpha, want.alpha);
    EXPECT_EQ(out.red, want.red);
    EXPECT_EQ(out.green, want.green);
    EXPECT_EQ(out.blue, want.blue);
  }
}

// A grid wider than a texture longer than 2^24 pixels clamps the position to
// size - 1.5 = 16777219.5, one past the texture's last column (row): no
// texel, though single precision rounds the side up to 16777220. The buffers
// hold exactly the pixels (a read past them is caught by the address
// sanitizer) and are left untouched but for their ends, which keeps them quick.
TEST(PlainKernelFetch, PositionPastTheLastPixelOfALongTextureGivesNothing) {
  constexpr A_long kLong = 16777219;
  for (bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "1 x 16777219" : "16777219 x 1");
    const A_long w = tall ? 1 : kLong, h = tall ? kLong : 1;
    const size_t n = size_t(kLong);
    std::unique_ptr<PF_Pixel[]> p8(new PF_Pixel[n]);
    std::unique_ptr<PF_PixelFloat[]> pf(new PF_PixelFloat[n]);
    for (size_t i = 0; i < 4; ++i) {
      p8[i] = p8[n - 1 - i] = PF_Pixel{255, 200, 100, 50};
      pf[i] = pf[n - 1 - i] = PF_PixelFloat{1.0f, 0.75f, 0.5f, 0.25f};
    }
    PF_LayerDef t8{}, tf{};
    for (PF_LayerDef* t : {&t8, &tf}) {
      t->width = w;
      t->height = h;
    }
    t8.data = p8.get();
    t8.rowbytes = w * 4;
    tf.data = pf.get();
    tf.rowbytes = w * 16;
    for (int sub = 0; sub < 2; ++sub) {
      Call s8(&t8), sf(&tf);
      for (Call* s : {&s8, &sf}) {
        s->e.sizeX = tall ? 2 : kLong + 2;
        s->e.sizeY = tall ? kLong + 2 : 2;
        s->e.useSubsampling = A_u_char(sub);
      }
      // Red full and green 1 (v = 0) reach the clamp across; red 0 and green
      // 0 (v = 1) down.
      const float r = tall ? 0.0f : 1.0f, g = tall ? 0.0f : 1.0f;
      const PF_PixelFloat of = sf.Float(UV(r, g));
      EXPECT_EQ(of.alpha + of.red + of.green + of.blue, 0.0f);
      const PF_Pixel o8 = s8.Eight(PF_Pixel{255, A_u_char(r * 255), A_u_char(g * 255), 9});
      EXPECT_EQ(o8.alpha + o8.red + o8.green + o8.blue, 0);
    }
  }
}

// A texture layer of another depth than the kernel's has no pixels: 8-bit
// texels read by the float and 16-bit kernels (rows a quarter and half as
// long as those reads expect), and under Premiere Pro an input layer the
// render's reader reads with larger pixels than it holds.
TEST(PlainKernelFetch, LayersOfAnotherDepthHaveNoPixels) {
  World<PF_Pixel> t8(9, 5, PF_Pixel{255, 255, 255, 255});
  Call sf(&t8.def), s16(&t8.def);
  const PF_PixelFloat of = sf.Float(UV(1.0f, 0.0f));  // the far corner: the last texel
  EXPECT_EQ(of.alpha + of.red + of.green + of.blue, 0.0f);
  const PF_Pixel16 o16 = s16.Deep(PF_Pixel16{32768, 32768, 0, 0});
  EXPECT_EQ(o16.alpha + o16.red + o16.green + o16.blue, 0);

  World<shell::PixelBGRA8> input(4, 2, shell::PixelBGRA8{10, 20, 30, 40});
  for (shell::GetPixelFunc reader : {shell::GetPixel8_BGRA, shell::GetPixelFloat_BGRA}) {
    Call p(&t8.def);
    p.in.appl_id = PF_APPL_ID_PREMIERE;
    p.rd.input = &input.def;
    p.rd.getPixel = reader;
    p.e.sizeX = 4;
    p.e.sizeY = 2;
    const PF_PixelFloat o = p.Float(UV(1.0f, 0.0f));  // x = 2.5, y = 0.5: column 2 of row 0
    EXPECT_EQ(o.red != 0.0f, reader == shell::GetPixel8_BGRA);
  }
}

TEST(PlainKernelTexel, OverWhiteNegativeAndNaNChannelsAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  World<PF_PixelFloat> tex(2, 2, PF_PixelFloat{2.5f, 1.5f, nan, -0.25f});
  Call s(&tex.def);
  PF_PixelFloat out = s.Float(UV(0.0f, 1.0f));
  EXPECT_EQ(out.alpha, 1.0f);
  EXPECT_EQ(out.red, 1.0f);
  EXPECT_EQ(out.green, 0.0f);
  EXPECT_EQ(out.blue, 0.0f);
  // With original alpha the colours are weighted by the over-white alpha
  // first, then clamped; alpha comes from the pass.
  tex.Fill(PF_PixelFloat{2.0f, 0.25f, nan, -0.25f});
  s.e.useOriginalAlpha = 1;
  out = s.Float(PF_PixelFloat{0.75f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(out.alpha, 0.75f);
  EXPECT_EQ(out.red, 0.5f);
  EXPECT_EQ(out.green, 0.0f);
  EXPECT_EQ(out.blue, 0.0f);
}

TEST(PlainKernelMix, MixZeroLeavesEveryChannelExactlyAtEveryDepth) {
  World<PF_PixelFloat> tf(9, 5, PF_PixelFloat{1.0f, 0.9f, 0.1f, 0.4f});
  World<PF_Pixel16> t16(9, 5, PF_Pixel16{32768, 29000, 3000, 17});
  World<PF_Pixel> t8(9, 5, PF_Pixel{255, 230, 20, 3});
  Call sf(&tf.def), s16(&t16.def), s8(&t8.def);
  for (Call* s : {&sf, &s16, &s8}) s->e.mix = 0.0f;

  const float floats[] = {0.0f, 0.3f, 0.999999f, 1.0f, 1.7f, -0.2f, 3e-39f, 65504.0f};
  for (float a : floats)
    for (float r : floats) {
      const PF_PixelFloat in{a, r, 1.0f - r, r * 0.5f};
      const PF_PixelFloat out = sf.Float(in);
      EXPECT_TRUE(SameBits(out.alpha, in.alpha) && SameBits(out.red, in.red) &&
                  SameBits(out.green, in.green) && SameBits(out.blue, in.blue))
          << "alpha " << a << " red " << r;
    }
  for (int v = 0; v <= 255; ++v) {
    const PF_Pixel in{A_u_char(v), A_u_char(255 - v), A_u_char(v), A_u_char((v * 7) & 255)};
    const PF_Pixel out = s8.Eight(in);
    ASSERT_EQ(std::memcmp(&in, &out, sizeof in), 0) << "8-bit value " << v;
  }
  for (int v = 0; v <= 65535; v += 7) {
    const PF_Pixel16 in{A_u_short(v), A_u_short(65535 - v), A_u_short(v / 2), A_u_short(v % 32769)};
    const PF_Pixel16 out = s16.Deep(in);
    ASSERT_EQ(std::memcmp(&in, &out, sizeof in), 0) << "16-bit value " << v;
  }
}

TEST(PlainKernelMix, OriginalAlphaWeightsColourAndKeepsThePassAlpha) {
  World<PF_PixelFloat> tex(2, 2, PF_PixelFloat{0.5f, 1.0f, 0.5f, 0.25f});
  const PF_PixelFloat pass{0.75f, 0.0f, 1.0f, 0.0f};
  Call s(&tex.def);

  s.e.useOriginalAlpha = 1;
  PF_PixelFloat out = s.Float(pass);
  EXPECT_EQ(out.red, 0.5f);
  EXPECT_EQ(out.green, 0.25f);
  EXPECT_EQ(out.blue, 0.125f);
  EXPECT_EQ(out.alpha, 0.75f);

  s.e.useOriginalAlpha = 0;
  out = s.Float(pass);
  EXPECT_EQ(out.red, 1.0f);
  EXPECT_EQ(out.green, 0.5f);
  EXPECT_EQ(out.blue, 0.25f);
  EXPECT_EQ(out.alpha, 0.5f);

  // Half mix: alpha mixed from the texel's (0.5) and the pass's (0.75).
  s.e.mix = 0.5f;
  EXPECT_EQ(s.Float(pass).alpha, 0.625f);
  s.e.useOriginalAlpha = 1;
  EXPECT_EQ(s.Float(pass).alpha, 0.75f);

  // 8 bits, half mix, original alpha: 200 mixed with itself stays 200;
  // red: 0.5 * 0 + (255 x 128/255) * 0.5 = 64 (colour weighted by alpha 128).
  World<PF_Pixel> t8(2, 2, PF_Pixel{128, 255, 0, 0});
  Call s8(&t8.def);
  s8.e.mix = 0.5f;
  s8.e.useOriginalAlpha = 1;
  const PF_Pixel o8 = s8.Eight(PF_Pixel{200, 0, 255, 0});
  EXPECT_EQ(o8.alpha, 200);
  EXPECT_EQ(o8.red, 64);
}

TEST(PlainKernelMix, IntegerResultsTruncateTheSinglePrecisionBlend) {
  // 8 bits: 0.5 * 201 + (100/255 * 255) * 0.5 = 150.5 -> 150.
  World<PF_Pixel> t8(2, 2, PF_Pixel{255, 100, 0, 0});
  Call s8(&t8.def);
  s8.e.mix = 0.5f;
  s8.e.useSubsampling = 0;
  EXPECT_EQ(s8.Eight(PF_Pixel{255, 201, 255, 0}).red, 150);
  // 16 bits: 0.5 * 30001 + 10000 * 0.5 = 20000.5 -> 20000.
  World<PF_Pixel16> t16(2, 2, PF_Pixel16{32768, 10000, 0, 0});
  Call s16(&t16.def);
  s16.e.mix = 0.5f;
  EXPECT_EQ(s16.Deep(PF_Pixel16{32768, 30001, 32768, 0}).red, 20000);
}

// Mix 1 without original alpha: every texel value comes out unchanged (the
// scale to a fraction and back is exact for every 8-bit and 16-bit value).
TEST(PlainKernelMix, TexelValuesRoundTripExactlyAtMixOne) {
  World<PF_Pixel> t8(2, 2);
  Call s8(&t8.def);
  for (int v = 0; v <= 255; ++v) {
    const PF_Pixel texel{A_u_char(v), A_u_char(255 - v), A_u_char(v), A_u_char((v * 37) & 255)};
    t8.Fill(texel);
    const PF_Pixel out = s8.Eight(PF_Pixel{17, 0, 255, 99});
    ASSERT_EQ(std::memcmp(&texel, &out, sizeof out), 0) << "8-bit value " << v;
  }
  World<PF_Pixel16> t16(2, 2);
  Call s16(&t16.def);
  for (int v = 0; v <= 32768; ++v) {
    const PF_Pixel16 texel{A_u_short(v), A_u_short(32768 - v), A_u_short(v),
                           A_u_short((v * 37) % 32769)};
    t16.Fill(texel);
    const PF_Pixel16 out = s16.Deep(PF_Pixel16{17, 0, 32768, 99});
    ASSERT_EQ(std::memcmp(&texel, &out, sizeof out), 0) << "16-bit value " << v;
  }
}

}  // namespace
