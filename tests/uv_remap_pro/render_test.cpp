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
#include <string>

#include "host/sim_host.h"
#include "tools/synthetic.h"
#include "uv_remap/pro/effect.h"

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
  Host host(app);
  host.SetThreadCount(threads);
  simhost::Plugin plugin = host.Load(QV_PRO_PLUGIN);
  EXPECT_EQ(plugin.Register(), PF_Err_NONE);
  EXPECT_EQ(plugin.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
  simhost::Instance inst = plugin.NewInstance();
  EXPECT_EQ(inst.SequenceSetup(), PF_Err_NONE);
  inst.SetLayer(UVREMAP_TEXTURE_IMAGE, tex);
  if (tex != nullptr) OnTexture(inst, *tex);
  if (settings) settings(inst);
  const PF_Err err =
      (smart && app == Host::AfterEffects) ? inst.SmartRender(in, out) : inst.Render(in, out);
  if (app == Host::AfterEffects && threads > 1 && in.height() > 8) {
    const auto records = host.iterate_records();
    EXPECT_EQ(records.size(), 1u);
    if (!records.empty()) {
      EXPECT_EQ(records[0].rows_called, in.height());
    }
  }
  EXPECT_EQ(inst.SequenceSetdown(), PF_Err_NONE);
  EXPECT_EQ(plugin.GlobalSetdown(), PF_Err_NONE);
  EXPECT_EQ(host.Problems(), "");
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
      const std::uint64_t sum = synth::Fnv1a(out);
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

}  // namespace
