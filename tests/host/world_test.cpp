// Worlds: addressing for every layout and stride, guards, copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "host/world.h"

namespace {

using simhost::Layout;
using simhost::World;

struct Geometry {
  Layout layout;
  A_long padding;
  bool negative;
};

// Printed field by field: the raw bytes gtest would show include padding.
void PrintTo(const Geometry& g, std::ostream* os) {
  *os << "layout " << static_cast<int>(g.layout) << ", padding " << g.padding
      << (g.negative ? ", bottom-up" : "");
}

class WorldLayouts : public ::testing::TestWithParam<Geometry> {};

TEST_P(WorldLayouts, PixelsSitWhereRowbytesSaysAndGuardsCatchStrayWrites) {
  const Geometry g = GetParam();
  World w(5, 3, g.layout, g.padding, g.negative);
  const int ps = simhost::PixelSize(g.layout);
  ASSERT_EQ(w.rowbytes(), (g.negative ? -1 : 1) * (5 * ps + g.padding));
  EXPECT_EQ(w.def()->extent_hint.right, 5);
  EXPECT_EQ(w.def()->extent_hint.bottom, 3);

  char* data = static_cast<char*>(w.def()->data);
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 5; ++x) {
      char* expect = data + std::int64_t(y) * w.rowbytes() + std::int64_t(x) * ps;
      char* got = ps == 4 ? reinterpret_cast<char*>(&w.P8(x, y))
                          : ps == 8 ? reinterpret_cast<char*>(&w.P16(x, y))
                                    : reinterpret_cast<char*>(&w.PF(x, y));
      ASSERT_EQ(got, expect) << x << "," << y;
    }

  // Writing every pixel byte leaves the guards alone.
  w.FillBytes(0xFF);
  w.FillCoords(3);
  EXPECT_TRUE(w.GuardsIntact());

  // One byte past the last pixel of a row is padding (or the next row for a
  // tight stride); one byte before the first row in memory is the margin.
  World before(w);
  char* first_in_memory = g.negative ? data + 2 * std::int64_t(w.rowbytes()) : data;
  first_in_memory[-1] = 0;
  EXPECT_FALSE(w.GuardsIntact());
  if (g.padding > 0) {
    World padded(before);
    ASSERT_TRUE(padded.GuardsIntact());
    static_cast<char*>(padded.def()->data)[5 * ps] = 0;
    EXPECT_FALSE(padded.GuardsIntact());
  }
  // The copy is deep and its record points at its own pixels.
  EXPECT_NE(before.def()->data, w.def()->data);
  EXPECT_TRUE(before.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    All, WorldLayouts,
    ::testing::Values(Geometry{Layout::kARGB32, 0, false}, Geometry{Layout::kARGB32, 12, true},
                      Geometry{Layout::kARGB64, 8, false}, Geometry{Layout::kARGB64, 0, true},
                      Geometry{Layout::kARGB128, 16, false}, Geometry{Layout::kARGB128, 32, true},
                      Geometry{Layout::kBGRA8, 4, false}, Geometry{Layout::kBGRA8, 0, true},
                      Geometry{Layout::kBGRA32f, 0, false},
                      Geometry{Layout::kBGRA32fLinear, 16, true},
                      Geometry{Layout::kOther, 8, false}));

TEST(World, FillPutsChannelsInTheLayoutsOwnOrder) {
  const PF_PixelFloat c{1.0f, 0.5f, 0.25f, 0.0f};
  World argb(2, 2, Layout::kARGB32), bgra(2, 2, Layout::kBGRA8), f(2, 2, Layout::kBGRA32f);
  World p16(2, 2, Layout::kARGB64);
  argb.Fill(c);
  bgra.Fill(c);
  f.Fill(c);
  p16.Fill(c);
  const unsigned char* a = static_cast<unsigned char*>(argb.def()->data);
  const unsigned char* b = static_cast<unsigned char*>(bgra.def()->data);
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{255, 128, 64, 0}));
  EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{0, 64, 128, 255}));
  EXPECT_EQ(f.BF(1, 1).blue, 0.0f);
  EXPECT_EQ(f.BF(1, 1).alpha, 1.0f);
  EXPECT_EQ(p16.P16(1, 0).alpha, 32768);
  EXPECT_EQ(p16.P16(1, 0).green, 8192);
}

TEST(World, CoordinatePatternNamesEveryPixel) {
  World w(40, 30, Layout::kARGB32);
  w.FillCoords();
  EXPECT_EQ(w.P8(17, 23).red, 17);
  EXPECT_EQ(w.P8(17, 23).green, 23);
  World copy(w);
  EXPECT_TRUE(copy.PixelsEqual(w));
  copy.P8(39, 29).blue ^= 1;
  EXPECT_FALSE(copy.PixelsEqual(w));
}

TEST(World, EmptyWorldHasNullDataAndAccessIsRefused) {
  World w(0, 4, Layout::kARGB128);
  EXPECT_EQ(w.def()->data, nullptr);
  EXPECT_TRUE(w.GuardsIntact());
  World v(3, 3, Layout::kARGB32);
  EXPECT_THROW(v.P8(3, 0), std::out_of_range);
  EXPECT_THROW(v.P8(0, -1), std::out_of_range);
  EXPECT_THROW(v.PF(0, 0), std::logic_error);  // wrong pixel size for the layout
}

}  // namespace
