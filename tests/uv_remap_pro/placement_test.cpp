// qv-Mapvex Pro texture placement, contrast curve and texture fetch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/bits.h"
#include "tests/support/image.h"
#include "uv_remap/pro/placement.h"
#include "uv_remap/pro/settings.h"
#include "uv_remap/texture_fetch.h"

namespace {

using namespace uvremap_pro;

// A world of W x H pixels with two spare pixels at the end of every row, so
// that a fetch which ignores rowbytes reads the wrong row.
template <class Pixel>
using World = qvtest::Image<Pixel>;

// The placement of a fresh instance: corners at the texture's corners,
// anchor at its centre, no angle, zoom or offset.
EffectData DefaultPlacement(PF_LayerDef* tex) {
  EffectData e{};
  e.texture = tex;
  e.bottomRightX = tex->width;
  e.bottomRightY = tex->height;
  e.anchorX = tex->width / 2;
  e.anchorY = tex->height / 2;
  e.angleCos = 1.0;
  e.angleSin = -0.0;
  e.zoomX = 1.0;
  e.zoomY = 1.0;
  return e;
}

struct XY {
  double x, y;
};
XY Place(const EffectData& e, double u, double v) {
  transform(u, v, &e);
  return {u, v};
}

TEST(Transform, DefaultPlacementScalesToPixels) {
  World<PF_PixelFloat> tex(100, 60);
  const EffectData e = DefaultPlacement(&tex.def);
  for (double u : {0.0, 0.1, 0.37, 0.5, 0.999, 1.0})
    for (double v : {0.0, 0.25, 0.61, 1.0}) {
      const XY p = Place(e, u, v);
      EXPECT_NEAR(p.x, 100 * u, 1e-9) << u << "," << v;
      EXPECT_NEAR(p.y, 60 * v, 1e-9) << u << "," << v;
    }
}

// A non-square texture (64 x 128) so that swapped widths and heights show;
// every value is dyadic, so the results are exact.
TEST(Transform, AngleZoomCornersOffsetAndAnchor) {
  World<PF_PixelFloat> tex(64, 128);
  const struct {
    const char* what;
    void (*set)(EffectData&);
    double u, v, x, y;
  } rows[] = {
      {"default", [](EffectData&) {}, 1, 0.5, 64, 64},
      // a positive "Angle" of 90 degrees: cos 0, sin -1
      {"angle 90 a",
       [](EffectData& e) {
         e.angleCos = 0;
         e.angleSin = -1;
       },
       1, 0.5, 32, 32},
      {"angle 90 b",
       [](EffectData& e) {
         e.angleCos = 0;
         e.angleSin = -1;
       },
       0.5, 1, 96, 64},
      {"zoom x 2", [](EffectData& e) { e.zoomX = 2; }, 1, 0.5, 48, 64},
      {"zoom y 0.5", [](EffectData& e) { e.zoomY = 0.5; }, 0.5, 1, 32, 192},
      {"corners far",
       [](EffectData& e) {
         e.topLeftX = 8;
         e.topLeftY = 16;
         e.bottomRightX = 40;
         e.bottomRightY = 80;
       },
       1, 1, 40, 80},
      {"corners mid",
       [](EffectData& e) {
         e.topLeftX = 8;
         e.topLeftY = 16;
         e.bottomRightX = 40;
         e.bottomRightY = 80;
       },
       0.5, 0.5, 24, 48},
      {"offset",
       [](EffectData& e) {
         e.offsetX = 0.25;
         e.offsetY = -0.5;
       },
       0, 0, 16, -64},
      {"anchor at origin",
       [](EffectData& e) {
         e.anchorX = 0;
         e.anchorY = 0;
         e.zoomX = 2;
         e.zoomY = 2;
       },
       1, 1, 32, 64},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EffectData e = DefaultPlacement(&tex.def);
    r.set(e);
    const XY p = Place(e, r.u, r.v);
    EXPECT_EQ(p.x, r.x);
    EXPECT_EQ(p.y, r.y);
  }
}

// Repeat and mirror folds on a 64 x 32 texture, in units of the texture's
// width (u, x) and height (v, y). Exact: every step is dyadic.
TEST(Transform, RepeatAndMirrorFolds) {
  World<PF_PixelFloat> tex(64, 32);
  const struct {
    bool rx, mx, ry, my;
    double u, v, x, y;
  } rows[] = {
      // Repeat X
      {1, 0, 0, 0, -0.25, 0.5, 0.75, 0.5},
      {1, 0, 0, 0, 1.0, 0.5, 0.0, 0.5},
      {1, 0, 0, 0, 2.5, 0.5, 0.5, 0.5},
      {1, 0, 0, 0, -9999.75, 0.5, 0.25, 0.5},
      {1, 0, 0, 0, -10000.5, 0.5, -0.5, 0.5},  // beyond the reach of the fold
      // Repeat X with Mirror X
      {1, 1, 0, 0, 1.25, 0.5, 0.75, 0.5},
      {1, 1, 0, 0, -0.25, 0.5, 0.25, 0.5},
      {1, 1, 0, 0, 0.0, 0.5, 0.0, 0.5},
      {1, 1, 0, 0, 0.25, 0.5, 0.25, 0.5},
      {1, 1, 0, 0, 2.25, 0.5, 0.25, 0.5},
      {1, 1, 0, 0, -1000.25, 0.5, 0.25, 0.5},
      {1, 1, 0, 0, 2147483647.25, 0.5, 0.75, 0.5},  // last odd cell of the 32-bit range
      {1, 1, 0, 0, 2147483648.25, 0.5, 0.25, 0.5},  // past it: counted as even
      {1, 1, 0, 0, 3000000001.25, 0.5, 0.25, 0.5},
      // Mirror alone does nothing
      {0, 1, 0, 1, 1.25, -0.25, 1.25, -0.25},
      // Repeat Y
      {0, 0, 1, 0, 0.5, -0.25, 0.5, 0.75},
      {0, 0, 1, 0, 0.5, 1.0, 0.5, 0.0},
      // Repeat Y with Mirror Y: no final fold, so H itself can come out
      {0, 0, 1, 1, 0.5, 0.0, 0.5, 1.0},
      {0, 0, 1, 1, 0.5, 1.25, 0.5, 0.75},
      {0, 0, 1, 1, 0.5, 0.5, 0.5, 0.5},
      {0, 0, 1, 1, 0.5, -1000.25, 0.5, 1.25},
      // Both axes at once
      {1, 1, 1, 1, -0.25, 1.25, 0.25, 0.75},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "repeat/mirror X " << r.rx << r.mx << " Y " << r.ry << r.my
                                      << " at " << r.u << ", " << r.v);
    EffectData e = DefaultPlacement(&tex.def);
    e.repeatX = r.rx;
    e.mirrorX = r.mx;
    e.repeatY = r.ry;
    e.mirrorY = r.my;
    const XY p = Place(e, r.u, r.v);
    EXPECT_EQ(p.x, 64 * r.x);
    EXPECT_EQ(p.y, 32 * r.y);
  }
}

// Every setting away from its default at once, on a texture whose reciprocal
// sizes are inexact: positions must match the established look to the last
// bit (dividing by the size instead of multiplying by its reciprocal, or
// regrouping a sum, moves them).
TEST(Transform, AllSettingsBitExact) {
  World<PF_PixelFloat> tex(100, 60);
  EffectData base = DefaultPlacement(&tex.def);
  base.anchorX = 37;
  base.anchorY = 21;
  base.angleCos = 0.8660253964992068;  // "Angle" 30
  base.angleSin = -0.5000000126183913;
  base.zoomX = 1.25;
  base.zoomY = 0.7999999523162842;  // "Zoom Y" 80
  base.topLeftX = 5;
  base.topLeftY = -3;
  base.bottomRightX = 90;
  base.bottomRightY = 70;
  base.offsetX = 0.10000000149011612;
  base.offsetY = -0.20000000298023224;
  const struct {
    double u, v;
    bool rx, mx, ry, my;
    double x, y;
  } rows[] = {
      {0.3, 0.7, 0, 0, 0, 0, 49.467719441866016, 43.53160468873628},
      {0.906, -2.565, 0, 0, 0, 0, 18.54889229988419, -260.5656935105719},
      {0.085, -0.298, 0, 0, 0, 0, 16.447227631246907, -18.986208087378802},
      {-2.414, -0.356, 1, 0, 1, 0, 68.09859992342535, 46.45849335065577},
      {1.631, -2.84, 1, 1, 1, 1, 55.63394420570694, 22.57226739005273},
      {-2.305, -2.595, 1, 1, 1, 0, 28.841979009564966, 41.23337420762982},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.u << ", " << r.v);
    EffectData e = base;
    e.repeatX = r.rx;
    e.mirrorX = r.mx;
    e.repeatY = r.ry;
    e.mirrorY = r.my;
    const XY p = Place(e, r.u, r.v);
    EXPECT_EQ(p.x, r.x);
    EXPECT_EQ(p.y, r.y);
  }
}

TEST(Transform, NoTextureSizeGivesPositionsThatFetchNothing) {
  World<PF_PixelFloat> empty(0, 0);
  World<PF_PixelFloat> one(1, 1);
  one.at(0, 0) = {1, 1, 1, 1};
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat);
    // A 0 x 0 texture whose data pointer is set, and a record without a world.
    EffectData zero = DefaultPlacement(&empty.def);
    zero.texture->data = one.def.data;
    EffectData none = zero;
    none.texture = nullptr;
    for (EffectData* e : {&zero, &none}) {
      e->repeatX = e->repeatY = e->mirrorX = repeat;
      e->useSubsampling = 1;
      double x = 0.5, y = 0.5;
      transform(x, y, e);
      EXPECT_FALSE(std::isfinite(x) && std::isfinite(y));
      PF_PixelFloat out{7, 7, 7, 7};
      uvremap::subsample_Float(e, x, y, &out);
      EXPECT_EQ(out.alpha, 0.0f);
      EXPECT_EQ(out.red, 0.0f);
    }
  }
}

TEST(Contrast, Curve) {
  const struct {
    double a, p, expected, tol;
  } rows[] = {
      {0.25, 0.5, 0.198425, 1e-6},  {0.75, 0.5, 0.801575, 1e-6}, {0.25, -1.0, 0.353553, 1e-6},
      {0.75, -1.0, 0.646447, 1e-6}, {0.5, 1.0, 0.5, 0},          {0.5, -1.0, 0.5, 0},
      {0.5, 0.3, 0.5, 0},           {0.0, 0.7, 0.0, 0},          {0.0, -0.7, 0.0, 0},
      {1.0, 0.7, 1.0, 0},           {1.0, -0.7, 1.0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "a " << r.a << " p " << r.p);
    if (r.tol == 0)
      EXPECT_EQ(contrast(r.a, r.p), r.expected);
    else
      EXPECT_NEAR(contrast(r.a, r.p), r.expected, r.tol);
  }
}

// The strength is clamped to [1e-5, 1 - 1e-5] (single-precision 1e-5).
TEST(Contrast, StrengthClamps) {
  for (double a : {0.1, 0.4999, 0.8}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(contrast(a, 1e-6), contrast(a, 0.0));
    EXPECT_EQ(contrast(a, -1e-6), contrast(a, -1e-7));
    EXPECT_NE(contrast(a, -1e-6), contrast(a, 1e-6));  // the sign picks the branch
    EXPECT_EQ(contrast(a, 2.0), contrast(a, 4.0));
    EXPECT_EQ(contrast(a, -2.0), contrast(a, -4.0));
    EXPECT_NE(contrast(a, 1.9), contrast(a, 2.0));
    EXPECT_NEAR(contrast(a, 0.0), a, 1e-4);  // nearly, not exactly, the identity
  }
  // 1 - 1e-5f computed in double.
  EXPECT_EQ(1.0 - static_cast<double>(0.00001f), 0.9999900000002526);
}

// ---------------------------------------------------------------------------
// Texture fetch, at every depth. Pixels name their own position: red is the
// column, green the row (times 10 in 8 and 16 bits), alpha is never 0.
// ---------------------------------------------------------------------------
template <class Pixel>
struct Traits;
template <>
struct Traits<PF_Pixel> {
  static PF_Pixel Make(A_long x, A_long y) {
    return {255, static_cast<A_u_char>(10 * x), static_cast<A_u_char>(10 * y), 9};
  }
  static void Fetch(const EffectData* e, double x, double y, PF_Pixel* o) {
    uvremap::subsample8(e, x, y, o);
  }
  static double Red(const PF_Pixel& p) { return p.red / 10.0; }
  static double Green(const PF_Pixel& p) { return p.green / 10.0; }
};
template <>
struct Traits<PF_Pixel16> {
  static PF_Pixel16 Make(A_long x, A_long y) {
    return {32768, static_cast<A_u_short>(10 * x), static_cast<A_u_short>(10 * y), 9};
  }
  static void Fetch(const EffectData* e, double x, double y, PF_Pixel16* o) {
    uvremap::subsample16(e, x, y, o);
  }
  static double Red(const PF_Pixel16& p) { return p.red / 10.0; }
  static double Green(const PF_Pixel16& p) { return p.green / 10.0; }
};
template <>
struct Traits<PF_PixelFloat> {
  static PF_PixelFloat Make(A_long x, A_long y) {
    return {1.0f, static_cast<float>(x), static_cast<float>(y), 0.5f};
  }
  static void Fetch(const EffectData* e, double x, double y, PF_PixelFloat* o) {
    uvremap::subsample_Float(e, x, y, o);
  }
  static double Red(const PF_PixelFloat& p) { return p.red; }
  static double Green(const PF_PixelFloat& p) { return p.green; }
};

template <class Pixel>
class Fetch : public ::testing::Test {
 protected:
  using Tr = Traits<Pixel>;
  Fetch() : tex(4, 9) {
    for (A_long y = 0; y < 9; ++y)
      for (A_long x = 0; x < 4; ++x) tex.at(x, y) = Tr::Make(x, y);
    e.texture = &tex.def;
  }
  // Fetches into a pixel filled with garbage; reports whether it came back
  // all zero.
  Pixel At(double x, double y) {
    Pixel out;
    std::memset(&out, 0x5A, sizeof out);
    Tr::Fetch(&e, x, y, &out);
    return out;
  }
  static bool Zero(const Pixel& p) { return qvtest::SameBits(p, Pixel{}); }
  World<Pixel> tex;
  EffectData e{};
};
using Depths = ::testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(Fetch, Depths);

TYPED_TEST(Fetch, BoundsAndNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x, y;
    bool inside;
  } rows[] = {
      {3.5, 0, true},   // width - 0.5
      {4.0, 0, false},  // width
      {-0.0001, 0, false}, {-0.0, -0.0, true}, {0, 8.99, true}, {0, 9.0, false},
      {nan, 1, false},     {1, nan, false},    {inf, 1, false}, {1, -inf, false},
  };
  for (bool bilinear : {true, false}) {
    this->e.useSubsampling = bilinear;
    for (const auto& r : rows) {
      SCOPED_TRACE(::testing::Message() << "bilinear " << bilinear << " at " << r.x << ", " << r.y);
      EXPECT_EQ(!this->Zero(this->At(r.x, r.y)), r.inside);
    }
  }
}

TYPED_TEST(Fetch, NearestAndBilinear) {
  using Px = Traits<TypeParam>;
  this->e.useSubsampling = 0;
  TypeParam p = this->At(2.9, 7.99);  // column 2, row 7
  EXPECT_EQ(Px::Red(p), 2);
  EXPECT_EQ(Px::Green(p), 7);

  this->e.useSubsampling = 1;
  p = this->At(1.5, 7);  // halfway between columns 1 and 2
  EXPECT_EQ(Px::Red(p), 1.5);
  EXPECT_EQ(Px::Green(p), 7);
  p = this->At(3.5, 8.5);  // the last column and row are their own neighbours
  EXPECT_EQ(Px::Red(p), 3);
  EXPECT_EQ(Px::Green(p), 8);
}

TYPED_TEST(Fetch, NoTexturePixels) {
  for (bool bilinear : {true, false}) {
    this->e.useSubsampling = bilinear;
    this->tex.def.data = nullptr;
    EXPECT_TRUE(this->Zero(this->At(1, 1)));
    this->e.texture = nullptr;
    EXPECT_TRUE(this->Zero(this->At(1, 1)));
  }
}

}  // namespace
