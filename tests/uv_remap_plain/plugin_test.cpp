// The qv-Mapvex plug-in file driven by the simulated host, as After Effects
// and Premiere Pro drive it: registration, the obsolete flags, the sequence
// record's size, the parameter checkouts of a render, and whole frames at
// every depth compared with a step-by-step reference and pinned by checksum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/frame_checksum.h"
#include "host/sim_host.h"
#include "tests/support/loaded_plugin.h"
#include "tests/uv_remap_plain/reference.h"

#ifndef QV_MAPVEX_PLUGIN
#error "QV_MAPVEX_PLUGIN must name the built plug-in file"
#endif

namespace {

using simhost::Callback;
using simhost::Host;
using simhost::Layout;
using simhost::World;

// Index 0 is the effect's input layer; the ten added parameters take 1 to 10 in this order, which
// the checkout test below relies on.
constexpr int kTexture = 1, kSize = 2, kOffsetX = 3, kOffsetY = 4, kRepeat = 5, kTileX = 6,
              kTileY = 7, kOriginalAlpha = 8, kMix = 9, kSubsampling = 10;

// Start of row y's pixels.
unsigned char* Row(World& w, A_long y) {
  // y is widened to 64 bits before the multiply, and rows are stepped by rowbytes rather than
  // width times pixel size, because frames here carry padding after each row.
  return static_cast<unsigned char*>(w.def()->data) + std::int64_t(y) * w.rowbytes();
}

TEST(PlainPlugin, RegistersAsAnObsoleteEffectUnderBothHosts) {
  struct Case {
    Host::App app;
    A_long flags, flags2;
  };
  // The two hosts' expected words differ by one bit in out_flags and one in out_flags2; both are
  // pinned exactly, so any change to what either host is told fails here.
  for (const Case& c : {Case{Host::AfterEffects, 0x02200440, 0x18001480},
                        Case{Host::Premiere, 0x00200440, 0x18000480}}) {
    SCOPED_TRACE(c.app == Host::Premiere ? "Premiere Pro" : "After Effects");
    qvtest::LoadedPlugin l(QV_MAPVEX_PLUGIN, c.app);
    simhost::Plugin& plugin = l.plugin;
    const PF_OutData& g = l.global_setup;
    ASSERT_EQ(plugin.Register(), PF_Err_NONE);
    EXPECT_EQ(g.out_flags, c.flags);
    EXPECT_EQ(g.out_flags2, c.flags2);
    EXPECT_NE(g.out_flags & PF_OutFlag_I_AM_OBSOLETE, 0);
    EXPECT_EQ(g.my_version, 0x00308000u);
    // Eleven parameters counting the input layer, of which the plug-in adds ten.
    EXPECT_EQ(plugin.num_params(), 11);
    EXPECT_EQ(plugin.added_params().size(), 10u);

    qvtest::ExpectRegisteredOnceAs(plugin, "qv-Mapvex", "QVZD Mapvex");

    std::string about;
    ASSERT_EQ(plugin.About(&about), PF_Err_NONE);
    // The about text is compared only under After Effects; under Premiere Pro the call just has to
    // succeed.
    if (c.app == Host::AfterEffects) {
      EXPECT_EQ(about,
                "qv-Mapvex, v6.1\rUse the Mapvex from a 3D package to re-map a texture\r"
                "by Orvel Dastin and Kemo Varrik");
    }
  }
}

TEST(PlainPlugin, SequenceRecordIsFiftySixBytes) {
  qvtest::LoadedPlugin l(QV_MAPVEX_PLUGIN, Host::AfterEffects);
  PF_UtilCallbacks* utils = l.plugin.NewFrame()->in_data.utils;
  ASSERT_NE(utils, nullptr);

  // A fresh instance: 56 zero bytes, flattened size 56.
  simhost::Instance fresh = l.plugin.NewInstance();
  // Set-up on an instance with no sequence data must allocate the record itself and report the
  // same 56 as its flattened size.
  ASSERT_EQ(fresh.SequenceSetup(), PF_Err_NONE);
  PF_Handle h = fresh.sequence_data();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(utils->host_get_handle_size(h), 56u);
  EXPECT_EQ(fresh.LastOutData().flat_sdata_size, 56);
  const unsigned char* bytes = static_cast<const unsigned char*>(*h);
  for (int i = 0; i < 56; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

  // A handle saved at the Pro edition's size is brought to 56, by set-up and
  // by re-set-up.
  for (int resetup = 0; resetup < 2; ++resetup) {
    simhost::Instance inst = l.plugin.NewInstance();
    inst.set_sequence_data(utils->host_new_handle(176));
    // Each pass uses a new instance, so set-up and re-set-up each get the oversized 176-byte
    // handle and must resize it, not just keep it.
    ASSERT_EQ(resetup ? inst.SequenceResetup() : inst.SequenceSetup(), PF_Err_NONE);
    EXPECT_EQ(utils->host_get_handle_size(inst.sequence_data()), 56u);
    ASSERT_EQ(inst.SequenceSetdown(), PF_Err_NONE);
  }
  ASSERT_EQ(fresh.SequenceSetdown(), PF_Err_NONE);
}

TEST(PlainPlugin, EveryRenderChecksOutAndInItsTenParameters) {
  qvtest::LoadedPlugin l(QV_MAPVEX_PLUGIN, Host::AfterEffects);
  simhost::Instance& inst = l.instance;
  World in(8, 4, Layout::kARGB32), out(8, 4, Layout::kARGB32), tex(8, 4, Layout::kARGB32);
  inst.SetLayer(kTexture, &tex);

  // Both render selectors must take the same parameters; checkins is a baseline so only this
  // render's check-ins count.
  for (int smart = 0; smart < 2; ++smart) {
    SCOPED_TRACE(smart ? "SMART_RENDER" : "RENDER");
    l.host.ClearRecords();
    const int checkins = l.host.CallCount(Callback::kCheckinParam);
    ASSERT_EQ(smart ? inst.SmartRender(in, out) : inst.Render(in, out), PF_Err_NONE);
    const auto calls = l.host.checkout_param_calls();
    ASSERT_EQ(calls.size(), 10u);
    // Checked out in index order, one call per parameter, none repeated.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(calls[std::size_t(i)].index, i + 1);
    EXPECT_EQ(l.host.CallCount(Callback::kCheckinParam) - checkins, 10);
    // Nothing may stay checked out once the render returns, whichever path it took.
    EXPECT_EQ(l.host.ParamsCheckedOut(), 0);
  }
}

// ---------------------------------------------------------------------------
// Whole frames
// ---------------------------------------------------------------------------

constexpr A_long kW = 37, kH = 23;        // frame
// Texture differs in size from both the frame and the grid, so position scaling can't hide behind
// equal sizes.
constexpr A_long kTexW = 19, kTexH = 13;  // texture layer
// Padding makes rowbytes larger than width times pixel size, so a kernel that derived row starts
// from the width would read the wrong pixels.
constexpr A_long kPadding = 12;           // bytes after every row

// Settings that exercise every step: offsets, a grid other than the texture,
// tiles with repeat, original alpha, a partial mix, bilinear fetch.
struct Frame {
  double offsetX = 0.1, offsetY = -0.05;
  // 16.16 fixed point: (19 + 3) * 65536 + 0x8000 is 22.5 and (13 - 2) * 65536 is 11; Reference
  // shifts out the fraction, giving a 22 x 11 grid.
  PF_Fixed sizeX = (kTexW + 3) * 65536 + 0x8000, sizeY = (kTexH - 2) * 65536;
  int repeat = 1, tileX = 2, tileY = 1, originalAlpha = 1, subsampling = 1;
  double mix = 75.0;

  plain_reference::Settings Reference() const {
    plain_reference::Settings s;
    // The reference is given the offsets rounded to single precision, so its positions match the
    // values the rendered frame is built from.
    s.offsetX = double(float(offsetX));
    s.offsetY = double(float(offsetY));
    s.sizeX = sizeX >> 16;
    s.sizeY = sizeY >> 16;
    s.repeat = repeat != 0;
    s.tileX = tileX;
    s.tileY = tileY;
    s.originalAlpha = originalAlpha != 0;
    s.subsampling = subsampling != 0;
    // The mix parameter is a percentage: 75 becomes 0.75, computed in float like the other
    // single-precision steps.
    s.mix = float(mix) * 0.01f;
    return s;
  }
  void Apply(simhost::Instance& inst) const {
    inst.SetValue(kOffsetX, offsetX);
    inst.SetValue(kOffsetY, offsetY);
    inst.params().SetPoint(kSize, sizeX, sizeY);
    inst.SetValue(kRepeat, repeat);
    inst.SetValue(kTileX, tileX);
    inst.SetValue(kTileY, tileY);
    inst.SetValue(kOriginalAlpha, originalAlpha);
    inst.SetValue(kSubsampling, subsampling);
    inst.SetValue(kMix, mix);
  }
};

// A UV pass: red runs 0..1 across (a little beyond on the last columns),
// green 1..0 down, alpha and blue vary so that every channel shows.
void FillPass(World& w) {
  for (A_long y = 0; y < w.height(); ++y)
    for (A_long x = 0; x < w.width(); ++x) {
      // Dividing by width - 4 pushes red past 1 on the last three columns: with width 37, x = 36
      // gives 36 / 33, about 1.09.
      const double r = double(x) / double(w.width() - 4);
      const double g = 1.0 - double(y) / double(w.height() - 1);
      // Alpha takes eleven steps from 0.25 to 1 in a pattern that changes in both directions.
      const double a = 0.25 + 0.75 * double((x * 7 + y * 3) % 11) / 10.0;
      const double b = double((x + y) % 5) / 4.0;
      switch (w.layout()) {
        case Layout::kARGB32:
          // Red is capped at 1 for 8 bits since 1.09 * 255 overflows a byte; 16 bits keeps it
          // (about 35747 fits an unsigned short) and float keeps it unchanged.
          w.P8(x, y) = PF_Pixel{A_u_char(std::lround(a * 255)),
                                A_u_char(std::lround(std::fmin(r, 1.0) * 255)),
                                A_u_char(std::lround(g * 255)), A_u_char(std::lround(b * 255))};
          break;
        case Layout::kARGB64:
          w.P16(x, y) =
              PF_Pixel16{A_u_short(std::lround(a * 32768)), A_u_short(std::lround(r * 32768)),
                         A_u_short(std::lround(g * 32768)), A_u_short(std::lround(b * 32768))};
          break;
        case Layout::kARGB128:
          w.PF(x, y) = PF_PixelFloat{float(a), float(r), float(g), float(b)};
          break;
        case Layout::kBGRA8:
          w.B8(x, y) = simhost::BGRA8{
              A_u_char(std::lround(b * 255)), A_u_char(std::lround(g * 255)),
              A_u_char(std::lround(std::fmin(r, 1.0) * 255)), A_u_char(std::lround(a * 255))};
          break;
        default:
          w.BF(x, y) = simhost::BGRA32f{float(b), float(g), float(r), float(a)};
          break;
      }
    }
}

// Raw channels (A, R, G, B) of an ARGB world, or float working channels of a
// BGRA world (as the Premiere loops convert them).
plain_reference::Image Raw(World& w) {
  plain_reference::Image img;
  img.width = w.width();
  img.height = w.height();
  World* p = &w;
  // The lambda holds a pointer to w, so the returned image must not outlive the world it reads.
  img.at = [p](int x, int y, double v[4]) {
    switch (p->layout()) {
      case Layout::kARGB32: {
        const PF_Pixel q = p->P8(x, y);
        v[0] = q.alpha, v[1] = q.red, v[2] = q.green, v[3] = q.blue;
        break;
      }
      case Layout::kARGB64: {
        const PF_Pixel16 q = p->P16(x, y);
        v[0] = q.alpha, v[1] = q.red, v[2] = q.green, v[3] = q.blue;
        break;
      }
      case Layout::kARGB128: {
        const PF_PixelFloat q = p->PF(x, y);
        v[0] = q.alpha, v[1] = q.red, v[2] = q.green, v[3] = q.blue;
        break;
      }
      case Layout::kBGRA8: {
        const simhost::BGRA8 q = p->B8(x, y);
        // Bytes become fractions by the reference's own kEight factor, so the reference works on
        // the same float values the Premiere loops work on.
        const float k = plain_reference::kEight;
        v[0] = float(q.alpha) * k, v[1] = float(q.red) * k, v[2] = float(q.green) * k,
        v[3] = float(q.blue) * k;
        break;
      }
      default: {
        const simhost::BGRA32f q = p->BF(x, y);
        v[0] = q.alpha, v[1] = q.red, v[2] = q.green, v[3] = q.blue;
        break;
      }
    }
  };
  return img;
}

// The frame the reference expects, in `want` (same layout as the input).
void Expect(const Frame& f, Host::App app, World& in, World& tex, World& want) {
  const plain_reference::Settings s = f.Reference();
  const plain_reference::Image input = Raw(in);
  const plain_reference::Image texture = Raw(tex);
  for (A_long y = 0; y < in.height(); ++y)
    for (A_long x = 0; x < in.width(); ++x) {
      double v[4];
      input.at(x, y, v);
      // Under Premiere Pro the expectation is built from the input image alone; tex is never read
      // on this path.
      if (app == Host::Premiere) {
        float p[4] = {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
        plain_reference::PremierePixel(s, input, p);
        if (in.layout() == Layout::kBGRA8) {
          // The float is scaled by 255 in single precision, truncated and its low byte kept: 1.0
          // gives 255 and 0.999 gives 254, not a rounded 255.
          auto to8 = [](float c) { return A_u_char(std::int64_t(c * 255.0f) & 0xFF); };
          // p holds A, R, G, B, so the BGRA pixel takes them in reverse.
          want.B8(x, y) = simhost::BGRA8{to8(p[3]), to8(p[2]), to8(p[1]), to8(p[0])};
        } else {
          want.BF(x, y) = simhost::BGRA32f{p[3], p[2], p[1], p[0]};
        }
        continue;
      }
      // Depth 0 tells the reference the frame is float.
      const int bits = in.layout() == Layout::kARGB32 ? 8 : in.layout() == Layout::kARGB64 ? 16 : 0;
      plain_reference::AfterEffectsPixel(s, texture, plain_reference::Depth{bits}, v);
      switch (in.layout()) {
        case Layout::kARGB32:
          want.P8(x, y) = PF_Pixel{A_u_char(v[0]), A_u_char(v[1]), A_u_char(v[2]), A_u_char(v[3])};
          break;
        case Layout::kARGB64:
          want.P16(x, y) =
              PF_Pixel16{A_u_short(v[0]), A_u_short(v[1]), A_u_short(v[2]), A_u_short(v[3])};
          break;
        default:
          want.PF(x, y) = PF_PixelFloat{float(v[0]), float(v[1]), float(v[2]), float(v[3])};
          break;
      }
    }
}

TEST(PlainPlugin, RenderedFramesMatchTheReferenceAtEveryDepth) {
  struct Case {
    const char* what;
    Host::App app;
    Layout layout;
    std::uint64_t checksum;
  };
  const Case cases[] = {
      {"After Effects, 8 bits", Host::AfterEffects, Layout::kARGB32, 0x8b609cbaf005f392ull},
      {"After Effects, 16 bits", Host::AfterEffects, Layout::kARGB64, 0xacb08c8c663a9d03ull},
      {"After Effects, float", Host::AfterEffects, Layout::kARGB128, 0x59c2cf690ca5d543ull},
      {"Premiere Pro, 8-bit BGRA", Host::Premiere, Layout::kBGRA8, 0x5bab561f1979530eull},
      {"Premiere Pro, float BGRA", Host::Premiere, Layout::kBGRA32f, 0xa3e7423ca4bca58full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::LoadedPlugin l(QV_MAPVEX_PLUGIN, c.app);
    // Four threads; the After Effects check below expects all four used over one iteration.
    l.host.SetThreadCount(4);
    simhost::Instance& inst = l.instance;

    World in(kW, kH, c.layout, kPadding), out(kW, kH, c.layout, kPadding),
        want(kW, kH, c.layout, kPadding);
    // After Effects frames get a texture of their own depth; under Premiere Pro the texture is
    // float and Expect ignores it.
    const Layout tex_layout = c.app == Host::Premiere ? Layout::kARGB128 : c.layout;
    World tex(kTexW, kTexH, tex_layout);
    FillPass(in);
    tex.FillCoords(3);
    const Frame f;
    f.Apply(inst);
    inst.SetLayer(kTexture, &tex);

    // After Effects is driven through smart render and Premiere Pro through plain render, one path
    // per host.
    const PF_Err err = c.app == Host::Premiere ? inst.Render(in, out) : inst.SmartRender(in, out);
    ASSERT_EQ(err, PF_Err_NONE);
    Expect(f, c.app, in, tex, want);
    int differing = 0;
    // memcmp compares the pixels byte for byte, so float results must match the reference bit for
    // bit; reporting stops at five differences to keep failures readable.
    for (A_long y = 0; y < kH && differing < 5; ++y)
      for (A_long x = 0; x < kW && differing < 5; ++x) {
        const std::size_t px = std::size_t(out.pixel_size());
        if (std::memcmp(Row(out, y) + px * std::size_t(x), Row(want, y) + px * std::size_t(x),
                        px) != 0) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs from the reference";
          ++differing;
        }
      }
    EXPECT_TRUE(out.GuardsIntact());
    // A frame worth pinning: mostly changed by the texture, mostly not empty.
    int unchanged = 0, empty = 0;
    const std::size_t px = std::size_t(out.pixel_size());
    const std::vector<unsigned char> zero(px, 0);
    for (A_long y = 0; y < kH; ++y)
      for (A_long x = 0; x < kW; ++x) {
        const unsigned char* o = Row(out, y) + px * std::size_t(x);
        unchanged += std::memcmp(o, Row(in, y) + px * std::size_t(x), px) == 0;
        empty += std::memcmp(o, zero.data(), px) == 0;
      }
    // Guards against pinning a trivial frame: 37 x 23 is 851 pixels, so fewer than 85 may equal
    // the input and fewer than 212 may be all zero.
    EXPECT_LT(unchanged, kW * kH / 10);
    EXPECT_LT(empty, kW * kH / 4);
    if (c.app == Host::AfterEffects) {
      // The whole frame goes through one iteration call covering every row.
      const auto it = l.host.iterate_records();
      ASSERT_EQ(it.size(), 1u);
      EXPECT_EQ(it[0].rows_called, kH);
      EXPECT_EQ(it[0].threads_used, 4);
    }
    const std::uint64_t sum = simhost::FrameChecksum(out);
    // The sum is printed in hex so a deliberate change to the output can be pinned again.
    EXPECT_EQ(sum, c.checksum) << std::hex << "0x" << sum;
  }
}

// A texture layer whose pixels are smaller than the frame's (8-bit under a
// 16-bit or float frame, 16-bit under float) renders as a layer with no
// pixels: its rows are too short to be read at the frame's depth.
TEST(PlainPlugin, TextureLayerWithSmallerPixelsThanTheFrameRendersAsOneWithNoPixels) {
  const struct {
    Layout frame, texture;
  } cases[] = {{Layout::kARGB64, Layout::kARGB32},
               {Layout::kARGB128, Layout::kARGB32},
               {Layout::kARGB128, Layout::kARGB64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.texture) << " under " << int(c.frame));
    qvtest::LoadedPlugin l(QV_MAPVEX_PLUGIN, Host::AfterEffects);
    simhost::Instance& inst = l.instance;
    World in(kW, kH, c.frame), out(kW, kH, c.frame), none(kW, kH, c.frame);
    // Four times as wide, so each row of the smaller-pixel texture holds at least as many bytes as
    // a 19-pixel row at the frame's depth; it must still be treated as having no pixels.
    World tex(kTexW * 4, kTexH, c.texture);
    FillPass(in);
    tex.FillCoords(3);
    Frame().Apply(inst);
    inst.SetLayer(kTexture, &tex);
    ASSERT_EQ(inst.SmartRender(in, out), PF_Err_NONE);
    // Rendering again with no texture layer gives the frame that a layer without pixels must
    // reproduce exactly.
    inst.SetLayer(kTexture, nullptr);
    ASSERT_EQ(inst.SmartRender(in, none), PF_Err_NONE);
    EXPECT_TRUE(out.PixelsEqual(none));
    // Shows the no-pixel result isn't just the input passed through, so the equality above means
    // something.
    EXPECT_FALSE(out.PixelsEqual(in));
  }
}

}  // namespace
