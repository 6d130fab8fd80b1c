// qv-Mapvex Pro frames rendered through the plug-in file by the simulated
// host, as After Effects (smart and plain render, 8/16/float) and Premiere Pro
// (8-bit and float BGRA) drive it, on several threads. Expected pixels are
// worked out here from the effect's rules; whole frames are pinned by their
// checksums so that no later change moves a single output bit unnoticed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "host/frame_checksum.h"
#include "host/sim_host.h"
#include "tests/support/loaded_plugin.h"
#include "tools/synthetic.h"
#include "uv_remap/pro/settings.h"

#ifndef QV_PRO_PLUGIN
#error "QV_PRO_PLUGIN must name the built plug-in file"
#endif

namespace {

using simhost::Host;
using simhost::Layout;
using simhost::World;
using namespace uvremap_pro;

struct Case {
  const char* name;
  Host::App app;
  Layout layout;
};
const Case kCases[] = {
    {"After Effects, 8 bits", Host::AfterEffects, Layout::kARGB32},
    {"After Effects, 16 bits", Host::AfterEffects, Layout::kARGB64},
    {"After Effects, float", Host::AfterEffects, Layout::kARGB128},
    {"Premiere Pro, 8-bit BGRA", Host::Premiere, Layout::kBGRA8},
    {"Premiere Pro, float BGRA", Host::Premiere, Layout::kBGRA32f},
};

using Settings = std::function<void(simhost::Instance&)>;

// Corners and anchor on the texture's own box (the host hands points over in
// pixels); everything else at its default.
void OnTexture(simhost::Instance& inst, const World& tex) {
  inst.params().SetPoint(UVREMAP_TOP_LEFT_CORNER, 0, 0);
  inst.params().SetPoint(UVREMAP_BOTTOM_RIGHT_CORNER, tex.width() << 16, tex.height() << 16);
  inst.params().SetPoint(UVREMAP_ANCHOR, (tex.width() / 2) << 16, (tex.height() / 2) << 16);
}

// Loads the plug-in, renders `in` into `out` with the texture `tex` (null: a
// layer with no pixels) and returns the render's result. `smart` picks
// SMART_RENDER (After Effects only; Premiere Pro always sends RENDER).
PF_Err RenderFrame(Host::App app, World& in, World& out, World* tex, const Settings& settings,
                   bool smart = true, int threads = 4) {
  qvtest::LoadedPlugin l(QV_PRO_PLUGIN, app,
                         [threads](Host& host) { host.SetThreadCount(threads); });
  EXPECT_EQ(l.plugin.Register(), PF_Err_NONE);
  simhost::Instance& inst = l.instance;
  inst.SetLayer(UVREMAP_TEXTURE_IMAGE, tex);
  if (tex != nullptr) OnTexture(inst, *tex);
  if (settings) settings(inst);
  const PF_Err err =
      (smart && app == Host::AfterEffects) ? inst.SmartRender(in, out) : inst.Render(in, out);
  if (app == Host::AfterEffects && threads > 1 && in.height() > 8) {
    const auto records = l.host.iterate_records();
    EXPECT_EQ(records.size(), 1u);
    if (!records.empty()) {
      EXPECT_EQ(records[0].rows_called, in.height());
    }
  }
  return err;
}

Layout TextureLayout(const Case& c) {
  return c.app == Host::Premiere ? Layout::kARGB128 : c.layout;
}

// Settings that take every phase: tiles with overlap and mirror, seam blends,
// contrast, inversion, repeat with mirror, angle, zoom, offset, mix, keep
// alpha off, bilinear sampling.
void Busy(simhost::Instance& inst) {
  inst.SetValue(UVREMAP_CONTRAST_U, 40);
  inst.SetValue(UVREMAP_CONTRAST_V, -70);
  inst.SetValue(UVREMAP_INVERT_U, 1);
  inst.SetValue(UVREMAP_ANGLE, 37);
  inst.SetValue(UVREMAP_ZOOM_X, 80);
  inst.SetValue(UVREMAP_ZOOM_Y, 130);
  inst.SetValue(UVREMAP_OFFSET_X, 0.3);
  inst.SetValue(UVREMAP_OFFSET_Y, -0.2);
  inst.SetValue(UVREMAP_REPEAT_X, 1);
  inst.SetValue(UVREMAP_REPEAT_Y, 1);
  inst.SetValue(UVREMAP_MIRROR_X, 1);
  inst.SetValue(UVREMAP_MIRROR_Y, 1);
  inst.SetValue(UVREMAP_BLEND_X, 30);
  inst.SetValue(UVREMAP_BLEND_Y, 10);
  inst.SetValue(UVREMAP_TILE_X, 3);
  inst.SetValue(UVREMAP_TILE_Y, 2);
  inst.SetValue(UVREMAP_OVERLAP_X, 40);
  inst.SetValue(UVREMAP_OVERLAP_Y, 20);
  inst.SetValue(UVREMAP_TILE_MIRROR_X, 1);
  inst.SetValue(UVREMAP_TILE_MIRROR_Y, 1);
  inst.SetValue(UVREMAP_KEEP_ALPHA, 0);
  inst.SetValue(UVREMAP_MIX, 70);
}

// The busy placement and seam blends with one tile, alpha kept and full mix.
void Busy0(simhost::Instance& inst) {
  Busy(inst);
  inst.SetValue(UVREMAP_TILE_X, 1);
  inst.SetValue(UVREMAP_TILE_Y, 1);
  inst.SetValue(UVREMAP_OVERLAP_X, 0);
  inst.SetValue(UVREMAP_OVERLAP_Y, 0);
  inst.SetValue(UVREMAP_CONTRAST_U, 0);
  inst.SetValue(UVREMAP_CONTRAST_V, 0);
  inst.SetValue(UVREMAP_KEEP_ALPHA, 1);
  inst.SetValue(UVREMAP_MIX, 100);
}

// ---------------------------------------------------------------------------
// Pinned frames
// ---------------------------------------------------------------------------

TEST(RenderedFrames, ChecksumsArePinnedAndThreadsAndCommandsAgree) {
  struct Pin {
    std::uint64_t defaults, busy;
  };
  const Pin pins[] = {
      {0x7f368e269a96b175ull, 0x5edd3661e450b2c5ull},  // After Effects, 8 bits
      {0x66bb9d82a28280afull, 0xcbf907c7ce1cbab5ull},  // After Effects, 16 bits
      {0x0e96b47f514dc198ull, 0xeb7e19d4ade37778ull},  // After Effects, float
      {0x52cf0f1542d4cfcfull, 0xd606ba56b511ee93ull},  // Premiere Pro, 8-bit BGRA
      {0x35b005db8cc3823full, 0x4fdca4975ab57e05ull},  // Premiere Pro, float BGRA
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    World in(120, 68, c.layout, 12), tex(48, 40, TextureLayout(c), 4);
    synth::FillSphereUV(in);
    synth::FillChecker(tex, 6);
    for (int busy = 0; busy < 2; ++busy) {
      SCOPED_TRACE(busy ? "busy settings" : "default settings");
      const Settings s = busy ? Settings(Busy) : Settings();
      World out(120, 68, c.layout, 12);
      ASSERT_EQ(RenderFrame(c.app, in, out, &tex, s), PF_Err_NONE);
      const std::uint64_t sum = simhost::FrameChecksum(out);
      EXPECT_EQ(sum, busy ? pins[i].busy : pins[i].defaults) << std::hex << "0x" << sum;
      EXPECT_TRUE(out.GuardsIntact());

      // One thread, and After Effects' plain render, give the same bytes.
      World one(120, 68, c.layout, 12);
      ASSERT_EQ(RenderFrame(c.app, in, one, &tex, s, true, 1), PF_Err_NONE);
      EXPECT_TRUE(one.PixelsEqual(out));
      if (c.app == Host::AfterEffects) {
        World plain(120, 68, c.layout, 12);
        ASSERT_EQ(RenderFrame(c.app, in, plain, &tex, s, false, 8), PF_Err_NONE);
        EXPECT_TRUE(plain.PixelsEqual(out));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Pixels worked out from the effect's rules
// ---------------------------------------------------------------------------

// Raw bytes of pixel (x, y), alpha left out (alpha is the channel at byte 0
// of the ARGB layouts and at the end of the BGRA ones).
std::string Colour(World& w, A_long x, A_long y) {
  const int ps = w.pixel_size(), ch = ps / 4;
  const char* p = static_cast<const char*>(w.def()->data) + std::int64_t(y) * w.rowbytes() +
                  std::int64_t(x) * ps;
  const bool bgra = w.layout() == Layout::kBGRA8 || w.layout() == Layout::kBGRA32f;
  return bgra ? std::string(p, size_t(3 * ch)) : std::string(p + ch, size_t(3 * ch));
}
std::string Alpha(World& w, A_long x, A_long y) {
  const int ps = w.pixel_size(), ch = ps / 4;
  const char* p = static_cast<const char*>(w.def()->data) + std::int64_t(y) * w.rowbytes() +
                  std::int64_t(x) * ps;
  const bool bgra = w.layout() == Layout::kBGRA8 || w.layout() == Layout::kBGRA32f;
  return bgra ? std::string(p + 3 * ch, size_t(ch)) : std::string(p, size_t(ch));
}

TEST(RenderedFrames, DefaultFinalViewShowsTheTexelThatUAndFlippedVAddress) {
  // Each pixel of a 16 x 8 UV pass addresses the centre of one texel of a
  // 16 x 8 texture whose pixels name their coordinates. After Effects shows
  // that texel; Premiere Pro reads the input layer at the same place. Both
  // keep the pixel's own alpha.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    World in(16, 8, c.layout, 8), out(16, 8, c.layout, 8), tex(16, 8, TextureLayout(c));
    tex.FillCoords(3);
    auto target = [](A_long x, A_long y) {
      return std::pair<A_long, A_long>{(x * 5 + y * 3) % 16, (x + y * 7) % 8};
    };
    for (A_long y = 0; y < 8; ++y)
      for (A_long x = 0; x < 16; ++x) {
        const auto t = target(x, y);
        synth::Put(in, x, y, float(x + 1) / 17.0f, (float(t.first) + 0.5f) / 16,
                   1 - (float(t.second) + 0.5f) / 8, 0.25f);
      }
    ASSERT_EQ(RenderFrame(c.app, in, out, &tex,
                          [](simhost::Instance& i) { i.SetValue(UVREMAP_USE_SUBSAMPLING, 0); }),
              PF_Err_NONE);
    World& source = c.app == Host::Premiere ? in : tex;
    for (A_long y = 0; y < 8; ++y)
      for (A_long x = 0; x < 16; ++x) {
        const auto t = target(x, y);
        EXPECT_EQ(Colour(out, x, y), Colour(source, t.first, t.second)) << x << "," << y;
        EXPECT_EQ(Alpha(out, x, y), Alpha(in, x, y)) << x << "," << y;
      }
  }
}

TEST(RenderedFrames, EightBitUvViewShowsGreenAs254MinusG) {
  World in(256, 2, Layout::kARGB32), out(256, 2, Layout::kARGB32), tex(4, 4, Layout::kARGB32);
  for (A_long x = 0; x < 256; ++x)
    for (A_long y = 0; y < 2; ++y)
      in.P8(x, y) = PF_Pixel{A_u_char(255 - x), A_u_char(x), A_u_char(x), 9};
  ASSERT_EQ(RenderFrame(Host::AfterEffects, in, out, &tex,
                        [](simhost::Instance& i) {
                          i.SetValue(UVREMAP_OUTPUT, 1);  // "UV"
                          i.SetValue(UVREMAP_INVERT_V, 0);
                        }),
            PF_Err_NONE);
  for (int g = 0; g < 256; ++g) {
    const PF_Pixel p = out.P8(g, 1);
    const int want = g == 0 ? 255 : g == 255 ? 0 : 254 - g;
    EXPECT_EQ(p.green, want) << g;
    EXPECT_EQ(p.red, g);
    EXPECT_EQ(p.alpha, 255 - g);
    EXPECT_EQ(p.blue, 9);
  }
}

TEST(RenderedFrames, MixAtZeroWithAlphaKeptGivesTheInputBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    World in(40, 24, c.layout, 4), out(40, 24, c.layout, 4), tex(20, 20, TextureLayout(c));
    synth::FillSphereUV(in);
    synth::FillChecker(tex);
    ASSERT_EQ(RenderFrame(c.app, in, out, &tex,
                          [](simhost::Instance& i) {
                            Busy(i);
                            i.SetValue(UVREMAP_KEEP_ALPHA, 1);
                            i.SetValue(UVREMAP_MIX, 0);
                          }),
              PF_Err_NONE);
    EXPECT_TRUE(out.PixelsEqual(in));
  }
}

TEST(RenderedFrames, TextureViewShowsTheTextureOrUnderPremiereTheInput) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    World in(24, 12, c.layout), out(24, 12, c.layout), tex(24, 12, TextureLayout(c), 8);
    in.FillCoords(1);
    tex.FillCoords(2);
    ASSERT_EQ(RenderFrame(c.app, in, out, &tex,
                          [](simhost::Instance& i) {
                            Busy(i);                        // none of it plays a part in this view
                            i.SetValue(UVREMAP_OUTPUT, 2);  // "Texture"
                          }),
              PF_Err_NONE);
    EXPECT_TRUE(out.PixelsEqual(c.app == Host::Premiere ? in : tex));
  }
}

TEST(RenderedFrames, TextureLayerWithNoPixelsGivesTransparentBlackUnderTheKeptAlpha) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    World in(30, 20, c.layout), out(30, 20, c.layout), zero(30, 20, c.layout);
    synth::FillSphereUV(in);
    ASSERT_EQ(RenderFrame(c.app, in, out, nullptr,
                          [](simhost::Instance& i) {
                            i.SetValue(UVREMAP_BLEND_X, 50);
                            i.SetValue(UVREMAP_BLEND_Y, 50);
                          }),
              PF_Err_NONE);
    for (A_long y = 0; y < 20; ++y)
      for (A_long x = 0; x < 30; ++x) {
        ASSERT_EQ(Colour(out, x, y), Colour(zero, x, y)) << x << "," << y;
        ASSERT_EQ(Alpha(out, x, y), Alpha(in, x, y)) << x << "," << y;
      }
  }
}

TEST(RenderedFrames, FloatUvPassWithNaNOrOutOfRangeValuesKeepsThosePixels) {
  // U or V not a number, or outside every tile (one tile: below -1 or above
  // 2), samples nothing: with alpha kept and full mix the pixel comes back as
  // it arrived, NaN included, bit for bit.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float uv[][2] = {{nan, 0.5f},   {0.5f, nan},  {-1.5f, 0.5f}, {2.5f, 0.5f},
                         {0.5f, -1.5f}, {0.5f, 3.0f}, {nan, nan},    {-3e38f, 3e38f}};
  for (const Case& c : kCases) {
    if (c.layout != Layout::kARGB128 && c.layout != Layout::kBGRA32f) continue;
    SCOPED_TRACE(c.name);
    const A_long n = A_long(std::size(uv));
    World in(n, 3, c.layout), out(n, 3, c.layout), tex(16, 16, TextureLayout(c));
    synth::FillChecker(tex);
    for (A_long y = 0; y < 3; ++y)
      for (A_long x = 0; x < n; ++x)
        synth::Put(in, x, y, 0.5f + 0.1f * float(y), uv[x][0], uv[x][1], 0.25f);
    ASSERT_EQ(RenderFrame(c.app, in, out, &tex, Busy0), PF_Err_NONE);
    EXPECT_TRUE(out.PixelsEqual(in));
  }
}

// ---------------------------------------------------------------------------
// What a host should not hand over but may
// ---------------------------------------------------------------------------

TEST(RenderedFrames, TextureLayerWithSmallerPixelsThanTheFrameRendersAsOneWithNoPixels) {
  // 8-bit texels under a 16-bit or float frame, 16-bit under float: the
  // texture's rows are too short to be read at the frame's depth.
  const struct {
    Layout frame, texture;
  } cases[] = {{Layout::kARGB64, Layout::kARGB32},
               {Layout::kARGB128, Layout::kARGB32},
               {Layout::kARGB128, Layout::kARGB64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.texture) << " under " << int(c.frame));
    World in(30, 20, c.frame), tex(48, 40, c.texture);
    synth::FillSphereUV(in);
    synth::FillChecker(tex, 6);
    for (const Settings& s : {Settings(), Settings(Busy)}) {
      World out(30, 20, c.frame), none(30, 20, c.frame);
      ASSERT_EQ(RenderFrame(Host::AfterEffects, in, out, &tex, s), PF_Err_NONE);
      ASSERT_EQ(RenderFrame(Host::AfterEffects, in, none, nullptr, s), PF_Err_NONE);
      EXPECT_TRUE(out.PixelsEqual(none));
      World view(30, 20, c.frame), black(30, 20, c.frame);
      ASSERT_EQ(RenderFrame(Host::AfterEffects, in, view, &tex,
                            [](simhost::Instance& i) { i.SetValue(UVREMAP_OUTPUT, 2); }),
                PF_Err_NONE);
      EXPECT_TRUE(view.PixelsEqual(black));
    }
  }
}

TEST(RenderedFrames, TileSettingsFarOutsideTheRangesRenderPromptly) {
  // A 16 x 16 frame over a texture of one colour: tiles that are sampled
  // show that colour, tiles that are skipped leave the pixel as it came
  // (alpha kept, full mix). A walk over the tiles from index -1 took seconds
  // per pixel for a thousand million tiles and never ended for ten thousand
  // million: for this frame either runs far past the test's CTest time
  // limit, which stands for "promptly" (a wall-clock bound here would fail on
  // a busy machine or under a sanitizer).
  struct TileCase {
    const char* what;
    double tileX, tileY, overlap;  // overlap slider, percent
    bool sampled;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TileCase cases[] = {
      {"Tile X 1e9", 1e9, 1, 0, true},           {"Tile Y 1e9", 1, 1e9, 0, true},
      {"Tile X 1e10", 1e10, 1, 0, false},        {"Tile Y 1e10", 1, 1e10, 0, false},
      {"Tile X 3e9", 3e9, 1, 0, false},          {"Tile X infinite", inf, 1, 0, false},
      {"Tile X not a number", nan, 1, 0, false}, {"Tile X 0", 0, 1, 0, false},
      {"Overlap 1e6 %", 1, 1, 1e6, false},       {"Overlap 199 %", 1, 1, 199, false},
      {"Overlap 196.8 %", 1, 1, 196.8, false},   {"Overlap 150 %", 1, 1, 150, false},
      {"Overlap -1e6 %", 1, 1, -1e6, true},      {"Overlap -infinity", 1, 1, -inf, false},
  };
  for (Layout layout : {Layout::kARGB32, Layout::kARGB128}) {
    World in(16, 16, layout), tex(4, 4, layout);
    synth::Put(in, 0, 0, 0.5f, 0.3f, 0.6f, 0.2f);
    tex.Fill(PF_PixelFloat{1.0f, 1.0f, 0.0f, 0.0f});
    for (const TileCase& c : cases) {
      SCOPED_TRACE(c.what);
      World out(16, 16, layout);
      ASSERT_EQ(RenderFrame(Host::AfterEffects, in, out, &tex,
                            [&](simhost::Instance& i) {
                              i.SetValue(UVREMAP_TILE_X, c.tileX);
                              i.SetValue(UVREMAP_TILE_Y, c.tileY);
                              i.SetValue(UVREMAP_OVERLAP_X, c.overlap);
                              i.SetValue(UVREMAP_OVERLAP_Y, c.overlap);
                            }),
                PF_Err_NONE);
      EXPECT_EQ(Alpha(out, 0, 0), Alpha(in, 0, 0));
      EXPECT_EQ(Colour(out, 0, 0), c.sampled ? Colour(tex, 0, 0) : Colour(in, 0, 0));
    }
  }
}

}  // namespace
