// The matte kernel skips math-library calls whose results it knows: powf of
// a closeness of +0 (every pixel on or outside the ellipsoid) and the
// hardness curve of a +0 grey. These tests show, for the C runtime they run
// on, that the skipped calls give exactly what the kernel assumes, and that
// the kernel's bits equal the step-by-step reference, which skips nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "position_matte/effect.h"
#include "tests/position_matte/reference.h"
#include "tests/support/bits.h"

namespace {

using matte::EffectData;
using matte::RenderData;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using qvtest::SameBits;

// Values read through volatile so that the compiler can't fold the calls:
// the C runtime answers.
float RuntimePowf(float x, float y) {
  volatile float vx = x, vy = y;
  return ::powf(vx, vy);
}
float RuntimeLogf(float x) {
  volatile float vx = x;
  return ::logf(vx);
}

const float kPositiveFalloffs[] = {5.0f,  1.0f,   2.0f,   3.0f,  0.5f,
                                   7.25f, 1e-30f, 1e-40f, 1e30f, std::numeric_limits<float>::max(),
                                   kInf};

TEST(MatteSkips, PowfOfPositiveZeroToAPositivePowerIsPositiveZero) {
  for (float y : kPositiveFalloffs)
    EXPECT_TRUE(SameBits(RuntimePowf(0.0f, y), 0.0f)) << "powf(+0, " << y << ")";
}

// The hardness curve and matte of the kernel at a +0 grey, worked out with
// the runtime's calls as the reference does, for hardness values in and far
// outside the slider's range: the matte is +0 every time.
TEST(MatteSkips, TheMatteOfAZeroGreyIsPositiveZeroWhateverTheHardness) {
  const float hardness[] = {0.0f,   0.3f, 0.85f, 1.0f, 0.999999f, 1e-30f, -0.5f,
                            -1e30f, 1.5f, 2.0f,  kInf, -kInf,     kNaN};
  constexpr float luma = 0.0f;
  for (float hard : hardness) {
    const float h = 1.0f - hard;
    float t;
    if (h > 0.0f) {
      const float e = RuntimeLogf(h) / RuntimeLogf(0.5f);
      t = luma >= 0.5f ? 2.0f - RuntimePowf(2.0f - luma * 2.0f, e) : RuntimePowf(luma * 2.0f, e);
    } else {
      t = luma >= 0.5f ? 2.0f : 0.0f;
    }
    float m = ((t * 0.5f) / (luma + 9.99999975e-06f)) * 0.0f;
    if (m > 1.0f) {
      m = 1.0f;
    } else if (!(m >= 0.0f)) {
      m = 0.0f;
    }
    EXPECT_TRUE(SameBits(m, 0.0f)) << "hardness " << hard << ": " << m;
  }
}

// Whole pixels on, outside and inside the ellipsoid, against the reference.
TEST(MatteSkips, KernelGivesTheReferenceBitsOnAndOutsideTheEllipsoid) {
  const float falloffs[] = {5.0f, 1.0f, 0.5f, 3.0f, 1e-30f, 0.0f, -1.0f, -0.0f, kNaN, kInf};
  const float hardness[] = {0.85f, 0.0f, 1.0f, 0.3f, -0.5f, 1.5f, kNaN};
  const float channels[] = {0.0f, 0.25f, 0.5f, 1.0f, 1.7f, -0.4f, 3.0f, kNaN, kInf};
  int outside = 0;
  for (float falloff : falloffs)
    for (float hard : hardness)
      for (std::int32_t mode : {matte::MATTE_MODE_FINAL, matte::MATTE_MODE_INPUT}) {
        EffectData s{};
        s.lumaMode = matte::MATTE_LUMA_SRGB;
        s.pointX = 0.25f;
        s.pointY = 0.5f;
        s.pointZ = 0.0f;
        s.radiusX = 0.5f;
        s.radiusY = 0.75f;
        s.radiusZ = 1.0f;
        s.falloff = falloff;
        s.hardness = hard;
        s.mix = mode == matte::MATTE_MODE_FINAL ? 0.75f : 1.0f;
        s.outputMode = mode;
        const matte_reference::Settings ref = {s.lumaMode, s.pointX,  s.pointY,    s.pointZ,
                                               s.radiusX,  s.radiusY, s.radiusZ,   s.falloff,
                                               s.hardness, s.mix,     s.outputMode};
        for (float r : channels)
          for (float g : channels)
            for (float b : {0.0f, 0.5f, 2.0f}) {
              PF_PixelFloat p{0.6f, r, g, b};
              RenderData rd{};
              rd.effectData = &s;
              matte::Process(0, 0, &p, &rd);
              const matte_reference::Argb want =
                  matte_reference::Pixel(ref, matte_reference::Argb{0.6f, r, g, b});
              ASSERT_TRUE(SameBits(p.alpha, want.a) && SameBits(p.red, want.r) &&
                          SameBits(p.green, want.g) && SameBits(p.blue, want.b))
                  << "falloff " << falloff << " hardness " << hard << " mode " << mode << " pixel "
                  << r << "," << g << "," << b << ": got " << p.red << " want " << want.r;
              outside += matte_reference::Matte(ref, r, g, b) == 0.0f;
            }
      }
  EXPECT_GT(outside, 1000);  // most of the table lies on or outside the ellipsoid
}

}  // namespace
