// Layers handed at another depth than the frame. The render asks the host
// the format of every layer it reads; a layer in another format than the
// output is read as having no pixels: the input's rows are not walked, and
// a texture layer reaches the kernels as a record of its size with no data.
// When the host can't say, a layer is read only with pixels its flags prove
// (8 bits unless marked deep, 16 bits if marked), never as float, and the
// readers' own check of the rows still holds.
#include <gtest/gtest.h>

#include <string>

#include "host/sim_host.h"
#include "shell/do_render.h"
#include "shell/pixels.h"
#include "tests/shell/probe/probe_effect.h"
#include "tests/shell/probe/texture_probe.h"
#include "tests/support/loaded_plugin.h"

namespace {

using simhost::Callback;
using simhost::Host;
using simhost::Layout;
using simhost::Placement;
using simhost::ReportedFormats;
using simhost::World;

static_assert(shell::HasTextureLayer<texture_probe::EffectData>::value,
              "a PF_LayerDef* texture is a texture layer");
static_assert(!shell::HasTextureLayer<probe::EffectData>::value, "no texture member");
struct ConstTexture {
  const PF_LayerDef* texture;
};
static_assert(!shell::HasTextureLayer<ConstTexture>::value,
              "a texture the render can't point elsewhere is left alone");

// A code no host format has.
constexpr A_u_long kUnknownFormat = 0x2E2E2E2Eu;

using LayerDepthTest = qvtest::LoadedPluginTest;

// ---------------------------------------------------------------------------
// The input layer
// ---------------------------------------------------------------------------

enum class Query {
  kAnswers,         // the host answers the input's format
  kFails,           // the input's query fails, writing nothing
  kFailsAnswering,  // it fails, but writes the format all the same
};

struct InputCase {
  const char* what;
  Host::App app;
  Layout in, out;
  A_long padding;     // bytes after every input row
  A_u_long reported;  // 0: the host reports the input's own format
  Query query;
  bool read;
};

const InputCase kInputCases[] = {
    // Pixels smaller than the frame's: rows too short to be read at its depth.
    {"8 bits into float", Host::AfterEffects, Layout::kARGB32, Layout::kARGB128, 0, 0,
     Query::kAnswers, false},
    {"8 bits into 16 bits", Host::AfterEffects, Layout::kARGB32, Layout::kARGB64, 0, 0,
     Query::kAnswers, false},
    {"16 bits into float", Host::AfterEffects, Layout::kARGB64, Layout::kARGB128, 0, 0,
     Query::kAnswers, false},
    // Padded until every row holds the width at the frame's depth, except the
    // last one, which ends at a guard page: only the format tells.
    {"padded 8 bits into float", Host::AfterEffects, Layout::kARGB32, Layout::kARGB128, 480, 0,
     Query::kAnswers, false},
    {"padded 16 bits into float", Host::AfterEffects, Layout::kARGB64, Layout::kARGB128, 320, 0,
     Query::kAnswers, false},
    // Pixels larger than the frame's, or of its size in another format.
    {"float into 8 bits", Host::AfterEffects, Layout::kARGB128, Layout::kARGB32, 0, 0,
     Query::kAnswers, false},
    {"16 bits into 8 bits", Host::AfterEffects, Layout::kARGB64, Layout::kARGB32, 0, 0,
     Query::kAnswers, false},
    {"GPU pixels into 16 bits", Host::AfterEffects, Layout::kOther, Layout::kARGB64, 0, 0,
     Query::kAnswers, false},
    {"invalid format into 8 bits", Host::AfterEffects, Layout::kBGRA8, Layout::kARGB32, 0, 0,
     Query::kAnswers, false},
    {"8 bits into 8 bits", Host::AfterEffects, Layout::kARGB32, Layout::kARGB32, 0, 0,
     Query::kAnswers, true},
    // The host's word, not the geometry, decides; rows too short for the
    // frame's pixels are still not read whatever the host says.
    {"8 bits the host calls 16 bits", Host::AfterEffects, Layout::kARGB32, Layout::kARGB32, 0,
     PF_PixelFormat_ARGB64, Query::kAnswers, false},
    {"float the host calls 8 bits", Host::AfterEffects, Layout::kARGB128, Layout::kARGB32, 0,
     PF_PixelFormat_ARGB32, Query::kAnswers, true},
    {"8 bits the host calls float", Host::AfterEffects, Layout::kARGB32, Layout::kARGB128, 0,
     PF_PixelFormat_ARGB128, Query::kAnswers, false},
    // No answer: an 8-bit frame reads a layer not marked deep and a 16-bit
    // frame one marked deep, if their rows are long enough; padding that
    // makes the rows look deeper than they are is never trusted, and a float
    // frame reads no layer without an answer.
    {"unknown code, float into 8 bits", Host::AfterEffects, Layout::kARGB128, Layout::kARGB32, 0,
     kUnknownFormat, Query::kAnswers, true},
    {"unknown code, 8 bits into float", Host::AfterEffects, Layout::kARGB32, Layout::kARGB128, 0,
     kUnknownFormat, Query::kAnswers, false},
    {"unknown code, padded 8 bits into float", Host::AfterEffects, Layout::kARGB32,
     Layout::kARGB128, 480, kUnknownFormat, Query::kAnswers, false},
    {"query fails, 8 bits into 8 bits", Host::AfterEffects, Layout::kARGB32, Layout::kARGB32, 0, 0,
     Query::kFails, true},
    {"query fails, float into 8 bits", Host::AfterEffects, Layout::kARGB128, Layout::kARGB32, 0, 0,
     Query::kFails, true},
    {"query fails, 16 bits into 8 bits", Host::AfterEffects, Layout::kARGB64, Layout::kARGB32, 0, 0,
     Query::kFails, false},
    {"query fails, 16 bits into 16 bits", Host::AfterEffects, Layout::kARGB64, Layout::kARGB64, 0,
     0, Query::kFails, true},
    {"query fails, float into 16 bits", Host::AfterEffects, Layout::kARGB128, Layout::kARGB64, 0, 0,
     Query::kFails, false},
    {"query fails, padded 8 bits into 16 bits", Host::AfterEffects, Layout::kARGB32,
     Layout::kARGB64, 160, 0, Query::kFails, false},
    {"query fails, 8 bits into float", Host::AfterEffects, Layout::kARGB32, Layout::kARGB128, 0, 0,
     Query::kFails, false},
    {"query fails, padded 8 bits into float", Host::AfterEffects, Layout::kARGB32, Layout::kARGB128,
     480, 0, Query::kFails, false},
    {"query fails, float into float", Host::AfterEffects, Layout::kARGB128, Layout::kARGB128, 0, 0,
     Query::kFails, false},
    {"failed query's answer not taken", Host::AfterEffects, Layout::kARGB128, Layout::kARGB32, 0, 0,
     Query::kFailsAnswering, true},

    {"Premiere, 8 bits into float", Host::Premiere, Layout::kBGRA8, Layout::kBGRA32f, 0, 0,
     Query::kAnswers, false},
    {"Premiere, padded 8 bits into float", Host::Premiere, Layout::kBGRA8, Layout::kBGRA32f, 480, 0,
     Query::kAnswers, false},
    {"Premiere, float into 8 bits", Host::Premiere, Layout::kBGRA32f, Layout::kBGRA8, 0, 0,
     Query::kAnswers, false},
    {"Premiere, ARGB float into 8 bits", Host::Premiere, Layout::kARGB128, Layout::kBGRA8, 0, 0,
     Query::kAnswers, false},
    {"Premiere, 8 bits into 8 bits", Host::Premiere, Layout::kBGRA8, Layout::kBGRA8, 0, 0,
     Query::kAnswers, true},
    {"Premiere, linear float into float", Host::Premiere, Layout::kBGRA32fLinear, Layout::kBGRA32f,
     0, 0, Query::kAnswers, true},
    {"Premiere, float into linear float", Host::Premiere, Layout::kBGRA32f, Layout::kBGRA32fLinear,
     0, 0, Query::kAnswers, true},
    {"Premiere, unknown code, float into 8 bits", Host::Premiere, Layout::kBGRA32f, Layout::kBGRA8,
     0, kUnknownFormat, Query::kAnswers, true},
    {"Premiere, query fails, float into 8 bits", Host::Premiere, Layout::kBGRA32f, Layout::kBGRA8,
     0, 0, Query::kFails, true},
    {"Premiere, query fails, 8 bits into float", Host::Premiere, Layout::kBGRA8, Layout::kBGRA32f,
     0, 0, Query::kFails, false},
    {"Premiere, query fails, padded 8 bits into float", Host::Premiere, Layout::kBGRA8,
     Layout::kBGRA32f, 480, 0, Query::kFails, false},
    {"Premiere, query fails, float into float", Host::Premiere, Layout::kBGRA32f, Layout::kBGRA32f,
     0, 0, Query::kFails, false},
};

// A render whose input is not read leaves the output as the host handed it;
// one whose input is read changes it. Either way the render succeeds.
void ExpectInputCases(Host& host, simhost::Instance& inst, Host::App app) {
  for (const InputCase& c : kInputCases) {
    if (c.app != app) continue;
    SCOPED_TRACE(c.what);
    World in(40, 6, c.in, c.padding, false, Placement::kFlushEnd);
    World out(40, 6, c.out);
    in.FillCoords(2);
    out.FillBytes(0x5C);
    out.SetExtentHint(PF_LRect{0, 0, 40, 6});
    if (c.reported != 0) {
      ReportedFormats f = in.reported_formats();
      if (app == Host::Premiere)
        f.pr = PrPixelFormat(c.reported);
      else
        f.ae = PF_PixelFormat(c.reported);
      in.SetReportedFormats(f);
    }
    const Callback query =
        app == Host::Premiere ? Callback::kPrGetPixelFormat : Callback::kWorldGetPixelFormat;
    for (int smart = 0; smart < (app == Host::Premiere ? 1 : 2); ++smart) {
      World o(out);
      const World before(o);
      // The output's format is asked first, the input's second.
      host.SetWorldFormatFaultWrites(c.query == Query::kFailsAnswering);
      if (c.query != Query::kAnswers) host.FailCallback(query, 650, 2);
      EXPECT_EQ(smart ? inst.SmartRender(in, o) : inst.Render(in, o), PF_Err_NONE);
      host.ClearFaults();
      EXPECT_EQ(!o.PixelsEqual(before), c.read) << (smart ? "smart" : "plain");
      EXPECT_TRUE(o.GuardsIntact());
      EXPECT_TRUE(in.GuardsIntact());
    }
  }
}

TEST_F(LayerDepthTest, InputOfAnotherFormatThanTheOutputIsNotReadUnderAfterEffects) {
  Start(Host::AfterEffects, QV_PROBE_PLUGIN);
  ExpectInputCases(*host_, inst_, Host::AfterEffects);
  ExpectNothingHeld();
}

TEST_F(LayerDepthTest, InputOfAnotherFormatThanTheOutputIsNotReadUnderPremiere) {
  Start(Host::Premiere, QV_PROBE_PLUGIN);
  ExpectInputCases(*host_, inst_, Host::Premiere);
  ExpectNothingHeld();
}

// ---------------------------------------------------------------------------
// The texture layer
// ---------------------------------------------------------------------------

// What the texture probe wrote at (x, y): see texture_probe.h.
texture_probe::Seen Decode(World& w, A_long x, A_long y) {
  const auto f = [](float c) { return int(shell::FloatTo8(c)); };
  switch (w.layout()) {
    case Layout::kARGB32: {
      const PF_Pixel p = w.P8(x, y);
      return {p.alpha, p.red, p.green, p.blue};
    }
    case Layout::kARGB64: {
      const PF_Pixel16 p = w.P16(x, y);
      return {p.alpha, p.red, p.green, p.blue};
    }
    case Layout::kARGB128: {
      const PF_PixelFloat p = w.PF(x, y);
      return {f(p.alpha), f(p.red), f(p.green), f(p.blue)};
    }
    case Layout::kBGRA8: {
      const simhost::BGRA8 p = w.B8(x, y);
      return {p.alpha, p.red, p.green, p.blue};
    }
    default: {
      const simhost::BGRA32f p = w.BF(x, y);
      return {f(p.alpha), f(p.red), f(p.green), f(p.blue)};
    }
  }
}

// Every pixel of `out` saw the same texture record: which one, and whether
// it had data. A record of another depth keeps the layer's size (9 x 5).
void ExpectTextureSeen(World& out, int which, int data, A_long w = 9, A_long h = 5) {
  for (A_long y = 0; y < out.height(); ++y)
    for (A_long x = 0; x < out.width(); ++x) {
      const texture_probe::Seen s = Decode(out, x, y);
      ASSERT_EQ(s.which, which) << x << ", " << y;
      ASSERT_EQ(s.data, data) << x << ", " << y;
      ASSERT_EQ(s.width, w) << x << ", " << y;
      ASSERT_EQ(s.height, h) << x << ", " << y;
    }
}

const Layout kArgb[] = {Layout::kARGB32, Layout::kARGB64, Layout::kARGB128};

Layout NextArgb(Layout l) {
  return l == Layout::kARGB32   ? Layout::kARGB64
         : l == Layout::kARGB64 ? Layout::kARGB128
                                : Layout::kARGB32;
}

TEST_F(LayerDepthTest, TextureOfAnotherFormatReachesTheKernelsWithoutPixels) {
  Start(Host::AfterEffects, QV_TEXTURE_PROBE_PLUGIN);
  // Whether the kernels see the parameter's own record (else one of its
  // size without data).
  enum Own { kNo, kYes, kUnlessFloat };
  struct Case {
    const char* what;
    int texture;        // 0 the frame's layout, 1 the next ARGB layout, 2 BGRA, 3 GPU
    A_u_long reported;  // 0: the host reports the texture's own format
    bool fails;         // the texture's query fails
    Own own;
  } cases[] = {
      {"the frame's depth", 0, 0, false, kYes},
      {"another depth", 1, 0, false, kNo},
      {"invalid format", 2, 0, false, kNo},
      {"GPU pixels", 3, 0, false, kNo},
      {"the frame's layout, called another depth", 0, 1, false, kNo},
      {"another layout, called the frame's depth", 1, 2, false, kYes},
      // Without an answer only the flags' word counts: 8 bits unless marked
      // deep, 16 bits if marked, never float.
      {"unknown code", 1, kUnknownFormat, false, kNo},
      {"unknown code, the frame's layout", 0, kUnknownFormat, false, kUnlessFloat},
      {"query fails", 1, 0, true, kNo},
      {"query fails, the frame's layout", 0, 0, true, kUnlessFloat},
  };
  static const PF_PixelFormat kFormatOf[] = {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64,
                                             PF_PixelFormat_ARGB128};
  for (Layout frame : kArgb) {
    for (const Case& c : cases) {
      for (int smart = 0; smart < 2; ++smart) {
        SCOPED_TRACE(testing::Message() << c.what << ", frame layout " << int(frame)
                                        << (smart ? " (smart)" : " (plain)"));
        const Layout layouts[] = {frame, NextArgb(frame), Layout::kBGRA8, Layout::kOther};
        World texture(9, 5, layouts[c.texture], 12, false, Placement::kFlushEnd);
        if (c.reported != 0) {
          ReportedFormats f = texture.reported_formats();
          f.ae = c.reported == 1   ? kFormatOf[int(NextArgb(frame))]
                 : c.reported == 2 ? kFormatOf[int(frame)]
                                   : PF_PixelFormat(c.reported);
          texture.SetReportedFormats(f);
        }
        World in(6, 4, frame), out(6, 4, frame);
        inst_.SetLayer(texture_probe::TEXTURE_LAYER, &texture);
        const int queries = host_->CallCount(Callback::kWorldGetPixelFormat);
        // Asked third: after the output and the input.
        if (c.fails) host_->FailCallback(Callback::kWorldGetPixelFormat, 650, 3);
        EXPECT_EQ(smart ? inst_.SmartRender(in, out) : inst_.Render(in, out), PF_Err_NONE);
        host_->ClearFaults();
        EXPECT_EQ(host_->CallCount(Callback::kWorldGetPixelFormat) - queries, 3);
        const bool own = c.own == kYes || (c.own == kUnlessFloat && frame != Layout::kARGB128);
        ExpectTextureSeen(out, own ? 1 : 2, own ? 1 : 0);
        EXPECT_TRUE(texture.GuardsIntact());
      }
    }
  }
  ExpectNothingHeld();
}

TEST_F(LayerDepthTest, TextureWithoutPixelsIsNotAskedAbout) {
  Start(Host::AfterEffects, QV_TEXTURE_PROBE_PLUGIN);
  World in(6, 4, Layout::kARGB64), out(6, 4, Layout::kARGB64);
  inst_.SetLayer(texture_probe::TEXTURE_LAYER, nullptr);
  EXPECT_EQ(inst_.SmartRender(in, out), PF_Err_NONE);
  EXPECT_EQ(host_->CallCount(Callback::kWorldGetPixelFormat), 2);
  const texture_probe::Seen s = Decode(out, 0, 0);
  EXPECT_EQ(s.which, 1);
  EXPECT_EQ(s.data, 0);
  ExpectNothingHeld();
}

TEST_F(LayerDepthTest, PremiereNeverAsksTheTexturesFormat) {
  // Premiere's kernels read only the texture's size; its pixels, at any
  // depth, are left as they are.
  Start(Host::Premiere, QV_TEXTURE_PROBE_PLUGIN);
  for (Layout frame : {Layout::kBGRA8, Layout::kBGRA32f})
    for (Layout layout :
         {Layout::kARGB32, Layout::kARGB64, Layout::kARGB128, Layout::kBGRA8, Layout::kBGRA32f}) {
      SCOPED_TRACE(testing::Message() << int(layout) << " into " << int(frame));
      World texture(9, 5, layout, 12, false, Placement::kFlushEnd);
      World in(6, 4, frame), out(6, 4, frame);
      out.SetExtentHint(PF_LRect{0, 0, 6, 4});
      inst_.SetLayer(texture_probe::TEXTURE_LAYER, &texture);
      const int queries = host_->CallCount(Callback::kPrGetPixelFormat);
      EXPECT_EQ(inst_.Render(in, out), PF_Err_NONE);
      EXPECT_EQ(host_->CallCount(Callback::kPrGetPixelFormat) - queries, 2);
      ExpectTextureSeen(out, 1, 1);
    }
  EXPECT_EQ(host_->CallCount(Callback::kWorldGetPixelFormat), 0);
  ExpectNothingHeld();
}

// The format query failing at each of its calls in turn: the output's
// failure refuses the render, a layer's failure leaves it without pixels
// under a float frame; nothing is left held either way.
TEST_F(LayerDepthTest, FormatQueryFailingAtEachCall) {
  Start(Host::AfterEffects, QV_TEXTURE_PROBE_PLUGIN);
  World texture(9, 5, Layout::kARGB32, 0, false, Placement::kFlushEnd);
  inst_.SetLayer(texture_probe::TEXTURE_LAYER, &texture);
  for (int nth : {1, 2, 3}) {
    for (int smart = 0; smart < 2; ++smart) {
      SCOPED_TRACE(testing::Message() << "call " << nth << (smart ? " (smart)" : " (plain)"));
      World in(6, 4, Layout::kARGB128), out(6, 4, Layout::kARGB128);
      const World before(out);
      host_->FailCallback(Callback::kWorldGetPixelFormat, 650, nth);
      const PF_Err err = smart ? inst_.SmartRender(in, out) : inst_.Render(in, out);
      host_->ClearFaults();
      ExpectNothingHeld();
      EXPECT_EQ(err, nth == 1 ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE);
      if (nth != 3) {
        // No frame, or a float input without an answer: no row is walked.
        EXPECT_TRUE(out.PixelsEqual(before));
      } else {
        // An 8-bit texture under a float frame, whether the host says so or
        // not.
        ExpectTextureSeen(out, 2, 0);
      }
    }
  }
}

}  // namespace
