// Pixel access layer: exact conversions, readers over padded and bottom-up
// worlds, nearest fetches and bilinear samplers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "shell/pixels.h"
#include "tests/support/bits.h"
#include "tests/support/image.h"

namespace {

using shell::PixelBGRA32f;
using shell::PixelBGRA8;

using qvtest::Bits;
using qvtest::Image;

TEST(PixelConversions, ScaleFactorsAreTheSinglePrecisionValues) {
  EXPECT_EQ(shell::k8, 1.0f / 255.0f);
  EXPECT_EQ(Bits(shell::k8), 0x3B808081u);
  EXPECT_EQ(255.0f * shell::k8, 1.0f);
  EXPECT_EQ(shell::k16, std::ldexp(1.0f, -15));
}

TEST(PixelConversions, FloatToIntegerTruncatesAndWraps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each row feeds one float to all four lanes and names the value the 8-bit and 16-bit converters
  // must give: the float is scaled by 255 or 32768, truncated toward zero, then wrapped. For
  // example, 1.5 gives 382.5, then 382, then 382 mod 256 = 126. Likewise -0.1 gives -25.5, then
  // -25, then 231 (16-bit: -3276, then 62260). 2.0 wraps to 254 and to 0, and NaN, both infinities
  // and 1e30 all give 0.
  struct Case {
    float in;
    int out8;
    int out16;
  } cases[] = {
      {1.0f, 255, 32768},  {0.5f, 127, 16384}, {0.0f, 0, 0},      {1.5f, 126, 49152},
      {-0.1f, 231, 62260}, {2.0f, 254, 0},     {-1.0f, 1, 32768}, {nan, 0, 0},
      {inf, 0, 0},         {-inf, 0, 0},       {1e30f, 0, 0},     {0.0039215f, 0, 128},
      {-0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    PF_PixelFloat f{c.in, c.in, c.in, c.in};
    PF_Pixel p8;
    PF_Pixel16 p16;
    PixelBGRA8 b8;
    shell::FromFloat8(&f, &p8);
    shell::FromFloat16(&f, &p16);
    shell::FromFloat8_BGRA(&f, &b8);
    SCOPED_TRACE(c.in);
    // Since every lane holds the same input, checking one or two channels of each result is
    // enough; FromFloat8_BGRA must agree with FromFloat8 value for value.
    EXPECT_EQ(p8.alpha, c.out8);
    EXPECT_EQ(p8.blue, c.out8);
    EXPECT_EQ(b8.red, c.out8);
    EXPECT_EQ(p16.alpha, c.out16);
    EXPECT_EQ(p16.green, c.out16);
  }
}

TEST(PixelConversions, ChannelsLandByName) {
  const PF_PixelFloat f{0.25f, 0.5f, 0.75f, 1.0f};  // alpha, red, green, blue
  PF_Pixel p8;
  PixelBGRA8 b8;
  PF_Pixel16 p16;
  PixelBGRA32f bf;
  shell::FromFloat8(&f, &p8);
  shell::FromFloat8_BGRA(&f, &b8);
  shell::FromFloat16(&f, &p16);
  shell::FromFloatFloat_BGRA(&f, &bf);
  EXPECT_EQ((std::vector<int>{p8.alpha, p8.red, p8.green, p8.blue}),
            (std::vector<int>{63, 127, 191, 255}));
  EXPECT_EQ((std::vector<int>{b8.blue, b8.green, b8.red, b8.alpha}),
            (std::vector<int>{255, 191, 127, 63}));
  EXPECT_EQ((std::vector<int>{p16.alpha, p16.red, p16.green, p16.blue}),
            (std::vector<int>{8192, 16384, 24576, 32768}));
  EXPECT_EQ((std::vector<float>{bf.blue, bf.green, bf.red, bf.alpha}),
            (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
}

// FromFloat8 truncates, so v * k8 * 255 must never land just under v; walking all 256 values
// checks that no byte drifts down by one.
TEST(PixelConversions, EveryEightBitValueRoundTrips) {
  for (int v = 0; v < 256; ++v) {
    const A_u_char c = A_u_char(v);
    const A_u_char d = A_u_char(255 - v);
    // Alpha/green carry v and red/blue carry 255 - v, so a channel read from the wrong slot
    // changes the result for every v except 127/128 crossings.
    const PF_Pixel p{c, d, c, d};
    PF_PixelFloat f;
    shell::ToFloat8(&p, &f);
    EXPECT_EQ(f.alpha, float(v) * shell::k8);
    EXPECT_EQ(f.red, float(255 - v) * shell::k8);
    PF_Pixel back;
    shell::FromFloat8(&f, &back);
    EXPECT_EQ(0, std::memcmp(&p, &back, sizeof p)) << v;

    // In BGRA order this puts v in blue and alpha and 255 - v in green and red.
    const PixelBGRA8 b{c, d, d, c};
    shell::ToFloat8_BGRA(&b, &f);
    EXPECT_EQ(f.blue, float(v) * shell::k8);
    EXPECT_EQ(f.alpha, float(v) * shell::k8);
    PixelBGRA8 bback;
    shell::FromFloat8_BGRA(&f, &bback);
    EXPECT_EQ(0, std::memcmp(&b, &bback, sizeof b)) << v;
  }
}

// k16 is a power of two, so scaling there and back is exact for every value, including those above
// 32768 that map past 1.0. ASSERT stops at the first mismatch rather than reporting thousands.
TEST(PixelConversions, EverySixteenBitValueRoundTrips) {
  for (int v = 0; v < 65536; ++v) {
    const A_u_short c = A_u_short(v);
    const A_u_short d = A_u_short(65535 - v);
    const PF_Pixel16 p{c, d, d, c};
    PF_PixelFloat f;
    shell::ToFloat16(&p, &f);
    PF_Pixel16 back;
    shell::FromFloat16(&f, &back);
    ASSERT_EQ(0, std::memcmp(&p, &back, sizeof p)) << v;
  }
}

// The float-to-float paths must move bits, not values: a NaN payload and the sign of negative zero
// have to survive both directions and the plain copy.
TEST(PixelConversions, FloatLanesMoveWithTheirBits) {
  const float payload_nan = qvtest::FloatFromBits(0x7FC01234u);
  const PixelBGRA32f b{payload_nan, -0.0f, 2.5f, -7.0f};  // blue, green, red, alpha
  PF_PixelFloat f;
  shell::ToFloatFloat_BGRA(&b, &f);
  EXPECT_EQ(Bits(f.blue), 0x7FC01234u);
  EXPECT_EQ(Bits(f.green), Bits(-0.0f));
  EXPECT_EQ(f.red, 2.5f);
  EXPECT_EQ(f.alpha, -7.0f);
  PixelBGRA32f back;
  shell::FromFloatFloat_BGRA(&f, &back);
  EXPECT_EQ(0, std::memcmp(&b, &back, sizeof b));
  PF_PixelFloat copy;
  shell::ToFloatFloat(&f, &copy);
  EXPECT_EQ(0, std::memcmp(&f, &copy, sizeof f));
}

TEST(PixelReaders, SameBytesReadAsArgbAndAsBgra) {
  // Bytes 10, 20, 30, 255: BGRA blue 10 ... alpha 255; ARGB alpha 10 ... blue 255.
  Image<PF_Pixel> argb(1, 1);
  argb.at(0, 0) = PF_Pixel{10, 20, 30, 255};
  // A copy of the same header reads the same four bytes in the other channel order. Byte 255 comes
  // back as exactly 1.0f because 255 * k8 == 1.0f.
  PF_LayerDef bgra = argb.def;
  PF_PixelFloat f;
  shell::GetPixel8_BGRA(&bgra, 0, 0, &f);
  EXPECT_EQ(f.alpha, 1.0f);
  EXPECT_EQ(f.red, 30.0f * shell::k8);
  EXPECT_EQ(f.green, 20.0f * shell::k8);
  EXPECT_EQ(f.blue, 10.0f * shell::k8);
  shell::GetPixel8(&argb.def, 0, 0, &f);
  EXPECT_EQ(f.alpha, 10.0f * shell::k8);
  EXPECT_EQ(f.red, 20.0f * shell::k8);
  EXPECT_EQ(f.green, 30.0f * shell::k8);
  EXPECT_EQ(f.blue, 1.0f);
}

// Every reader and fetch addresses (x, y) through rowbytes, padding and
// bottom-up layouts included.
class ReaderLayout : public ::testing::TestWithParam<std::pair<A_long, bool>> {};

// Each pixel's alpha is 10 * y + x, unique within the 5 x 4 world, so a reader that misses a row's
// padding or the direction of bottom-up rows picks up a different value.
TEST_P(ReaderLayout, ReadersAddressThePixelAtXY) {
  const A_long pad = GetParam().first;
  const bool bottom_up = GetParam().second;
  const A_long w = 5, h = 4;
  Image<PF_Pixel> w8(w, h, pad, bottom_up);
  Image<PixelBGRA8> wb8(w, h, pad, bottom_up);
  Image<PF_Pixel16> w16(w, h, pad, bottom_up);
  Image<PF_PixelFloat> wf(w, h, pad, bottom_up);
  Image<PixelBGRA32f> wbf(w, h, pad, bottom_up);
  for (A_long y = 0; y < h; ++y)
    for (A_long x = 0; x < w; ++x) {
      const A_u_char v = A_u_char(10 * y + x);
      w8.at(x, y) = PF_Pixel{v, 1, 2, 3};
      wb8.at(x, y) = PixelBGRA8{3, 2, 1, v};
      // The largest v is 34, so v * 100 = 3400 fits comfortably in 16 bits.
      w16.at(x, y) = PF_Pixel16{A_u_short(v * 100), 1, 2, 3};
      wf.at(x, y) = PF_PixelFloat{float(v), 1, 2, 3};
      wbf.at(x, y) = PixelBGRA32f{3, 2, 1, float(v)};
    }
  for (A_long y = 0; y < h; ++y)
    for (A_long x = 0; x < w; ++x) {
      const float v = float(10 * y + x);
      PF_PixelFloat f;
      shell::GetPixel8(&w8.def, x, y, &f);
      EXPECT_EQ(f.alpha, v * shell::k8);
      shell::GetPixel8_BGRA(&wb8.def, x, y, &f);
      EXPECT_EQ(f.alpha, v * shell::k8);
      EXPECT_EQ(f.blue, 3.0f * shell::k8);
      shell::GetPixel16(&w16.def, x, y, &f);
      EXPECT_EQ(f.alpha, v * 100.0f * shell::k16);
      shell::GetPixelFloat(&wf.def, x, y, &f);
      EXPECT_EQ(f.alpha, v);
      shell::GetPixelFloat_BGRA(&wbf.def, x, y, &f);
      EXPECT_EQ(f.alpha, v);
      EXPECT_EQ(f.blue, 3.0f);
      PF_Pixel n8;
      shell::nearest8(&w8.def, x, y, &n8);
      EXPECT_EQ(0, std::memcmp(&n8, &w8.at(x, y), sizeof n8));
      PF_Pixel16 n16;
      shell::nearest16(&w16.def, x, y, &n16);
      EXPECT_EQ(0, std::memcmp(&n16, &w16.at(x, y), sizeof n16));
    }
}

// Tight and 12-byte-padded rows, each top-down and bottom-up.
INSTANTIATE_TEST_SUITE_P(Layouts, ReaderLayout,
                         ::testing::Values(std::make_pair(0, false), std::make_pair(12, false),
                                           std::make_pair(0, true), std::make_pair(12, true)));

// A world can be read with pixels of a size when its rows (padded or
// bottom-up) hold its width in them; an 8-bit read also needs a world the
// host has not marked deep. A reader reads the size of its own layout.
TEST(DepthChecks, RowsMustHoldTheWidthInThePixelsRead) {
  // holds4/holds8/holds16 say whether rows can be read with 4-, 8- or 16-byte pixels.
  struct Case {
    A_long width, rowbytes, flags;
    bool data;
    bool holds4, holds8, holds16;
  };
  // Width 5 needs 20, 40 or 80 bytes per row. So 39 fails 16-bit by one byte, 44 passes through
  // padding, and -40 counts by its size. The deep flag refuses 8-bit reads although 40 >= 20. Null
  // data refuses everything, and zero width accepts everything.
  const Case cases[] = {
      {5, 20, 0, true, true, false, false},  // 8-bit pixels
      {5, 40, 0, true, true, true, false},   // 16-bit
      {5, 80, 0, true, true, true, true},    // float
      {5, -40, 0, true, true, true, false},  // bottom-up
      {5, 39, 0, true, true, false, false},  // a byte short of 16-bit rows
      {5, 44, 0, true, true, true, false},   // padded
      {5, 40, shell::kWorldFlagDeep, true, false, true, false},
      {5, 80, 0, false, false, false, false},  // no pixels
      {0, 0, 0, true, true, true, true},       // no columns
      {5, 0, 0, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, rowbytes " << c.rowbytes);
    // The world holds just one byte; every outcome in the table follows from width, rowbytes,
    // flags and whether data is null.
    unsigned char byte = 0;
    PF_LayerDef w{};
    w.width = c.width;
    w.height = 3;
    w.rowbytes = c.rowbytes;
    w.world_flags = c.flags;
    w.data = c.data ? &byte : nullptr;
    EXPECT_EQ(shell::HoldsPixels<PF_Pixel>(&w), c.holds4);
    EXPECT_EQ(shell::HoldsPixels<PixelBGRA8>(&w), c.holds4);
    EXPECT_EQ(shell::HoldsPixels<PF_Pixel16>(&w), c.holds8);
    EXPECT_EQ(shell::HoldsPixels<PF_PixelFloat>(&w), c.holds16);
    // ReaderFits must give each reader the pixel size of its own layout, so the BGRA float reader
    // follows the 16-byte ARGB float answer.
    EXPECT_EQ(shell::ReaderFits(shell::GetPixel8, &w), c.holds4);
    EXPECT_EQ(shell::ReaderFits(shell::GetPixel8_BGRA, &w), c.holds4);
    EXPECT_EQ(shell::ReaderFits(shell::GetPixel16, &w), c.holds8);
    EXPECT_EQ(shell::ReaderFits(shell::GetPixelFloat, &w), c.holds16);
    EXPECT_EQ(shell::ReaderFits(shell::GetPixelFloat_BGRA, &w), c.holds16);
    // A missing reader never fits, whatever the world.
    EXPECT_FALSE(shell::ReaderFits(nullptr, &w));
  }
  EXPECT_FALSE(shell::HoldsPixels<PF_Pixel>(nullptr));
  EXPECT_FALSE(shell::ReaderFits(shell::GetPixel8, nullptr));
}

// At integer coordinates the blend must give the stored pixel bit for bit, also in a padded 8-bit
// world, a bottom-up 16-bit world, and for odd floats such as -1.5 and 1e-7.
TEST(Bilinear, WholeCoordinatesGiveThePixelExactly) {
  const A_long w = 3, h = 3;
  Image<PF_Pixel> w8(w, h, 4);
  Image<PF_Pixel16> w16(w, h, 0, true);
  Image<PF_PixelFloat> wf(w, h);
  for (A_long y = 0; y < h; ++y)
    for (A_long x = 0; x < w; ++x) {
      w8.at(x, y) = PF_Pixel{A_u_char(x * 90), A_u_char(y * 100), 255, A_u_char(x + y)};
      w16.at(x, y) = PF_Pixel16{A_u_short(x * 16000), A_u_short(y * 16384), 32768, 7};
      wf.at(x, y) = PF_PixelFloat{0.1f * float(x), 0.3f * float(y), -1.5f, 1e-7f};
    }
  for (A_long y = 0; y < h; ++y)
    for (A_long x = 0; x < w; ++x) {
      PF_Pixel p8;
      PF_Pixel16 p16;
      PF_PixelFloat pf;
      shell::bilinear8(&w8.def, x, y, &p8);
      shell::bilinear16(&w16.def, x, y, &p16);
      shell::bilinear_Float(&wf.def, x, y, &pf);
      EXPECT_EQ(0, std::memcmp(&p8, &w8.at(x, y), sizeof p8));
      EXPECT_EQ(0, std::memcmp(&p16, &w16.at(x, y), sizeof p16));
      EXPECT_EQ(0, std::memcmp(&pf, &wf.at(x, y), sizeof pf));
    }
}

TEST(Bilinear, IntegerResultsTruncate) {
  Image<PF_Pixel> w8(2, 1);
  w8.at(0, 0) = PF_Pixel{0, 0, 255, 10};
  w8.at(1, 0) = PF_Pixel{255, 1, 0, 11};
  PF_Pixel p8;
  shell::bilinear8(&w8.def, 0.5, 0.0, &p8);
  EXPECT_EQ(p8.alpha, 127);  // 127.5, not 128
  EXPECT_EQ(p8.red, 0);      // 0.5
  EXPECT_EQ(p8.green, 127);
  EXPECT_EQ(p8.blue, 10);  // 10.5

  Image<PF_Pixel16> w16(1, 2);
  w16.at(0, 0) = PF_Pixel16{0, 0, 32768, 1};
  w16.at(0, 1) = PF_Pixel16{32768, 1, 0, 2};
  PF_Pixel16 p16;
  shell::bilinear16(&w16.def, 0.0, 0.25, &p16);
  EXPECT_EQ(p16.alpha, 8192);
  EXPECT_EQ(p16.red, 0);  // 0.25
  EXPECT_EQ(p16.green, 24576);
  EXPECT_EQ(p16.blue, 1);  // 1.25
}

TEST(Bilinear, RightAndBottomNeighboursClampToTheLastPixel) {
  // 2 x 2 world; in the last column/row the neighbour is the pixel itself, so
  // a fraction there changes nothing along that axis.
  Image<PF_Pixel16> w(2, 2);
  w.at(0, 0) = PF_Pixel16{0, 0, 0, 0};
  w.at(1, 0) = PF_Pixel16{1000, 0, 0, 0};
  w.at(0, 1) = PF_Pixel16{2000, 0, 0, 0};
  w.at(1, 1) = PF_Pixel16{3000, 0, 0, 0};
  // Traces: (1.75, 0) is in the last column, so the neighbour is the pixel itself and gives 1000.
  // (0.5, 1.9) is in the last row: 0.5 between 2000 and 3000 gives 2500. (0.25, 0.5) gives 250 on
  // top and 2250 below, and their midpoint is 1250.
  struct Case {
    double x, y;
    int alpha;
  } cases[] = {
      {1.75, 0.0, 1000}, {1.75, 0.5, 2000}, {0.5, 1.9, 2500}, {1.5, 1.5, 3000}, {0.25, 0.5, 1250},
  };
  for (const Case& c : cases) {
    PF_Pixel16 p;
    shell::bilinear16(&w.def, c.x, c.y, &p);
    EXPECT_EQ(p.alpha, c.alpha) << c.x << ", " << c.y;
  }
  // One pixel wide: only that column is read.
  Image<PF_Pixel> narrow(1, 2, 8);
  narrow.at(0, 0) = PF_Pixel{100, 0, 0, 0};
  narrow.at(0, 1) = PF_Pixel{200, 0, 0, 0};
  PF_Pixel p;
  shell::bilinear8(&narrow.def, 0.9, 0.5, &p);
  EXPECT_EQ(p.alpha, 150);
}

TEST(Bilinear, FloatBlendsInDoubleAndRoundsOnce) {
  Image<PF_PixelFloat> w(2, 2);
  // b = 2^24, where float spacing is 2, so blending in single precision loses what double keeps.
  // The ASSERT_NE proves the two results differ, so the check below can only pass if
  // bilinear_Float blends in double and rounds once at the end.
  const float a = 0.1f, b = 16777216.0f, c = 0.7f, d = 3.0f;
  w.at(0, 0) = PF_PixelFloat{a, 0, 0, 0};
  w.at(1, 0) = PF_PixelFloat{b, 0, 0, 0};
  w.at(0, 1) = PF_PixelFloat{c, 0, 0, 0};
  w.at(1, 1) = PF_PixelFloat{d, 0, 0, 0};
  const double fx = 1.0 / 3.0, fy = 0.2;
  const double expected = (double(a) * (1.0 - fx) + double(b) * fx) * (1.0 - fy) +
                          (double(c) * (1.0 - fx) + double(d) * fx) * fy;
  const float fxs = float(fx), fys = float(fy);
  const float single =
      (a * (1.0f - fxs) + b * fxs) * (1.0f - fys) + (c * (1.0f - fxs) + d * fxs) * fys;
  ASSERT_NE(float(expected), single);  // the fixture tells the two apart
  PF_PixelFloat p;
  shell::bilinear_Float(&w.def, fx, fy, &p);
  EXPECT_EQ(p.alpha, float(expected));
}

}  // namespace
