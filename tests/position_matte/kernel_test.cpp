// The matte kernel and the matte's row callbacks, called directly with a
// settings record of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "position_matte/kernel.h"
#include "position_matte/rows.h"
#include "position_matte/settings.h"
#include "tests/position_matte/reference.h"
#include "tests/support/bits.h"

namespace {

using matte::EffectData;
using matte::RenderData;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The record ParamsAssign makes from the default parameters.
EffectData Defaults() {
  EffectData d{};
  d.lumaMode = matte::MATTE_LUMA_SRGB;
  d.radiusX = d.radiusY = d.radiusZ = 1.0f;
  d.falloff = 5.0f;
  d.hardness = 0.85f;
  d.mix = 1.0f;
  d.outputMode = matte::MATTE_MODE_FINAL;
  return d;
}

float ReferenceMatte(const EffectData& s, float r, float g, float b) {
  const matte_reference::Settings ref = {s.lumaMode, s.pointX,  s.pointY,    s.pointZ,
                                         s.radiusX,  s.radiusY, s.radiusZ,   s.falloff,
                                         s.hardness, s.mix,     s.outputMode};
  return matte_reference::Matte(ref, r, g, b);
}

PF_PixelFloat Pixel(float a, float r, float g, float b) {
  PF_PixelFloat p;
  p.alpha = a;
  p.red = r;
  p.green = g;
  p.blue = b;
  return p;
}

PF_PixelFloat Kernel(const EffectData& s, PF_PixelFloat p) {
  EffectData copy = s;
  RenderData rd{};
  rd.effectData = &copy;
  matte::Process(0, 0, &p, &rd);
  return p;
}

using qvtest::SameBits;

// With Final output and mix 1 every colour channel holds the matte itself.
TEST(MatteKernel, DefaultSettingsFalloff) {
  struct Case {
    float red;
    float expected;
    float tolerance;
  };
  const Case cases[] = {
      {0.1f, 0.71f, 0.005f}, {0.2f, 0.157f, 0.001f}, {0.5f, 0.00025f, 0.00002f},
      {1.0f, 0.0f, 0.0f},    {1.5f, 0.0f, 0.0f},     {-0.1f, 0.71f, 0.005f},
  };
  for (std::int32_t luma : {matte::MATTE_LUMA_SRGB, matte::MATTE_LUMA_LINEAR}) {
    EffectData s = Defaults();
    s.lumaMode = luma;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "luma " << luma << " red " << c.red);
      const PF_PixelFloat out = Kernel(s, Pixel(0.75f, c.red, 0.0f, 0.0f));
      EXPECT_NEAR(out.red, c.expected, c.tolerance);
      EXPECT_EQ(out.green, out.red);
      EXPECT_EQ(out.blue, out.red);
      EXPECT_EQ(out.alpha, 0.75f);
    }
  }
}

TEST(MatteKernel, PickedPointIsNearlyButNeverQuiteWhite) {
  EffectData s = Defaults();
  s.pointX = 0.25f;
  s.pointY = 0.5f;
  s.pointZ = 0.75f;
  for (std::int32_t luma : {matte::MATTE_LUMA_SRGB, matte::MATTE_LUMA_LINEAR}) {
    s.lumaMode = luma;
    const PF_PixelFloat out = Kernel(s, Pixel(0.5f, 0.25f, 0.5f, 0.75f));
    EXPECT_GT(out.red, 0.9999f);
    EXPECT_LT(out.red, 1.0f);
    EXPECT_EQ(out.green, out.red);
    EXPECT_EQ(out.alpha, 0.5f);
  }
}

TEST(MatteKernel, OnAndOutsideTheEllipsoidIsBlack) {
  EffectData s = Defaults();
  s.radiusX = 0.5f;
  s.radiusY = 2.0f;
  s.radiusZ = 0.25f;
  const PF_PixelFloat on[] = {Pixel(1, 0.5f, 0, 0), Pixel(1, 0, 2.0f, 0), Pixel(1, 0, 0, 0.25f),
                              Pixel(1, 0.6f, 0, 0), Pixel(1, 0, 0, -0.3f)};
  for (const PF_PixelFloat& p : on) {
    const PF_PixelFloat out = Kernel(s, p);
    EXPECT_EQ(out.red, 0.0f);
    EXPECT_EQ(out.green, 0.0f);
    EXPECT_EQ(out.blue, 0.0f);
    EXPECT_EQ(out.alpha, 1.0f);
  }
  // Just inside along the long axis there is still some matte.
  EXPECT_GT(Kernel(s, Pixel(1, 0, 1.0f, 0)).red, 0.0f);
}

TEST(MatteKernel, HardnessOneIsAStepAtHalfLuma) {
  EffectData s = Defaults();
  s.hardness = 1.0f;
  // falloff 5 and radii 1: the edge lies at about 0.13 from the picked point.
  const PF_PixelFloat inside = Kernel(s, Pixel(1, 0.12f, 0, 0));
  EXPECT_GT(inside.red, 0.9999f);
  EXPECT_LT(inside.red, 1.0f);
  EXPECT_EQ(Kernel(s, Pixel(1, 0.14f, 0, 0)).red, 0.0f);
  s.hardness = 1.5f;  // beyond the slider: the same step
  EXPECT_EQ(Kernel(s, Pixel(1, 0.14f, 0, 0)).red, 0.0f);
  EXPECT_GT(Kernel(s, Pixel(1, 0.12f, 0, 0)).red, 0.9999f);
}

TEST(MatteKernel, HardnessZeroHalvesTheMatte) {
  EffectData s = Defaults();
  s.hardness = 0.0f;
  for (float red : {0.0f, 0.1f, 0.3f}) {
    EXPECT_NEAR(Kernel(s, Pixel(1, red, 0, 0)).red, 0.5f, 0.0001f) << red;
  }
  // Where l nears the guard the quotient drops below one half.
  EXPECT_NEAR(Kernel(s, Pixel(1, 0.6f, 0, 0)).red, 0.4995f, 0.0001f);
  EXPECT_EQ(Kernel(s, Pixel(1, 1.0f, 0, 0)).red, 0.0f);
}

TEST(MatteKernel, InputModeReturnsThePixelWhateverTheSettings) {
  EffectData s = Defaults();
  s.outputMode = matte::MATTE_MODE_INPUT;
  s.pointX = 0.3f;
  s.hardness = 0.0f;
  s.mix = 0.37f;
  s.radiusY = 0.0f;
  const PF_PixelFloat pixels[] = {Pixel(1, 0.3f, 0, 0), Pixel(0.2f, 0.7f, 0.1f, 5.0f),
                                  Pixel(0, -2.0f, kInf, 1e-30f), Pixel(3.0f, 1, 1, 1)};
  for (const PF_PixelFloat& p : pixels) {
    const PF_PixelFloat out = Kernel(s, p);
    EXPECT_TRUE(SameBits(out.alpha, p.alpha));
    EXPECT_TRUE(SameBits(out.red, p.red));
    EXPECT_TRUE(SameBits(out.green, p.green));
    EXPECT_TRUE(SameBits(out.blue, p.blue));
  }
  const PF_PixelFloat nan = Kernel(s, Pixel(kNaN, kNaN, 0.5f, 0.5f));
  EXPECT_TRUE(std::isnan(nan.alpha));
  EXPECT_TRUE(std::isnan(nan.red));
  EXPECT_EQ(nan.green, 0.5f);
}

TEST(MatteKernel, MixPlacesEachChannelHalfwayToTheMatte) {
  EffectData s = Defaults();
  s.mix = 0.5f;
  const PF_PixelFloat in = Pixel(0.6f, 0.1f, 0.02f, 0.03f);
  const float m = ReferenceMatte(s, in.red, in.green, in.blue);
  ASSERT_GT(m, 0.5f);
  const PF_PixelFloat out = Kernel(s, in);
  EXPECT_EQ(out.alpha, 0.6f);
  EXPECT_EQ(out.red, 0.5f * in.red + m * 0.5f);
  EXPECT_EQ(out.green, 0.5f * in.green + m * 0.5f);
  EXPECT_EQ(out.blue, 0.5f * in.blue + m * 0.5f);
}

// Values that are not numbers, infinite offsets and unusual popup values run
// through the same steps without failing.
TEST(MatteKernel, UnusualInputsAndSettings) {
  EffectData s = Defaults();
  const PF_PixelFloat nan = Kernel(s, Pixel(1, kNaN, 0.0f, 0.0f));
  EXPECT_TRUE(std::isnan(nan.red));  // 0 * NaN stays NaN in the mix
  EXPECT_EQ(nan.green, 0.0f);        // matte 0
  EXPECT_EQ(nan.blue, 0.0f);
  EXPECT_EQ(nan.alpha, 1.0f);

  EffectData zero = Defaults();
  zero.radiusX = 0.0f;                                        // below the slider's minimum
  EXPECT_EQ(Kernel(zero, Pixel(1, 0.1f, 0, 0)).green, 0.0f);  // infinite offset
  EXPECT_EQ(Kernel(zero, Pixel(1, 0.0f, 0, 0)).green, 0.0f);  // 0 / 0

  // Any luma mode other than sRGB takes the second weights, any output mode
  // other than the input shows the matte.
  EffectData linear = Defaults();
  linear.lumaMode = matte::MATTE_LUMA_LINEAR;
  EffectData odd = Defaults();
  odd.lumaMode = 7;
  odd.outputMode = -3;
  bool weights_differ = false;
  for (float red = 0.0f; red < 1.0f; red += 0.01f) {
    const PF_PixelFloat a = Kernel(linear, Pixel(1, red, 0.01f, 0));
    const PF_PixelFloat b = Kernel(odd, Pixel(1, red, 0.01f, 0));
    EXPECT_TRUE(SameBits(a.red, b.red)) << red;
    weights_differ |= !SameBits(a.red, Kernel(Defaults(), Pixel(1, red, 0.01f, 0)).red);
  }
  EXPECT_TRUE(weights_differ);
}

// The kernel against the step-by-step reference, bit for bit, over a sweep of
// pixels and settings.
TEST(MatteKernel, MatchesTheReferenceBitForBit) {
  std::vector<EffectData> settings;
  for (float hardness : {0.0f, 0.3f, 0.85f, 1.0f}) {
    for (std::int32_t luma : {0, 1}) {
      EffectData s = Defaults();
      s.hardness = hardness;
      s.lumaMode = luma;
      s.pointX = 0.2f;
      s.pointY = 128.0f * 0.003921569f;
      s.pointZ = 0.9f;
      s.radiusX = 0.7f;
      s.radiusY = 1.3f;
      s.radiusZ = 0.45f;
      s.falloff = hardness > 0.5f ? 2.5f : 7.0f;
      s.mix = 0.8f;
      settings.push_back(s);
    }
  }
  int checked = 0;
  for (const EffectData& s : settings) {
    for (int i = 0; i <= 20; ++i) {
      for (int j = 0; j <= 20; ++j) {
        const float r = 0.05f * float(i);
        const float g = 0.03f * float(j) + 0.3f;
        const float b = 0.9f - 0.01f * float(i + j);
        const float m = ReferenceMatte(s, r, g, b);
        const PF_PixelFloat out = Kernel(s, Pixel(0.9f, r, g, b));
        const float w = s.mix, u = 1.0f - w;
        ASSERT_TRUE(SameBits(out.red, u * r + m * w)) << r << " " << g << " " << b;
        ASSERT_TRUE(SameBits(out.green, u * g + m * w));
        ASSERT_TRUE(SameBits(out.blue, u * b + m * w));
        ASSERT_TRUE(SameBits(out.alpha, (u + w) * 0.9f));
        checked += m > 0.0f && m < 1.0f;
      }
    }
  }
  EXPECT_GT(checked, 200);  // the sweep reaches the curve, not only its ends
}

// ---------------------------------------------------------------------------
// Row callbacks
// ---------------------------------------------------------------------------

// A row of n pixels and the render record pointing at it.
template <class Pixel>
struct Row {
  explicit Row(A_long n, const EffectData& s) : settings(s), in(n), out(n) {
    world.data = out.data();
    world.width = n;
    world.height = 1;
    world.rowbytes = A_long(n * sizeof(Pixel));
    input = world;
    input.data = in.data();
    rd.effectData = &settings;
    rd.output = &world;
    rd.input = &input;
  }
  EffectData settings;
  std::vector<Pixel> in, out;
  PF_LayerDef world{}, input{};
  RenderData rd{};
};

TEST(MatteRows, PickedPointAtEachDepth) {
  EffectData s = Defaults();
  s.pointX = 10.0f * 0.003921569f;
  s.pointY = 20.0f * 0.003921569f;
  s.pointZ = 30.0f * 0.003921569f;

  Row<PF_Pixel> r8(3, s);
  r8.in[1] = PF_Pixel{77, 10, 20, 30};
  r8.in[2] = PF_Pixel{200, 255, 255, 255};
  ASSERT_EQ(matte::Rows::Process8(&r8.rd, 0, 5, r8.in.data(), r8.out.data()), PF_Err_NONE);
  EXPECT_EQ(r8.out[1].alpha, 77);
  EXPECT_EQ(r8.out[1].red, 254);
  EXPECT_EQ(r8.out[1].green, 254);
  EXPECT_EQ(r8.out[1].blue, 254);
  EXPECT_EQ(r8.out[2].alpha, 200);  // far away: black, alpha kept
  EXPECT_EQ(r8.out[2].red, 0);

  Row<PF_Pixel16> r16(2, s);
  r16.settings.pointX = r16.settings.pointY = r16.settings.pointZ = 0.5f;
  r16.in[0] = PF_Pixel16{32768, 16384, 16384, 16384};
  r16.in[1] = PF_Pixel16{1234, 16384, 16384, 16384};
  ASSERT_EQ(matte::Rows::Process16(&r16.rd, 0, 0, r16.in.data(), r16.out.data()), PF_Err_NONE);
  EXPECT_EQ(r16.out[0].alpha, 32768);
  EXPECT_EQ(r16.out[0].red, 32767);
  EXPECT_EQ(r16.out[1].alpha, 1234);
  EXPECT_EQ(r16.out[1].blue, 32767);

  Row<PF_PixelFloat> rf(1, s);
  rf.in[0] = Pixel(0.25f, s.pointX, s.pointY, s.pointZ);
  ASSERT_EQ(matte::Rows::ProcessFloat(&rf.rd, 0, 0, rf.in.data(), rf.out.data()), PF_Err_NONE);
  EXPECT_EQ(rf.out[0].alpha, 0.25f);
  EXPECT_TRUE(SameBits(rf.out[0].red, Kernel(s, rf.in[0]).red));
  EXPECT_EQ(rf.in[0].red, s.pointX);  // the input row is not written
}

TEST(MatteRows, InputModeRoundTripsEveryValue) {
  EffectData s = Defaults();
  s.outputMode = matte::MATTE_MODE_INPUT;

  Row<PF_Pixel> r8(256, s);
  for (int c = 0; c < 256; ++c) {
    const A_u_char v = A_u_char(c), w = A_u_char(255 - c);
    r8.in[c] = PF_Pixel{v, w, v, A_u_char(c * 7)};
  }
  matte::Rows::Process8(&r8.rd, 0, 0, r8.in.data(), r8.out.data());
  EXPECT_EQ(std::memcmp(r8.in.data(), r8.out.data(), 256 * sizeof(PF_Pixel)), 0);

  Row<PF_Pixel16> r16(32769, s);
  for (int c = 0; c <= 32768; ++c) {
    const A_u_short v = A_u_short(c), w = A_u_short(32768 - c);
    r16.in[c] = PF_Pixel16{v, w, v, A_u_short((c * 7) % 32769)};
  }
  matte::Rows::Process16(&r16.rd, 0, 0, r16.in.data(), r16.out.data());
  EXPECT_EQ(std::memcmp(r16.in.data(), r16.out.data(), 32769 * sizeof(PF_Pixel16)), 0);

  // In place, input and output being the same row.
  matte::Rows::Process8(&r8.rd, 0, 0, r8.in.data(), r8.in.data());
  EXPECT_EQ(std::memcmp(r8.in.data(), r8.out.data(), 256 * sizeof(PF_Pixel)), 0);
}

// 8- and 16-bit rows give the kernel's float result converted by truncation.
TEST(MatteRows, ConvertedRowsTruncateTheKernelResult) {
  EffectData s = Defaults();
  s.mix = 0.75f;
  Row<PF_Pixel> r8(256, s);
  Row<PF_Pixel16> r16(256, s);
  for (int c = 0; c < 256; ++c) {
    r8.in[c] = PF_Pixel{A_u_char(c), A_u_char(c / 2), A_u_char(c / 8), 3};
    r16.in[c] = PF_Pixel16{A_u_short(c * 128), A_u_short(c * 64), A_u_short(c * 16), 99};
  }
  matte::Rows::Process8(&r8.rd, 0, 0, r8.in.data(), r8.out.data());
  matte::Rows::Process16(&r16.rd, 0, 0, r16.in.data(), r16.out.data());
  for (int c = 0; c < 256; ++c) {
    const float k8 = 0.003921569f;
    PF_PixelFloat f8 =
        Kernel(s, Pixel(float(c) * k8, float(c / 2) * k8, float(c / 8) * k8, 3 * k8));
    EXPECT_EQ(r8.out[c].alpha, A_u_char(long(f8.alpha * 255.0f)));
    EXPECT_EQ(r8.out[c].red, A_u_char(long(f8.red * 255.0f))) << c;
    EXPECT_EQ(r8.out[c].blue, A_u_char(long(f8.blue * 255.0f))) << c;
    const float k16 = 1.0f / 32768.0f;
    PF_PixelFloat f16 =
        Kernel(s, Pixel(float(c * 128) * k16, float(c * 64) * k16, float(c * 16) * k16, 99 * k16));
    EXPECT_EQ(r16.out[c].alpha, A_u_short(long(f16.alpha * 32768.0f)));
    EXPECT_EQ(r16.out[c].green, A_u_short(long(f16.green * 32768.0f))) << c;
  }
}

// The row callbacks work out the hardness exponent once per row; every pixel
// must still come out with the bits the kernel gives it on its own (as under
// Premiere Pro, where the kernel is called pixel by pixel), whatever the
// hardness, including values beyond the slider and not a number.
TEST(MatteRows, RowExponentGivesThePerPixelBits) {
  const float hardness[] = {0.0f,        1e-7f, 0.3f, 0.6f,  0.85f, 0.99f,
                            0.99999994f, 1.0f,  1.5f, -0.5f, kNaN};
  const A_long n = 64;
  for (float h : hardness) {
    SCOPED_TRACE(testing::Message() << "hardness " << h);
    EffectData s = Defaults();
    s.hardness = h;
    s.mix = 0.9f;
    s.falloff = 1.7f;
    Row<PF_PixelFloat> rf(n, s);
    Row<PF_Pixel> r8(n, s);
    Row<PF_Pixel16> r16(n, s);
    for (A_long i = 0; i < n; ++i) {
      // From the picked point out past the ellipsoid: both halves of the curve.
      const A_u_char c = A_u_char(i * 4);
      rf.in[i] = Pixel(0.5f, float(i) / 80.0f, float(i % 7) / 90.0f, 0.01f);
      r8.in[i] = PF_Pixel{200, c, A_u_char(i % 5), 3};
      r16.in[i] = PF_Pixel16{32768, A_u_short(i * 512), A_u_short(i % 9), 40};
    }
    matte::Rows::ProcessFloat(&rf.rd, 0, 0, rf.in.data(), rf.out.data());
    matte::Rows::Process8(&r8.rd, 0, 0, r8.in.data(), r8.out.data());
    matte::Rows::Process16(&r16.rd, 0, 0, r16.in.data(), r16.out.data());
    int curve = 0;
    for (A_long i = 0; i < n; ++i) {
      const PF_PixelFloat want = Kernel(s, rf.in[i]);
      ASSERT_TRUE(SameBits(rf.out[i].red, want.red)) << i;
      ASSERT_TRUE(SameBits(rf.out[i].blue, want.blue)) << i;
      curve += want.blue > 0.002f && want.blue < 0.89f;

      PF_PixelFloat f8, f16;
      shell::ToFloat8(&r8.in[i], &f8);
      shell::ToFloat16(&r16.in[i], &f16);
      PF_Pixel w8;
      PF_Pixel16 w16;
      const PF_PixelFloat k8 = Kernel(s, f8), k16 = Kernel(s, f16);
      shell::FromFloat8(&k8, &w8);
      shell::FromFloat16(&k16, &w16);
      ASSERT_EQ(std::memcmp(&r8.out[i], &w8, sizeof w8), 0) << i;
      ASSERT_EQ(std::memcmp(&r16.out[i], &w16, sizeof w16), 0) << i;
    }
    if (h > 0.0f && h < 1.0f) {
      EXPECT_GT(curve, 8);  // the row reaches the curve's middle
    }
  }
}

// A row callback walks the output row's width, but never past the end of a
// narrower input row; an empty output row writes nothing.
TEST(MatteRows, RowsStopAtTheShorterRow) {
  Row<PF_Pixel> r8(5, Defaults());
  Row<PF_Pixel16> r16(5, Defaults());
  Row<PF_PixelFloat> rf(5, Defaults());
  r8.input.width = r16.input.width = rf.input.width = 3;
  for (int i = 0; i < 5; ++i) {
    r8.out[i] = PF_Pixel{9, 9, 9, 9};
    r16.out[i] = PF_Pixel16{9, 9, 9, 9};
    rf.out[i] = Pixel(9, 9, 9, 9);
  }
  EXPECT_EQ(matte::Rows::Process8(&r8.rd, 0, 0, r8.in.data(), r8.out.data()), PF_Err_NONE);
  EXPECT_EQ(matte::Rows::Process16(&r16.rd, 0, 0, r16.in.data(), r16.out.data()), PF_Err_NONE);
  EXPECT_EQ(matte::Rows::ProcessFloat(&rf.rd, 0, 0, rf.in.data(), rf.out.data()), PF_Err_NONE);
  for (int i = 0; i < 5; ++i) {
    const bool written = i < 3;
    EXPECT_EQ(r8.out[i].alpha != 9, written) << i;
    EXPECT_EQ(r16.out[i].alpha != 9, written) << i;
    EXPECT_EQ(rf.out[i].alpha != 9.0f, written) << i;
  }

  r8.input.width = 5;
  for (A_long width : {0, -5}) {
    r8.world.width = width;
    r8.out[0] = PF_Pixel{9, 9, 9, 9};
    EXPECT_EQ(matte::Rows::Process8(&r8.rd, 0, 0, r8.in.data(), r8.out.data()), PF_Err_NONE);
    EXPECT_EQ(r8.out[0].red, 9);
  }
}

}  // namespace
