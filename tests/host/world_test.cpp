// Worlds: addressing for every layout and stride, guards, copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "host/frame_checksum.h"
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
      char* got = ps == 4   ? reinterpret_cast<char*>(&w.P8(x, y))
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

// ---------------------------------------------------------------------------
// Worlds against guard pages
// ---------------------------------------------------------------------------

using simhost::Placement;

// One byte read through a volatile pointer, so the read is never left out.
int ReadByte(const void* p, std::int64_t offset) {
  return *(static_cast<const volatile unsigned char*>(p) + offset);
}

struct Guarded {
  Layout layout;
  A_long width, height, padding;
  bool negative;
  Placement placement;
};

void PrintTo(const Guarded& g, std::ostream* os) {
  *os << g.width << "x" << g.height << ", layout " << static_cast<int>(g.layout) << ", padding "
      << g.padding << (g.negative ? ", bottom-up" : "")
      << (g.placement == Placement::kFlushEnd ? ", flush with the end" : ", flush with the start");
}

class GuardedWorlds : public ::testing::TestWithParam<Guarded> {
 protected:
  // First and one-past-last byte of the block, in memory order.
  static const char* FirstByte(World& w) {
    const char* data = static_cast<const char*>(w.def()->data);
    return w.rowbytes() < 0 ? data + std::int64_t(w.height() - 1) * w.rowbytes() : data;
  }
  static const char* EndByte(World& w) {
    const char* data = static_cast<const char*>(w.def()->data);
    const std::int64_t last_row = w.rowbytes() < 0 ? 0 : w.height() - 1;
    return data + last_row * w.rowbytes() + std::int64_t(w.width()) * w.pixel_size();
  }
};

TEST_P(GuardedWorlds, AddressLikeAnyWorldAndKeepPaddingGuarded) {
  const Guarded g = GetParam();
  World w(g.width, g.height, g.layout, g.padding, g.negative, g.placement);
  const int ps = simhost::PixelSize(g.layout);
  ASSERT_EQ(w.rowbytes(), (g.negative ? -1 : 1) * (g.width * ps + g.padding));
  EXPECT_EQ(w.placement(), g.placement);
  EXPECT_TRUE(w.GuardsIntact());
  World zero(g.width, g.height, g.layout, g.padding, g.negative);
  EXPECT_TRUE(w.PixelsEqual(zero));  // pixels start zeroed

  w.FillCoords(5);
  zero.FillCoords(5);
  EXPECT_TRUE(w.PixelsEqual(zero));
  EXPECT_TRUE(w.GuardsIntact());
  const char* first = FirstByte(w);
  const char* end = EndByte(w);
  EXPECT_EQ(end - first, std::int64_t(g.height - 1) * (g.width * ps + g.padding) + g.width * ps);

  // A copy is deep, placed the same way, and equal.
  World copy(w);
  EXPECT_NE(copy.def()->data, w.def()->data);
  EXPECT_EQ(copy.placement(), g.placement);
  EXPECT_TRUE(copy.PixelsEqual(w));
  EXPECT_TRUE(copy.GuardsIntact());

  // A write into the padding of a row that has some, or into the slack on
  // the open side of the block, shows.
  if (g.padding > 0 && g.height > 1) {
    World padded(w);
    char* first_row = const_cast<char*>(FirstByte(padded));
    first_row[std::int64_t(g.width) * ps + g.padding - 1] ^= 1;
    EXPECT_FALSE(padded.GuardsIntact());
  }
  World slack(w);
  char* open_side = g.placement == Placement::kFlushEnd ? const_cast<char*>(FirstByte(slack)) - 1
                                                        : const_cast<char*>(EndByte(slack));
  *open_side ^= 1;
  EXPECT_FALSE(slack.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    All, GuardedWorlds,
    ::testing::Values(Guarded{Layout::kARGB32, 5, 3, 0, false, Placement::kFlushEnd},
                      Guarded{Layout::kARGB32, 5, 3, 12, true, Placement::kFlushStart},
                      Guarded{Layout::kARGB64, 1, 7, 8, false, Placement::kFlushStart},
                      Guarded{Layout::kARGB64, 7, 1, 0, true, Placement::kFlushEnd},
                      Guarded{Layout::kARGB128, 3, 4, 16, true, Placement::kFlushEnd},
                      Guarded{Layout::kARGB128, 1, 1, 0, false, Placement::kFlushStart},
                      Guarded{Layout::kBGRA8, 9, 2, 4, false, Placement::kFlushEnd},
                      Guarded{Layout::kBGRA32f, 2, 5, 4, true, Placement::kFlushStart}));

TEST(GuardedWorld, AnAccessOneBytePastTheFlushEndFaults) {
  // Each death runs a process of its own (slow under Wine): a few cases.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  World end(3, 4, Layout::kARGB128, 16, true, Placement::kFlushEnd);
  World start(5, 3, Layout::kARGB32, 12, true, Placement::kFlushStart);
  const char* end_data = static_cast<const char*>(end.def()->data);
  const char* start_data = static_cast<const char*>(start.def()->data);
  // Bottom-up: row 0 is the last in memory, row height - 1 the first.
  EXPECT_EQ(ReadByte(end_data, 3 * 16 - 1), 0);
  EXPECT_DEATH(ReadByte(end_data, 3 * 16), "");
  EXPECT_EQ(ReadByte(start_data, 2 * std::int64_t(start.rowbytes())), 0);
  EXPECT_DEATH(ReadByte(start_data, 2 * std::int64_t(start.rowbytes()) - 1), "");

  // A world of no pixels points at the guard pages themselves.
  World none(0, 3, Layout::kARGB128, 8, false, Placement::kFlushEnd);
  ASSERT_NE(none.def()->data, nullptr);
  EXPECT_TRUE(none.GuardsIntact());
  EXPECT_THROW(none.PF(0, 0), std::out_of_range);
  EXPECT_DEATH(ReadByte(none.def()->data, 0), "");
  EXPECT_DEATH(ReadByte(none.def()->data, -1), "");
}

TEST(GuardedWorld, SidesBeyondTwoToThe24thCostAddressSpaceOnly) {
  // 16777219 float pixels: 256 MiB of address space, touched only at the
  // pixels written and read here.
  const A_long n = 16777219;
  World tall(1, n, Layout::kARGB128, 0, false, Placement::kFlushEnd);
  World wide(n, 1, Layout::kARGB128, 0, false, Placement::kFlushStart);
  tall.PF(0, n - 1) = PF_PixelFloat{1, 2, 3, 4};
  wide.PF(n - 1, 0) = PF_PixelFloat{5, 6, 7, 8};
  EXPECT_EQ(tall.PF(0, n - 1).blue, 4.0f);
  EXPECT_EQ(wide.PF(n - 1, 0).alpha, 5.0f);
  EXPECT_EQ(tall.PF(0, n / 2).red, 0.0f);
}

TEST(World, SixteenBitWorldsCarryTheDeepFlag) {
  for (Placement p : {Placement::kMargins, Placement::kFlushEnd}) {
    EXPECT_EQ(World(2, 2, Layout::kARGB64, 0, false, p).def()->world_flags,
              simhost::kWorldFlagDeep);
    EXPECT_EQ(World(2, 2, Layout::kOther, 0, false, p).def()->world_flags, simhost::kWorldFlagDeep);
    for (Layout l : {Layout::kARGB32, Layout::kARGB128, Layout::kBGRA8, Layout::kBGRA32f})
      EXPECT_EQ(World(2, 2, l, 0, false, p).def()->world_flags, 0);
  }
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

// The frame checksum is FNV-1a 64 over the pixel bytes, top row first, row
// padding left out, whichever way the rows run in memory; a world without
// pixels gives the offset basis. The render tests' pinned frames rely on it.
TEST(FrameChecksum, IsFnv1a64OverThePixelBytesOfEveryRow) {
  EXPECT_EQ(simhost::FrameChecksum(World(0, 4, Layout::kARGB32)), 0xcbf29ce484222325ull);
  for (bool bottom_up : {false, true}) {
    World w(2, 2, Layout::kARGB32, 3, bottom_up);
    A_u_char b = 1;
    for (A_long y = 0; y < 2; ++y)
      for (A_long x = 0; x < 2; ++x, b = A_u_char(b + 4))
        w.P8(x, y) = PF_Pixel{b, A_u_char(b + 1), A_u_char(b + 2), A_u_char(b + 3)};
    // The bytes 1, 2, ..., 16.
    EXPECT_EQ(simhost::FrameChecksum(w), 0xe7ecfb4f6e006495ull) << "bottom-up " << bottom_up;
  }
}

}  // namespace
