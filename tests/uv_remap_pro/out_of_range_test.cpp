// qv-Mapvex Pro kernels given what no host should hand them but one may:
// tile settings far outside the sliders, popup values outside the choices,
// textures longer than single precision counts exactly, and texture layers
// whose pixels are not of the frame's depth. Nothing may be read outside a
// buffer, every render ends promptly, and settings within the ranges keep
// every bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "shell/pixels.h"
#include "tests/support/bits.h"
#include "tests/support/random.h"
#include "tests/uv_remap_pro/reference.h"
#include "tests/uv_remap_pro/rig.h"
#include "uv_remap/pro/kernels.h"
#include "uv_remap/pro/settings.h"
#include "uv_remap/texture_fetch.h"

namespace {

using uvremap_pro::EffectData;
using uvremap_pro::RenderData;
using uvremap_pro::TileAxis;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using qvtest::Bits;
using qvtest::SameBits;

// ---------------------------------------------------------------------------
// The tile walk: the candidate range against the walk from index -1.
// ---------------------------------------------------------------------------

// The walk the kernels used to take, as it was written: from -1 upward until
// a tile starts beyond 1, testing every index.
struct WalkedAxis {
  double size, keep;
  bool mirror;
  bool Past(A_long i, double* start) const {
    *start = (double(i) * size) * keep;
    return *start > 1.0;
  }
  bool Contains(double start, double c) const { return c >= start && c <= start + size; }
  double Local(A_long i, double start, double c) const {
    const double d = (start + size) - start;
    double t = d == 1.0 ? c - start : (c - start) / d;
    if ((i & 1) != 0 && mirror) t = 1.0 - t;
    return t;
  }
};

struct Hit {
  std::int64_t index;
  std::uint64_t local;  // bits of the tile-local coordinate
  bool operator==(const Hit& o) const { return index == o.index && local == o.local; }
};

std::vector<Hit> Walked(const WalkedAxis& a, double c) {
  std::vector<Hit> hits;
  double start;
  for (A_long i = -1; !a.Past(i, &start); ++i)
    if (a.Contains(start, c)) hits.push_back({i, Bits(a.Local(i, start, c))});
  return hits;
}

// Every tile the kernels' axis visits for c, in their order.
std::vector<Hit> Visited(const TileAxis& a, double c) {
  std::vector<Hit> hits;
  std::int64_t first, last;
  if (!a.Candidates(c, &first, &last)) return hits;
  EXPECT_LE(last - first, 70) << "more candidates than the bound";
  for (std::int64_t i = first; i <= last; ++i) {
    const double start = a.Start(i);
    if (a.Contains(start, c)) hits.push_back({i, Bits(a.Local(i, start, c))});
  }
  return hits;
}

using Rng = qvtest::Random;

// Tile counts and overlap slider values as the settings record holds them
// (through single precision; overlap is half the slider's fraction).
double TileSize(float tiles) { return 1.0 / double(tiles); }
double Overlap(float percent) {
  const float half = percent * 0.5f;
  return double(half * 0.01f);
}
double Keep(float overlapPercent) { return 1.0 - Overlap(overlapPercent); }

void CompareAxis(float tiles, float overlap, bool mirror, Rng& rng, int randomPoints) {
  const double size = TileSize(tiles), keep = Keep(overlap);
  const TileAxis axis = TileAxis::Make(size, keep, mirror);
  ASSERT_TRUE(axis.bounded) << tiles << " tiles, overlap " << overlap;
  const WalkedAxis walk{size, keep, mirror};

  std::vector<double> points = {0.0,
                                -0.0,
                                1.0,
                                0.5,
                                -1.0,
                                2.0,
                                1e-300,
                                -1e-300,
                                1e300,
                                -1e300,
                                kInf,
                                -kInf,
                                kNaN,
                                std::nextafter(1.0, 2.0),
                                std::nextafter(0.0, -1.0)};
  // Tile edges near a few places, and the doubles either side of them.
  for (double at : {-0.3, 0.0, 0.1, 0.37, 0.5, 0.77, 0.999, 1.0, 1.2}) {
    const std::int64_t i0 = std::int64_t(std::floor(at / (size * keep)));
    for (std::int64_t i = i0 - 2; i <= i0 + 2; ++i) {
      for (double e : {axis.Start(i), axis.Start(i) + size}) {
        points.push_back(e);
        points.push_back(std::nextafter(e, -kInf));
        points.push_back(std::nextafter(e, kInf));
      }
    }
  }
  for (int n = 0; n < randomPoints; ++n) points.push_back(rng.Unit() * 1.6 - 0.3);

  for (double c : points) {
    const std::vector<Hit> want = Walked(walk, c);
    ASSERT_EQ(Visited(axis, c), want) << tiles << " tiles, overlap " << overlap << ", c = " << c;
    double t = 0.0;
    ASSERT_EQ(axis.Last(c, &t), !want.empty());
    if (!want.empty()) {
      ASSERT_EQ(Bits(t), want.back().local);
    }
  }
}

TEST(TileWalk, CandidatesGiveTheTilesOfTheWalkFromMinusOneBitForBit) {
  Rng rng{0x9E3779B97F4A7C15ull};
  // Beyond the slider: up to Overlap 133.3 %, the most that is walked.
  const float overlaps[] = {0.0f, 100.0f, 50.0f, 33.3f, 99.9f, 0.01f, -40.0f, 120.0f, 133.3f};
  const float tiles[] = {0.1f, 1.0f, 2.5f, 3.0f, 7.3f, 10.0f, 1000.0f};
  for (float t : tiles)
    for (float o : overlaps)
      for (bool mirror : {false, true}) CompareAxis(t, o, mirror, rng, 300);
  // Slider values at random within the ranges.
  for (int n = 0; n < 200; ++n) {
    const float t = float(0.1 + 9.9 * rng.Unit());
    const float o = float(100.0 * rng.Unit());
    CompareAxis(t, o, n % 2 == 1, rng, 40);
  }
  // A hundred thousand tiles: the walk is long, so fewer points.
  for (float o : {0.0f, 100.0f, 61.0f}) CompareAxis(1e5f, o, true, rng, 20);
  CompareAxis(12345.678f, 133.3f, false, rng, 20);
}

TEST(TileWalk, SettingsFarOutsideTheRangesAreNotWalked) {
  struct Case {
    double size, keep;
    bool bounded;
  };
  const double i32 = 2147483647.0;
  const Case cases[] = {
      {1.0, 1.0, true},
      {0.0, 1.0, false},   // Tile X infinite
      {kInf, 1.0, false},  // Tile X 0
      {-1.0, 1.0, false},  // Tile X negative
      {kNaN, 1.0, false},
      {1.0, 0.0, false},      // overlap of twice the tile
      {1.0, -4999.0, false},  // overlap 1e6 %
      {1.0, kInf, false},     // overlap -infinity
      {1.0, kNaN, false},
      {1.0, 0.5, true},               // Overlap 100 %: three tiles over a point at their edges
      {1.0, 0.34, true},              // Overlap 132 %: still three
      {1.0, 1.0 / 3, false},          // Overlap 133.3 %: four at the edges
      {1.0, 1.0 / 64, false},         // 65 tiles over one point
      {1e-9, 1.0, true},              // a thousand million tiles: their index fits
      {1e-10, 1.0, false},            // ten thousand million: it doesn't
      {1.0 / (i32 - 1), 1.0, true},   // the tile past 1 is index INT32_MAX
      {1.0 / (i32 + 1), 1.0, false},  // it would be INT32_MAX + 1
      {1e300, 1e10, true},            // tiles larger than any coordinate
  };
  for (const Case& c : cases) {
    const TileAxis a = TileAxis::Make(c.size, c.keep, false);
    EXPECT_EQ(a.bounded, c.bounded) << c.size << " " << c.keep;
    if (a.bounded) {
      EXPECT_TRUE(a.Past(a.end));
      EXPECT_FALSE(a.Past(a.end - 1));
      EXPECT_LE(a.end, std::int64_t(INT32_MAX));
    }
  }
}

// ---------------------------------------------------------------------------
// Whole kernels with tile settings far outside the ranges.
// ---------------------------------------------------------------------------

// Buffers of exactly the pixels, no row padding.
template <class Pixel>
struct Img : pro_rig::Img<Pixel> {
  Img(A_long w, A_long h) : pro_rig::Img<Pixel>(w, h, 0) {}
};

// The parameters' defaults, bilinear sampling included.
EffectData Defaults(PF_LayerDef* tex) {
  EffectData e = pro_rig::Defaults(tex);
  e.useSubsampling = 1;
  return e;
}
struct Rig : pro_rig::Rig {
  explicit Rig(PF_LayerDef* tex) : pro_rig::Rig(tex) { e.useSubsampling = 1; }
};

TEST(TileSettingsOutOfRange, RenderPromptlyAndSkippedTilesLeaveTheIncomingPixel) {
  // A texture of one colour: any tile's sample is that colour.
  Img<PF_PixelFloat> tex(4, 4);
  for (PF_PixelFloat& p : tex.px) p = {0.75f, 0.25f, 0.5f, 1.0f};
  Img<PF_Pixel> tex8(4, 4);
  for (PF_Pixel& p : tex8.px) p = {200, 60, 120, 250};

  // Tile count (X and Y alike), overlap as the record holds it (half the
  // slider's fraction), whether the tiles are sampled.
  struct Case {
    double tiles, overlap;
    bool sampled;
  };
  const Case cases[] = {
      {1e9, 0.0, true},   // a thousand million tiles
      {2e9, 0.5, false},  // with Overlap 100 % their index passes 32 bits
      {2e9, 0.0, true},     {1e10, 0.0, false}, {kInf, 0.0, false}, {kNaN, 0.0, false},
      {0.0, 0.0, false},    {-3.0, 0.0, false}, {1e-30, 0.0, true},  // one huge tile
      {1.0, 5000.0, false},                                          // Overlap 1e6 %
      {1.0, 0.5, true},                                              // Overlap 100 %
      {1.0, 0.66, true},                         // Overlap 132 %: three tiles over a point
      {1.0, 0.75, false},                        // Overlap 150 %: four
      {1.0, 0.98, false},                        // Overlap 196 %: 50
      {1.0, 0.99, false},                        // Overlap 198 %: 100
      {1.0, -kInf, false},  {1.0, kNaN, false},  // not a number: also no overlap blend
      {1e5, 0.5, true},                          // many tiles, overlapping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tiles " << c.tiles << ", overlap " << c.overlap);
    Rig rf(&tex.def), r8(&tex8.def);
    for (Rig* r : {&rf, &r8}) {
      r->e.tileX = r->e.tileY = c.tiles;
      r->e.overlapX = r->e.overlapY = c.overlap;
    }
    // A row of pixels with the same UV: a walk over the tiles per pixel
    // would run for minutes here, far past the test's CTest time limit.
    const PF_PixelFloat inF{0.5f, 0.37f, 0.61f, 0.125f};
    const PF_Pixel in8{90, 94, 156, 7};
    PF_PixelFloat pf = inF;
    PF_Pixel p8 = in8;
    for (A_long x = 0; x < 256; ++x) {
      pf = inF;
      uvremap_pro::Process(x, 0, &pf, &rf.rd);
      p8 = in8;
      uvremap_pro::ProcessPixel8(x, 0, &p8, &r8.rd);
    }
    if (c.sampled && c.overlap > 0.0) {
      // Tiles blended over the incoming pixel.
      EXPECT_FALSE(SameBits(pf, inF));
      EXPECT_NE(std::memcmp(&p8, &in8, sizeof p8), 0);
    } else if (c.sampled) {
      EXPECT_EQ(pf.red, 0.25f);
      EXPECT_EQ(pf.green, 0.5f);
      EXPECT_EQ(pf.blue, 1.0f);
      EXPECT_EQ(pf.alpha, 0.5f);  // kept
      EXPECT_EQ(p8.red, 60);
      EXPECT_EQ(p8.alpha, 90);
    } else {
      EXPECT_TRUE(SameBits(pf, inF));
      EXPECT_EQ(std::memcmp(&p8, &in8, sizeof p8), 0);
    }
  }
}

bool SamePixels(const std::vector<PF_PixelFloat>& a, const std::vector<PF_PixelFloat>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// Overlap just under twice the tile put up to 63 tiles over a point on each
// axis, every one of them sampled for every pixel under it: with ten tiles a
// 1920 x 1080 frame took minutes. Beyond the most tiles over a point that the
// slider's range gives (three, up to Overlap 133.3 %), the tiles are skipped
// now: the whole frame, rendered through the row kernels, keeps every
// incoming pixel, far inside the test's CTest time limit (which stands for
// "promptly"). Below that bound the tiles are sampled as the step-by-step
// reference samples them.
TEST(TileSettingsOutOfRange, OverlapBeyondThreeTilesOverAPointLeavesAWholeFrameAsItCame) {
  Img<PF_PixelFloat> tex(37, 23);
  for (A_long i = 0; i < 37 * 23; ++i)
    tex.px[size_t(i)] = {1.0f, float(i % 37) / 37.0f, float(i / 37) / 23.0f, 0.5f};
  // Every setting that samples a tile several times over.
  const auto busy = [&](float overlapX, float overlapY) {
    EffectData e = Defaults(&tex.def);
    e.tileX = e.tileY = 10.0;
    e.overlapX = Overlap(overlapX);
    e.overlapY = Overlap(overlapY);
    e.tileMirrorX = e.tileMirrorY = 1;
    e.blendX = e.blendY = 0.25;
    e.contrastU = 0.3;
    e.keepAlpha = 0;
    return e;
  };
  // A UV gradient over the frame, alpha below 1.
  const auto frame = [](A_long w, A_long h) {
    Img<PF_PixelFloat> f(w, h);
    for (A_long y = 0; y < h; ++y)
      for (A_long x = 0; x < w; ++x)
        f.at(x, y) = {0.75f, (float(x) + 0.5f) / float(w), 1.0f - (float(y) + 0.5f) / float(h),
                      0.25f};
    return f;
  };
  PF_InData ae{};
  ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;

  struct Skipped {
    float overlapX, overlapY;  // slider percent
  };
  const Skipped skipped[] = {{196.8f, 196.8f}, {196.8f, 0.0f}, {0.0f, 133.34f}, {150.0f, 100.0f}};
  const A_long w = 1920, h = 1080;
  const Img<PF_PixelFloat> in = frame(w, h);
  for (const Skipped& c : skipped) {
    SCOPED_TRACE(testing::Message()
                 << "Overlap X " << c.overlapX << " %, Y " << c.overlapY << " %");
    EffectData e = busy(c.overlapX, c.overlapY);
    const RenderData rd{&e, &ae, nullptr, nullptr, nullptr};
    Img<PF_PixelFloat> out = frame(w, h);
    const uvremap_pro::RowContext rows(&rd);
    for (A_long y = 0; y < h; ++y) rows.Run(0, y, &out.at(0, y), &out.at(0, y), w);
    EXPECT_TRUE(SamePixels(out.px, in.px));
  }

  // Just below the bound, and the slider's end.
  for (float overlap : {133.3f, 100.0f}) {
    SCOPED_TRACE(testing::Message() << "Overlap " << overlap << " %");
    EffectData e = busy(overlap, overlap);
    const RenderData rd{&e, &ae, nullptr, nullptr, nullptr};
    const A_long fw = 192, fh = 108;
    Img<PF_PixelFloat> out = frame(fw, fh), want = frame(fw, fh);
    const uvremap_pro::RowContext rows(&rd);
    for (A_long y = 0; y < fh; ++y) rows.Run(0, y, &out.at(0, y), &out.at(0, y), fw);
    for (A_long y = 0; y < fh; ++y)
      for (A_long x = 0; x < fw; ++x) pro_reference::ProcessFloat(x, y, &want.at(x, y), rd);
    EXPECT_TRUE(SamePixels(out.px, want.px));
    EXPECT_FALSE(SamePixels(out.px, frame(fw, fh).px));
  }
}

// ---------------------------------------------------------------------------
// Textures with a side longer than 2^24 pixels. Their buffers are exactly
// the pixels, so a read past them is caught by the address sanitizer.
// ---------------------------------------------------------------------------

constexpr A_long kLong = 16777219;  // 2^24 + 3: single precision rounds it up to 2^24 + 4

// A texture of w x h pixels of `fill` whose buffer is allocated but, apart
// from its first and last pixels, never touched: the pages the fetches don't
// reach cost nothing, which keeps these long textures quick.
template <class Pixel>
struct LongImg {
  std::unique_ptr<Pixel[]> px;
  PF_LayerDef def{};
  LongImg(A_long w, A_long h, Pixel fill) : px(new Pixel[size_t(w) * size_t(h)]) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < 16; ++i) px[i] = px[n - 1 - i] = fill;
    def.width = w;
    def.height = h;
    def.rowbytes = A_long(w * A_long(sizeof(Pixel)));
    def.data = px.get();
  }
};

// The fetch at a position one past the last column or row finds no texel;
// half a pixel before it finds the last one.
TEST(LongTexture, FetchAtTheWidthOrHeightIsTransparentBlack) {
  for (bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "1 x 16777219" : "16777219 x 1");
    const A_long w = tall ? 1 : kLong, h = tall ? kLong : 1;
    const double endX = tall ? 0.5 : double(kLong), endY = tall ? double(kLong) : 0.5;
    const double lastX = tall ? 0.5 : kLong - 0.5, lastY = tall ? kLong - 0.5 : 0.5;
    for (int sub = 0; sub < 2; ++sub) {
      {
        LongImg<PF_Pixel> t(w, h, {9, 8, 7, 6});
        EffectData e = Defaults(&t.def);
        e.useSubsampling = A_u_char(sub);
        PF_Pixel p;
        uvremap::subsample8(&e, endX, endY, &p);
        EXPECT_EQ(p.alpha + p.red + p.green + p.blue, 0);
        uvremap::subsample8(&e, lastX, lastY, &p);
        EXPECT_EQ(p.red, 8);
      }
      {
        LongImg<PF_PixelFloat> t(w, h, {1.0f, 0.5f, 0.25f, 0.125f});
        EffectData e = Defaults(&t.def);
        e.useSubsampling = A_u_char(sub);
        PF_PixelFloat p;
        uvremap::subsample_Float(&e, endX, endY, &p);
        EXPECT_TRUE(SameBits(p, PF_PixelFloat{0, 0, 0, 0}));
        uvremap::subsample_Float(&e, lastX, lastY, &p);
        EXPECT_EQ(p.red, 0.5f);
      }
    }
  }
  // Sizes that single precision holds keep their bound, to the bit.
  for (A_long size : {1, 7, 16777216, 16777218, 16777220, 2147483520}) {
    EXPECT_EQ(Bits(uvremap::TexelBound(size)), Bits(double(size))) << size;
  }
  // Sizes it rounds down keep the rounded bound; those it rounds up, the size.
  EXPECT_EQ(uvremap::TexelBound(16777217), 16777216.0);
  EXPECT_EQ(uvremap::TexelBound(16777219), 16777219.0);
  EXPECT_EQ(uvremap::TexelBound(2147483550), 2147483520.0);
  EXPECT_EQ(uvremap::TexelBound(2147483647), 2147483647.0);
}

// The two placements that land exactly on the size: Repeat Y with Mirror Y
// folds a position of 0 onto the height, and Offset X at its maximum moves
// the left edge to the width. Both now sample nothing.
TEST(LongTexture, PlacementsOnTheSizeSampleNothingAtEveryDepth) {
  struct Case {
    const char* what;
    bool tall;
    float red, green;  // U = red; V = 1 - green
  };
  const Case cases[] = {{"1 x 16777219, Repeat Y and Mirror Y, V = 0", true, 0.5f, 1.0f},
                        {"16777219 x 1, Offset X 100 %, U = 0", false, 0.0f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const A_long w = c.tall ? 1 : kLong, h = c.tall ? kLong : 1;
    auto setup = [&](Rig& r) {
      if (c.tall) {
        r.e.repeatY = 1;
        r.e.mirrorY = 1;
      } else {
        r.e.offsetX = 1.0;
      }
    };
    for (int sub = 0; sub < 2; ++sub) {
      {
        LongImg<PF_Pixel> t(w, h, {9, 8, 7, 6});
        Rig r(&t.def);
        setup(r);
        r.e.useSubsampling = A_u_char(sub);
        PF_Pixel p{200, A_u_char(c.red * 255), A_u_char(c.green * 255), 50};
        uvremap_pro::ProcessPixel8(0, 0, &p, &r.rd);
        EXPECT_EQ(p.red + p.green + p.blue, 0);
        EXPECT_EQ(p.alpha, 200);
      }
      {
        LongImg<PF_PixelFloat> t(w, h, {1.0f, 0.5f, 0.25f, 0.125f});
        Rig r(&t.def);
        setup(r);
        r.e.useSubsampling = A_u_char(sub);
        PF_PixelFloat p{0.75f, c.red, c.green, 0.3f};
        uvremap_pro::Process(0, 0, &p, &r.rd);
        EXPECT_TRUE(SameBits(p, PF_PixelFloat{0.75f, 0, 0, 0}));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Layers of another depth than the one read: no pixels.
// ---------------------------------------------------------------------------

TEST(ForeignDepth, TextureWithSmallerPixelsThanTheKernelsHasNone) {
  // 8-bit texels read by the 16-bit and float kernels, 16-bit texels by the
  // float kernel: rows a quarter or half as long as the read expects.
  Img<PF_Pixel> t8(5, 3);
  for (PF_Pixel& p : t8.px) p = {255, 255, 255, 255};
  Img<PF_Pixel16> t16(5, 3);
  for (PF_Pixel16& p : t16.px) p = {32768, 32768, 32768, 32768};
  for (int view : {uvremap_pro::UVREMAP_MODE_FINAL, uvremap_pro::UVREMAP_MODE_TEXTURE}) {
    SCOPED_TRACE(view);
    for (PF_LayerDef* tex : {&t8.def, &t16.def}) {
      Rig rf(tex);
      rf.e.outputMode = view;
      PF_PixelFloat p{0.5f, 0.99f, 0.01f, 0.3f};  // U, V at the far corner: the last texel
      uvremap_pro::Process(4, 2, &p, &rf.rd);
      EXPECT_TRUE(SameBits(p, PF_PixelFloat{view == 1 ? 0.0f : 0.5f, 0, 0, 0}));
    }
    Rig r16(&t8.def);
    r16.e.outputMode = view;
    PF_Pixel16 q{16384, 32440, 328, 9};
    uvremap_pro::ProcessPixel16(4, 2, &q, &r16.rd);
    EXPECT_EQ(q.red + q.green + q.blue, 0);
  }
  // A 16-bit texture the host marks deep is not read as 8-bit pixels, though
  // its rows would hold them; unmarked, it is (the same bytes, in bounds).
  Rig r8(&t16.def);
  r8.e.outputMode = uvremap_pro::UVREMAP_MODE_TEXTURE;
  PF_Pixel p{1, 2, 3, 4};
  uvremap_pro::ProcessPixel8(0, 0, &p, &r8.rd);
  EXPECT_EQ(p.alpha, 0);  // the low byte of 32768
  EXPECT_EQ(p.red, 128);  // its high byte
  t16.def.world_flags = shell::kWorldFlagDeep;
  p = {1, 2, 3, 4};
  uvremap_pro::ProcessPixel8(0, 0, &p, &r8.rd);
  EXPECT_EQ(p.alpha + p.red + p.green + p.blue, 0);
}

void ReadFloatBgra(const PF_LayerDef* w, A_long x, A_long y, PF_PixelFloat* out) {
  shell::GetPixelFloat_BGRA(w, x, y, out);
}

TEST(ForeignDepth, PremiereInputTheReaderCantReadHasNoPixels) {
  Img<PF_PixelFloat> tex(8, 8);  // Premiere uses only its size
  Img<shell::PixelBGRA8> in8(8, 8);
  for (shell::PixelBGRA8& p : in8.px) p = {10, 20, 30, 40};
  struct Case {
    const char* what;
    shell::GetPixelFunc reader;
    bool reads;
  };
  const Case cases[] = {
      {"8-bit input, 8-bit reader", shell::GetPixel8_BGRA, true},
      {"8-bit input, float reader", shell::GetPixelFloat_BGRA, false},
      {"a reader of unknown pixel size", ReadFloatBgra, false},
      {"no reader", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int view : {uvremap_pro::UVREMAP_MODE_FINAL, uvremap_pro::UVREMAP_MODE_TEXTURE}) {
      Rig r(&tex.def);
      r.in.appl_id = PF_APPL_ID_PREMIERE;
      r.e.outputMode = view;
      r.rd.input = &in8.def;
      r.rd.getPixel = c.reader;
      PF_PixelFloat p{0.5f, 0.99f, 0.01f, 0.3f};
      uvremap_pro::Process(7, 7, &p, &r.rd);
      EXPECT_EQ(p.red != 0.0f, c.reads) << view;
    }
  }
}

TEST(PopupOutOfRange, OutputValuesOutsideTheChoicesShowTheFinalView) {
  Img<PF_PixelFloat> tex(4, 4);
  for (size_t i = 0; i < tex.px.size(); ++i) tex.px[i] = {1.0f, float(i), 0.5f, 0.25f};
  Rig r(&tex.def);
  PF_PixelFloat final = {0.5f, 0.3f, 0.6f, 0.1f};
  uvremap_pro::Process(0, 0, &final, &r.rd);
  for (std::int32_t mode : {-1, 3, INT32_MAX, INT32_MIN}) {
    r.e.outputMode = mode;
    PF_PixelFloat p = {0.5f, 0.3f, 0.6f, 0.1f};
    uvremap_pro::Process(0, 0, &p, &r.rd);
    EXPECT_TRUE(SameBits(p, final)) << mode;
  }
}

}  // namespace
