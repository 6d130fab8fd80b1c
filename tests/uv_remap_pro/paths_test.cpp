// qv-Mapvex Pro row kernels: each instruction set this machine runs (two,
// four or eight pixels at a time), forced one at a time, gives the bits of
// the step-by-step reference (reference.h) at every depth and under both
// hosts: called directly on runs of every length, through the shell's row
// callbacks and Premiere Pro loops, and where the output is also what the
// kernels read, so that a run must go pixel by pixel. 8-bit runs through a
// render's table of results, filled by several threads at once, give the
// bits of the row kernels without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "shell/cpu.h"
#include "shell/render_data.h"
#include "shell/rows.h"
#include "tests/support/bits.h"
#include "tests/uv_remap_pro/random_settings.h"
#include "tests/uv_remap_pro/reference.h"
#include "tests/uv_remap_pro/rig.h"
#include "uv_remap/pro/effect.h"
#include "uv_remap/pro/row_kernels.h"

namespace {

using pro_random::Random;
using pro_rig::Img;
using qvtest::SameBits;
using shell::SimdLevel;
using uvremap_pro::EffectData;
using uvremap_pro::RenderData;

std::string LevelName(const ::testing::TestParamInfo<SimdLevel>& info) {
  switch (info.param) {
    case SimdLevel::kAvx512:
      return "Avx512";
    case SimdLevel::kAvx2:
      return "Avx2";
    case SimdLevel::kBaseline:
      break;
  }
  return "Baseline";
}

// Renders through the shell use the parameter's level for the length of a
// test; a level the machine can't run is skipped.
class Paths : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (int(GetParam()) > int(shell::DetectSimdLevel()))
      GTEST_SKIP() << "this machine doesn't run " << LevelName({GetParam(), 0});
    ASSERT_TRUE(uvremap_pro::UseKernelLevel(GetParam()));
    ASSERT_EQ(uvremap_pro::ActiveKernelLevel(), GetParam());
  }
  void TearDown() override { uvremap_pro::UseKernelLevel(shell::DetectSimdLevel()); }
  const uvremap_pro::RowKernels& Kernels() const { return uvremap_pro::RowKernelsOf(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Levels, Paths,
                         ::testing::Values(SimdLevel::kBaseline, SimdLevel::kAvx2,
                                           SimdLevel::kAvx512),
                         LevelName);

// The reference's random settings, now and then with many tiles: long tables
// (searched by halving) and, beyond the sliders' range, more tiles than a
// table holds (walked per pixel); and often plain settings (the Final view
// without contrast, overlap, tile mirror, repeat or seam blends), for which
// the row kernels have a variant of their own.
EffectData Settings(Random& r, PF_LayerDef* tex) {
  EffectData e = pro_random::RandomSettings(r, tex);
  if (r.Chance(30)) {
    e.outputMode = uvremap_pro::UVREMAP_MODE_FINAL;
    e.contrastU = e.contrastV = 0.0;
    e.overlapX = e.overlapY = 0.0;
    e.tileMirrorX = e.tileMirrorY = 0;
    e.repeatX = e.repeatY = 0;
    e.blendX = e.blendY = 0.0;
    return e;
  }
  switch (r.Below(12)) {
    case 0:
      e.tileX = r.Slider(4, 10);
      e.overlapX = r.Chance(50) ? 0.5 : 0.0;
      break;
    case 1:
      e.tileY = r.Slider(4, 10);
      e.overlapY = 0.25;
      e.tileMirrorY = 1;
      break;
    case 2:
      e.tileX = double(100 + r.Below(100));
      e.overlapX = r.Chance(50) ? 0.25 : 0.0;
      break;
    default:
      break;
  }
  return e;
}

// Pixels of a run, with now and then a coordinate that is not a number or
// infinite (float) and the edges of the UV square.
PF_Pixel Pixel8(Random& r) { return pro_random::Any8(r); }
PF_Pixel16 Pixel16(Random& r) {
  PF_Pixel16 p = pro_random::Any16(r);
  if (r.Chance(5)) p.red = r.Chance(50) ? 0 : 32768;
  return p;
}
PF_PixelFloat PixelF(Random& r) {
  PF_PixelFloat p = pro_random::AnyF(r);
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1.0f};
  if (r.Chance(4)) p.red = odd[r.Below(5)];
  if (r.Chance(4)) p.green = odd[r.Below(5)];
  return p;
}

template <class Pixel>
bool SameImage(const Img<Pixel>& a, const Img<Pixel>& b) {
  for (int y = 0; y < a.def.height; ++y)
    for (int x = 0; x < a.def.width; ++x)
      if (!SameBits(a.px[size_t(y * a.stride + x)], b.px[size_t(y * b.stride + x)])) return false;
  return true;
}

// A channel's value; a NaN by its bits.
template <class Channel>
std::string ShowChannel(Channel c) {
  if (c == c) return std::to_string(double(c));
  char bits[16];
  std::snprintf(bits, sizeof bits, "0x%08X", unsigned(qvtest::Bits(float(c))));
  return bits;
}
template <class Pixel>
std::string Show(const Pixel& p) {
  return ShowChannel(p.alpha) + "," + ShowChannel(p.red) + "," + ShowChannel(p.green) + "," +
         ShowChannel(p.blue);
}

// The reference kernel of each depth, one pixel.
void Reference(A_long x, A_long y, PF_Pixel* p, const RenderData& rd) {
  pro_reference::ProcessInt<pro_reference::Ops8, A_u_char>(x, y, p, rd, 0.003921569f, 255.0,
                                                           0.00392156862745098, 255);
}
void Reference(A_long x, A_long y, PF_Pixel16* p, const RenderData& rd) {
  pro_reference::ProcessInt<pro_reference::Ops16, A_u_short>(x, y, p, rd, 0.000030517578125f,
                                                             32768.0, 0.000030517578125, 32768);
}
void Reference(A_long x, A_long y, PF_PixelFloat* p, const RenderData& rd) {
  pro_reference::ProcessFloat(x, y, p, rd);
}

// Pixels of a row, often in runs of one value (a background, a flat area),
// whose results the row kernels may take from the pixel before them.
template <class Pixel>
std::vector<Pixel> Row(Random& r, Pixel (*make)(Random&), A_long n) {
  std::vector<Pixel> row(static_cast<size_t>(n));
  const bool runs = r.Chance(50);
  for (size_t i = 0; i < row.size(); ++i)
    row[i] = i > 0 && runs && r.Chance(85) ? row[i - 1] : make(r);
  return row;
}

// How often each way of finding the tiles came up.
struct Coverage {
  int longTables = 0, candidates = 0, plain = 0;
};

// A run of n pixels from column x through `run`, against the reference.
template <class Pixel, class Run>
::testing::AssertionResult RunMatches(Random& r, const RenderData& rd, Pixel (*make)(Random&),
                                      Run run, Coverage* coverage) {
  const A_long n = 1 + r.Below(45);
  const A_long x = r.Below(44) - 3, y = r.Below(28) - 2;
  std::vector<Pixel> got = Row(r, make, n);
  std::vector<Pixel> want = got;
  for (A_long i = 0; i < n; ++i) Reference(x + i, y, &want[size_t(i)], rd);
  uvremap_pro::KernelSetup s;
  uvremap_pro::MakeKernelSetup(&rd, &s);
  // Texel offsets in 64-bit lanes, as for a texture of 2 GB or more, every
  // other run.
  if (r.Chance(50)) s.tex.offsets32 = false;
  if (s.tiles == uvremap_pro::TileMode::kWalk) ++coverage->candidates;
  if (s.plain) ++coverage->plain;
  if (s.tiles == uvremap_pro::TileMode::kTable &&
      (s.rows.count > uvremap_pro::QV_LANES::kLinearTiles ||
       s.cols.count > uvremap_pro::QV_LANES::kLinearTiles))
    ++coverage->longTables;
  run(s, x, y, got.data(), got.data(), n);
  for (A_long i = 0; i < n; ++i)
    if (!SameBits(got[size_t(i)], want[size_t(i)]))
      return ::testing::AssertionFailure()
             << "pixel " << i << " of " << n << " from (" << x << ", " << y << "): got "
             << Show(got[size_t(i)]) << " want " << Show(want[size_t(i)]);
  return ::testing::AssertionSuccess();
}

TEST_P(Paths, RunsOfEveryLengthGiveTheReferenceBitsAtEveryDepthUnderBothHosts) {
  const uvremap_pro::RowKernels& k = Kernels();
  Random r{0x9E3779B97F4A7C15ull};
  Img<PF_PixelFloat> input(9, 6);  // Premiere Pro samples this layer
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) input.at(x, y) = pro_random::AnyF(r);
  PF_InData ae{}, premiere{};
  ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;
  premiere.appl_id = PF_APPL_ID_PREMIERE;
  Coverage coverage;
  for (int round = 0; round < 500; ++round) {
    auto t8 = pro_random::RandomTexture(r, pro_random::Any8);
    auto t16 = pro_random::RandomTexture(r, pro_random::Any16);
    auto tf = pro_random::RandomTexture(r, pro_random::AnyF);
    EffectData e8 = Settings(r, &t8.def), e16 = Settings(r, &t16.def), ef = Settings(r, &tf.def);
    const RenderData rd8{&e8, &ae, &input.def, nullptr, shell::GetPixelFloat};
    const RenderData rd16{&e16, &ae, &input.def, nullptr, shell::GetPixelFloat};
    const RenderData rdf{&ef, round % 3 == 2 ? &premiere : &ae, &input.def, nullptr,
                         shell::GetPixelFloat};
    ASSERT_TRUE(RunMatches(r, rd8, Pixel8, k.row8, &coverage)) << "8-bit round " << round;
    ASSERT_TRUE(RunMatches(r, rd16, Pixel16, k.row16, &coverage)) << "16-bit round " << round;
    ASSERT_TRUE(RunMatches(r, rdf, PixelF, k.rowFloat, &coverage))
        << "float round " << round << (rdf.inData == &premiere ? " (Premiere Pro)" : "");
  }
  // Plain settings, long tables (searched by halving) and axes with more
  // tiles than a table holds all came up.
  EXPECT_GT(coverage.plain, 200);
  EXPECT_GT(coverage.longTables, 20);
  EXPECT_GT(coverage.candidates, 20);
}

// Whole frames through the shell's row callbacks: the input copied to a
// separate output, and rendered in place. With `tables`, the callbacks take
// a RenderScope (state per render, made as the render driver makes it, for
// frames read with `reader`), and *tables counts the renders that had a
// table of results.
template <class Pixel, class Callback>
void CompareFrames(Random& r, Pixel (*make)(Random&), Pixel (*texel)(Random&), Callback callback,
                   shell::GetPixelFunc reader = nullptr, int* tables = nullptr) {
  PF_InData ae{};
  ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;
  for (int round = 0; round < 40; ++round) {
    auto tex = pro_random::RandomTexture(r, texel);
    EffectData e = Settings(r, &tex.def);
    const int w = 1 + r.Below(40), h = 1 + r.Below(5);
    Img<Pixel> in(w, h);
    for (int y = 0; y < h; ++y) {
      const std::vector<Pixel> row = Row(r, make, w);
      for (int x = 0; x < w; ++x) in.at(x, y) = row[size_t(x)];
    }
    for (bool inPlace : {false, true}) {
      Img<Pixel> out = in;
      out.def.data = out.px.data();
      RenderData rd{&e, &ae, inPlace ? &out.def : &in.def, &out.def, reader};
      const auto rows = [&](void* refcon) {
        for (int y = 0; y < h; ++y)
          callback(refcon, 0, y, inPlace ? &out.at(0, y) : &in.at(0, y), &out.at(0, y));
      };
      if (tables != nullptr) {
        shell::RenderScope<RenderData, uvremap_pro::RenderState> scope(rd);
        *tables += scope.state.table() != nullptr;
        rows(&scope);
      } else {
        rows(&rd);
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          Pixel want = in.at(x, y);
          Reference(x, y, &want, rd);
          ASSERT_TRUE(SameBits(out.at(x, y), want))
              << "round " << round << (inPlace ? " in place" : "") << " pixel (" << x << ", " << y
              << "): got " << Show(out.at(x, y)) << " want " << Show(want);
        }
    }
  }
}

// A pixel that repeats the one before it takes that pixel's result, so the
// comparison must be with the value that arrived, not with what an in-place
// step left there: in the UV view with Invert U, a row of A then B = the
// result of A must still render B (to A's value again, not to B).
TEST_P(Paths, RepeatedPixelsAreComparedWithTheirIncomingValues) {
  auto tex = pro_rig::Texture(pro_rig::Tex8);
  EffectData e = pro_rig::Defaults(&tex.def);
  e.outputMode = uvremap_pro::UVREMAP_MODE_UV;
  e.invertU = 1;
  PF_InData ae{};
  ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;
  const RenderData rd{&e, &ae, nullptr, nullptr, nullptr};
  const PF_Pixel a{255, 40, 200, 9};
  PF_Pixel b = a;
  Reference(0, 0, &b, rd);
  ASSERT_NE(b.red, a.red);
  std::vector<PF_Pixel> row(16, a);
  std::fill(row.begin() + 8, row.end(), b);
  std::vector<PF_Pixel> want = row;
  for (A_long i = 0; i < 16; ++i) Reference(i, 0, &want[size_t(i)], rd);
  uvremap_pro::KernelSetup s;
  uvremap_pro::MakeKernelSetup(&rd, &s);
  Kernels().row8(s, 0, 0, row.data(), row.data(), 16);
  for (size_t i = 0; i < 16; ++i)
    EXPECT_TRUE(SameBits(row[i], want[i]))
        << "pixel " << i << ": got " << Show(row[i]) << " want " << Show(want[i]);
}

TEST_P(Paths, RowCallbacksGiveTheReferenceBits) {
  using Rows = uvremap_pro::Effect::Rows;
  Random r{0xD1B54A32D192ED03ull};
  CompareFrames<PF_Pixel>(r, Pixel8, pro_random::Any8, Rows::Process8);
  CompareFrames<PF_Pixel16>(r, Pixel16, pro_random::Any16, Rows::Process16);
  CompareFrames<PF_PixelFloat>(r, PixelF, pro_random::AnyF, Rows::ProcessFloat);
  // As the render driver calls them, with the render's state: at 8 bits the
  // table of results where the settings fit.
  using Scoped = shell::ScopedInPlaceRows<uvremap_pro::Effect>;
  int tables = 0, none = 0;
  CompareFrames<PF_Pixel>(r, Pixel8, pro_random::Any8, Scoped::Process8, shell::GetPixel8, &tables);
  CompareFrames<PF_Pixel16>(r, Pixel16, pro_random::Any16, Scoped::Process16, shell::GetPixel16,
                            &none);
  CompareFrames<PF_PixelFloat>(r, PixelF, pro_random::AnyF, Scoped::ProcessFloat,
                               shell::GetPixelFloat, &none);
  EXPECT_GT(tables, 10);
  EXPECT_EQ(none, 0);
}

// Settings a table of results fits: random ones without overlap, outside
// the Texture view, with tiles in tables; now and then the UV view, or no
// tiles at all (a tile size beyond any bound).
EffectData TableSettings(Random& r, PF_LayerDef* tex) {
  EffectData e = Settings(r, tex);
  e.overlapX = e.overlapY = 0.0;
  if (e.tileX > 60.0) e.tileX = r.Slider(9, 60);  // a long table, not the walk
  if (e.outputMode == uvremap_pro::UVREMAP_MODE_TEXTURE || r.Chance(10))
    e.outputMode = r.Chance(50) ? uvremap_pro::UVREMAP_MODE_UV : uvremap_pro::UVREMAP_MODE_FINAL;
  if (r.Chance(8)) e.tileY = 0.0;
  return e;
}

// Every (red, green) pair twice over, with random alpha and blue, through
// the table of results, its rows shared out among threads that fill it
// together (rows in a shuffled order; pixels of one pair apart in time and
// in other rows): the bits of the row kernels without a table.
TEST_P(Paths, TableOfResultsGivesTheRowKernelsBitsForEveryRedAndGreen) {
  Random r{0x2545F4914F6CDD1Dull};
  PF_InData ae{};
  ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;
  constexpr int kW = 256, kH = 512, kThreads = 4;
  for (int round = 0; round < 12; ++round) {
    auto tex = pro_random::RandomTexture(r, pro_random::Any8);
    EffectData e = TableSettings(r, &tex.def);
    Img<PF_Pixel> in(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        PF_Pixel p = pro_random::Any8(r);
        p.red = A_u_char(x);
        p.green = A_u_char(y < 256 ? y : (x * 7 + y) & 255);
        in.at(x, y) = p;
      }
    const bool inPlace = round % 2 == 1;
    Img<PF_Pixel> want = in, got = in;
    want.def.data = want.px.data();
    got.def.data = got.px.data();
    const RenderData rd{&e, &ae, inPlace ? &got.def : &in.def, &got.def, shell::GetPixel8};
    uvremap_pro::RenderState state(&rd);
    ASSERT_NE(state.table(), nullptr) << "round " << round;
    uvremap_pro::KernelSetup plain, table;
    uvremap_pro::MakeKernelSetup(&rd, &plain);
    uvremap_pro::MakeKernelSetup(&rd, &table);
    table.table = state.table();
    for (int y = 0; y < kH; ++y) Kernels().row8(plain, 0, y, &in.at(0, y), &want.at(0, y), kW);

    std::vector<int> order(kH);
    for (int y = 0; y < kH; ++y) order[size_t(y)] = y;
    for (int y = kH - 1; y > 0; --y) std::swap(order[size_t(y)], order[size_t(r.Below(y + 1))]);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int k = t; k < kH; k += kThreads) {
          const int y = order[size_t(k)];
          Kernels().rowTable8(table, 0, y, inPlace ? &got.at(0, y) : &in.at(0, y), &got.at(0, y),
                              kW);
        }
      });
    for (std::thread& t : threads) t.join();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_TRUE(SameBits(got.at(x, y), want.at(x, y)))
            << "round " << round << (inPlace ? " in place" : "") << " pixel (" << x << ", " << y
            << "): got " << Show(got.at(x, y)) << " want " << Show(want.at(x, y));
  }
}

// Which renders get a table of results: 8-bit frames under After Effects,
// outside the Texture view, without overlap, tiles in tables or none, and a
// texture apart from the output world.
TEST(TableOfResults, StandsOnlyWhereEveryPixelOfAPairGivesTheSameResult) {
  auto tex = pro_rig::Texture(pro_rig::Tex8);
  Img<PF_Pixel> out(16, 16);
  struct Case {
    const char* name;
    bool table;
    void (*change)(EffectData& e, RenderData& rd, Img<PF_Pixel>& out);
  };
  static PF_InData premiere{};
  premiere.appl_id = PF_APPL_ID_PREMIERE;
  const Case cases[] = {
      {"the Final view", true, [](EffectData&, RenderData&, Img<PF_Pixel>&) {}},
      {"the UV view", true,
       [](EffectData& e, RenderData&, Img<PF_Pixel>&) {
         e.outputMode = uvremap_pro::UVREMAP_MODE_UV;
       }},
      {"no tiles", true, [](EffectData& e, RenderData&, Img<PF_Pixel>&) { e.tileX = 0.0; }},
      {"the Texture view", false,
       [](EffectData& e, RenderData&, Img<PF_Pixel>&) {
         e.outputMode = uvremap_pro::UVREMAP_MODE_TEXTURE;
       }},
      {"overlap X", false, [](EffectData& e, RenderData&, Img<PF_Pixel>&) { e.overlapX = 0.1; }},
      {"overlap Y", false, [](EffectData& e, RenderData&, Img<PF_Pixel>&) { e.overlapY = 0.1; }},
      {"more tiles than a table holds", false,
       [](EffectData& e, RenderData&, Img<PF_Pixel>&) { e.tileY = 150.0; }},
      {"a 16-bit frame", false,
       [](EffectData&, RenderData& rd, Img<PF_Pixel>&) { rd.getPixel = shell::GetPixel16; }},
      {"Premiere Pro", false,
       [](EffectData&, RenderData& rd, Img<PF_Pixel>&) { rd.inData = &premiere; }},
      {"no output world", false,
       [](EffectData&, RenderData& rd, Img<PF_Pixel>&) { rd.output = nullptr; }},
      {"a texture inside the output world", false,
       [](EffectData& e, RenderData&, Img<PF_Pixel>& o) {
         e.texture->data = &o.at(2, 3);
         e.texture->rowbytes = o.def.rowbytes;
       }},
  };
  for (const Case& c : cases) {
    Img<PF_Pixel> t = tex;
    t.def.data = t.px.data();
    EffectData e = pro_rig::Defaults(&t.def);
    PF_InData ae{};
    ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;
    RenderData rd{&e, &ae, &out.def, &out.def, shell::GetPixel8};
    c.change(e, rd, out);
    const uvremap_pro::RenderState state(&rd);
    EXPECT_EQ(state.table() != nullptr, c.table) << c.name;
  }
}

// The texture is the output world itself: every pixel must be read, rendered
// and written before the next one is read, as a pixel-by-pixel row does.
TEST_P(Paths, RowsWhoseOutputIsTheTextureGoPixelByPixel) {
  using Rows = uvremap_pro::Effect::Rows;
  Random r{0x94D049BB133111EBull};
  PF_InData ae{};
  ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;
  for (int round = 0; round < 40; ++round) {
    const int w = 8 + r.Below(30), h = 1 + r.Below(6);
    Img<PF_Pixel> in(w, h), out(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        in.at(x, y) = Pixel8(r);
        out.at(x, y) = Pixel8(r);
      }
    Img<PF_Pixel> want = out;
    want.def.data = want.px.data();
    EffectData e = Settings(r, &out.def), eWant = e;
    eWant.texture = &want.def;
    RenderData rd{&e, &ae, &in.def, &out.def, nullptr};
    const RenderData rdWant{&eWant, &ae, &in.def, &want.def, nullptr};
    for (int y = 0; y < h; ++y) Rows::Process8(&rd, 0, y, &in.at(0, y), &out.at(0, y));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        want.at(x, y) = in.at(x, y);  // copied, then rendered from a copy of its own
        PF_Pixel p = want.at(x, y);
        Reference(x, y, &p, rdWant);
        want.at(x, y) = p;
      }
    ASSERT_TRUE(SameImage(out, want)) << "round " << round;
  }
}

// Premiere Pro: the BGRA loops convert each pixel to float, run the float
// kernel (which samples the input layer through the render's reader) and
// convert back; separate buffers, and the output buffer being the input.
template <class Bgra, void (*ToFloat)(const Bgra*, PF_PixelFloat*),
          void (*FromFloat)(const PF_PixelFloat*, Bgra*), class Loop, class MakeSettings>
void ComparePremiere(Random& r, Bgra (*make)(Random&), shell::GetPixelFunc reader, Loop loop,
                     MakeSettings settings, int rounds = 40) {
  PF_InData premiere{};
  premiere.appl_id = PF_APPL_ID_PREMIERE;
  for (int round = 0; round < rounds; ++round) {
    auto tex = pro_random::RandomTexture(r, pro_random::AnyF);  // only its size counts
    EffectData e = settings(r, &tex.def);
    const int w = 1 + r.Below(90), h = 1 + r.Below(4);
    Img<Bgra> in(w, h);
    for (int y = 0; y < h; ++y) {
      const std::vector<Bgra> row = Row(r, make, w);
      for (int x = 0; x < w; ++x) in.at(x, y) = row[size_t(x)];
    }
    for (bool inPlace : {false, true}) {
      Img<Bgra> out = in, want = in;
      out.def.data = out.px.data();
      want.def.data = want.px.data();
      RenderData rd{&e, &premiere, inPlace ? &out.def : &in.def, &out.def, reader};
      loop(rd.input, &out.def, &rd, h);
      // Pixel by pixel, reading the input as it stands at each pixel.
      const RenderData rdWant{&e, &premiere, inPlace ? &want.def : &in.def, &want.def, reader};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          PF_PixelFloat p;
          ToFloat(inPlace ? &want.at(x, y) : &in.at(x, y), &p);
          Reference(x, y, &p, rdWant);
          FromFloat(&p, &want.at(x, y));
        }
      ASSERT_TRUE(SameImage(out, want)) << "round " << round << (inPlace ? " in place" : "");
    }
  }
}

shell::PixelBGRA8 Bgra8(Random& r) {
  const PF_Pixel p = pro_random::Any8(r);
  return shell::PixelBGRA8{p.blue, p.green, p.red, p.alpha};
}
shell::PixelBGRA32f BgraF(Random& r) {
  const PF_PixelFloat p = PixelF(r);
  return shell::PixelBGRA32f{p.blue, p.green, p.red, p.alpha};
}

TEST_P(Paths, PremiereLoopsGiveTheReferenceBits) {
  using uvremap_pro::Effect;
  Random r{0xBF58476D1CE4E5B9ull};
  ComparePremiere<shell::PixelBGRA8, shell::ToFloat8_BGRA, shell::FromFloat8_BGRA>(
      r, Bgra8, shell::GetPixel8_BGRA, shell::Process8_BGRA<Effect>, Settings);
  ComparePremiere<shell::PixelBGRA32f, shell::ToFloatFloat_BGRA, shell::FromFloatFloat_BGRA>(
      r, BgraF, shell::GetPixelFloat_BGRA, shell::ProcessFloat_BGRA<Effect>, Settings);
}

// ---------------------------------------------------------------------------
// Two different NaNs in one operation. Which of them comes out is the first
// operand's as the operation is written, on every path.
// ---------------------------------------------------------------------------

// Channel values that make two NaNs meet: NaNs of both signs with other
// payloads, quiet and signalling, and infinities, which give the default NaN
// times a zero weight or against each other; zeros and ordinary values too.
constexpr std::uint32_t kOddBits[] = {
    // quiet NaNs
    0x7FC00000u, 0xFFC00000u, 0x7FF1B7C1u, 0x7FEB98C3u, 0xFFD5A3E1u,
    // signalling NaNs
    0x7F800001u, 0xFF8A5C3Eu, 0x7FA00000u,
    // infinities, 0, -0 and 0.5
    0x7F800000u, 0xFF800000u, 0x00000000u, 0x80000000u, 0x3F000000u};

float Odd(Random& r) {
  return qvtest::FloatFromBits(kOddBits[r.Below(int(sizeof kOddBits / sizeof kOddBits[0]))]);
}
// Texels with any channel odd half of the time.
PF_PixelFloat OddTexel(Random& r) {
  PF_PixelFloat p = pro_random::AnyF(r);
  for (float* c : {&p.alpha, &p.red, &p.green, &p.blue})
    if (r.Chance(50)) *c = Odd(r);
  return p;
}
// Pixels with an odd alpha or blue half of the time, and now and then an odd
// coordinate (red, green): most of them sample the texture.
PF_PixelFloat OddPixel(Random& r) {
  PF_PixelFloat p = pro_random::AnyF(r);
  if (r.Chance(50)) p.alpha = Odd(r);
  if (r.Chance(50)) p.blue = Odd(r);
  if (r.Chance(15)) p.red = Odd(r);
  if (r.Chance(15)) p.green = Odd(r);
  return p;
}
shell::PixelBGRA32f OddBgra(Random& r) {
  const PF_PixelFloat p = OddPixel(r);
  return shell::PixelBGRA32f{p.blue, p.green, p.red, p.alpha};
}

// Settings under which two values that may both be NaNs meet in each
// operation that takes two of them: the texture over the UV square as the
// parameters' defaults place it, so that most pixels sample it, with
// sampling, Keep Alpha, Mix and the repeats now on, now off.
struct Meeting {
  const char* name;
  void (*apply)(Random&, EffectData&);
};
const Meeting kMeetings[] = {
    {"bilinear weights", [](Random&, EffectData& e) { e.useSubsampling = 1; }},
    {"seam blend",
     [](Random& r, EffectData& e) {
       e.blendX = r.Chance(60) ? 0.4 : 0.0;
       e.blendY = e.blendX == 0.0 || r.Chance(50) ? 0.3 : 0.0;
     }},
    {"overlaps",
     [](Random& r, EffectData& e) {
       e.tileX = r.Chance(50) ? 2.0 : 1.5;
       e.tileY = 2.0;
       e.overlapX = r.Chance(70) ? 0.25 : 0.0;
       e.overlapY = e.overlapX == 0.0 || r.Chance(70) ? 0.375 : 0.0;
       e.tileMirrorX = r.Chance(50);
     }},
    {"mix",
     [](Random& r, EffectData& e) {
       e.mix = r.Chance(10) ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
     }},
    {"premultiply by alpha",
     [](Random&, EffectData& e) {
       e.keepAlpha = 0;
       e.mix = 0.25f;
     }},
    {"UV view",
     [](Random& r, EffectData& e) {
       e.outputMode = uvremap_pro::UVREMAP_MODE_UV;
       e.mix = r.Chance(50) ? qvtest::FloatFromBits(0xFFE5C3A1u) : 0.5f;
       e.contrastU = r.Chance(30) ? 0.5 : 0.0;
       e.invertU = r.Chance(50);
     }},
    {"texture view", [](Random& r, EffectData& e) {
       e.outputMode = uvremap_pro::UVREMAP_MODE_TEXTURE;
       e.useSubsampling = r.Chance(80);
     }}};

EffectData MeetingSettings(Random& r, const Meeting& meeting, PF_LayerDef* tex) {
  EffectData e = pro_rig::Defaults(tex);
  e.useSubsampling = r.Chance(60);
  e.keepAlpha = r.Chance(60);
  e.mix = r.Chance(60) ? 1.0f : 0.75f;
  e.repeatX = e.mirrorX = r.Chance(30);
  e.repeatY = r.Chance(30);
  meeting.apply(r, e);
  return e;
}

TEST_P(Paths, TwoDifferentNaNsMeetingInOneOperationGiveTheReferenceBits) {
  using uvremap_pro::Effect;
  const uvremap_pro::RowKernels& k = Kernels();
  Random r{0x2545F4914F6CDD1Dull};
  Img<PF_PixelFloat> input(9, 6);  // Premiere Pro samples this layer
  PF_InData ae{}, premiere{};
  ae.appl_id = PF_APPL_ID_AFTER_EFFECTS;
  premiere.appl_id = PF_APPL_ID_PREMIERE;
  Coverage coverage;
  for (const Meeting& meeting : kMeetings) {
    for (int round = 0; round < 80; ++round) {
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) input.at(x, y) = OddTexel(r);
      auto tf = pro_random::RandomTexture(r, OddTexel);
      auto t8 = pro_random::RandomTexture(r, pro_random::Any8);
      auto t16 = pro_random::RandomTexture(r, pro_random::Any16);
      EffectData ef = MeetingSettings(r, meeting, &tf.def);
      EffectData e8 = MeetingSettings(r, meeting, &t8.def);
      EffectData e16 = MeetingSettings(r, meeting, &t16.def);
      const RenderData rdf{&ef, round % 2 == 1 ? &premiere : &ae, &input.def, nullptr,
                           shell::GetPixelFloat};
      const RenderData rd8{&e8, &ae, &input.def, nullptr, shell::GetPixelFloat};
      const RenderData rd16{&e16, &ae, &input.def, nullptr, shell::GetPixelFloat};
      ASSERT_TRUE(RunMatches(r, rdf, OddPixel, k.rowFloat, &coverage))
          << meeting.name << ", float round " << round
          << (rdf.inData == &premiere ? " (Premiere Pro)" : "");
      ASSERT_TRUE(RunMatches(r, rd8, Pixel8, k.row8, &coverage))
          << meeting.name << ", 8-bit round " << round;
      ASSERT_TRUE(RunMatches(r, rd16, Pixel16, k.row16, &coverage))
          << meeting.name << ", 16-bit round " << round;
    }
    const auto settings = [&](Random& rr, PF_LayerDef* tex) {
      return MeetingSettings(rr, meeting, tex);
    };
    ComparePremiere<shell::PixelBGRA32f, shell::ToFloatFloat_BGRA, shell::FromFloatFloat_BGRA>(
        r, OddBgra, shell::GetPixelFloat_BGRA, shell::ProcessFloat_BGRA<Effect>, settings, 15);
    ComparePremiere<shell::PixelBGRA8, shell::ToFloat8_BGRA, shell::FromFloat8_BGRA>(
        r, Bgra8, shell::GetPixel8_BGRA, shell::Process8_BGRA<Effect>, settings, 5);
  }
}

// The two cases as first seen, every pixel of a run of nine (the widest
// lanes and the one-pixel kernel). A NaN texel beside an infinite one: where
// the weight of the infinite one is 0, their weighted sum meets the texel's
// NaN with the default NaN (infinity times 0), and keeps the texel's, which
// comes first. Under Premiere Pro, Keep Alpha off and Mix below 100 %, a
// pixel whose alpha and blue are different NaNs: blue premultiplied by alpha
// keeps blue's, red (a number) takes alpha's.
TEST_P(Paths, TheFirstOfTwoNaNsAsWrittenComesOut) {
  const std::uint32_t texelNaN = 0x7FC0BEEFu, alphaNaN = 0x7FF1B7C1u, blueNaN = 0x7FEB98C3u;
  auto tex = pro_rig::Texture(pro_rig::TexF, 2, 2);
  for (int y = 0; y < 2; ++y) {
    tex.at(0, y).red = qvtest::FloatFromBits(texelNaN);
    tex.at(1, y).red = std::numeric_limits<float>::infinity();
  }
  {
    pro_rig::Rig rig(&tex.def);
    rig.e.useSubsampling = 1;
    uvremap_pro::KernelSetup s;
    uvremap_pro::MakeKernelSetup(&rig.rd, &s);
    // U = 0 places the sample at x = 0: the weight of column 1 is 0.
    std::vector<PF_PixelFloat> row(9, PF_PixelFloat{1.0f, 0.0f, 0.75f, 0.5f});
    Kernels().rowFloat(s, 0, 0, row.data(), row.data(), 9);
    for (size_t i = 0; i < row.size(); ++i)
      EXPECT_EQ(qvtest::Bits(row[i].red), texelNaN) << "After Effects, pixel " << i;
  }
  {
    Img<shell::PixelBGRA32f> input(4, 4);
    for (auto& p : input.px) p = shell::PixelBGRA32f{0.5f, 0.5f, 0.5f, 0.5f};
    pro_rig::Rig rig(&tex.def, true);
    rig.e.keepAlpha = 0;
    rig.e.mix = 0.5f;
    rig.rd.input = &input.def;
    rig.rd.getPixel = shell::GetPixelFloat_BGRA;
    uvremap_pro::KernelSetup s;
    uvremap_pro::MakeKernelSetup(&rig.rd, &s);
    const shell::PixelBGRA32f p{qvtest::FloatFromBits(blueNaN), 0.5f, 0.5f,
                                qvtest::FloatFromBits(alphaNaN)};
    std::vector<shell::PixelBGRA32f> row(9, p);
    Kernels().rowBgraFloat(s, 0, 0, row.data(), row.data(), 9);
    for (size_t i = 0; i < row.size(); ++i) {
      EXPECT_EQ(qvtest::Bits(row[i].blue), blueNaN) << "Premiere Pro, pixel " << i;
      EXPECT_EQ(qvtest::Bits(row[i].red), alphaNaN) << "Premiere Pro, pixel " << i;
    }
  }
}

}  // namespace
