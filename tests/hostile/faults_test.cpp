// Renders that once hung, read outside a buffer or overflowed, through each
// plug-in file's entry point, every plug-in at every depth under both hosts,
// every world against guard pages: tile settings far beyond their ranges,
// texture sides longer than 2^24 pixels, popup values at the ends of the
// integer range, and layers of another depth than the frame.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/hostile/hostile_case.h"

namespace {

using hostile::Case;
using hostile::Effect;
using hostile::LayerSource;
using simhost::Host;
using simhost::Layout;
using simhost::Placement;

const hostile::Plugins& ThePlugins() {
  static const std::string paths[hostile::kEffectCount] = {QV_PRO_PLUGIN, QV_MAPVEX_PLUGIN,
                                                           QV_MATTE_PLUGIN};
  static const hostile::Plugins plugins(paths);
  return plugins;
}

struct Config {
  const char* name;
  Host::App app;
  Layout layout;
};
const Config kConfigs[] = {
    {"After Effects, 8 bits", Host::AfterEffects, Layout::kARGB32},
    {"After Effects, 16 bits", Host::AfterEffects, Layout::kARGB64},
    {"After Effects, float", Host::AfterEffects, Layout::kARGB128},
    {"Premiere Pro, 8-bit BGRA", Host::Premiere, Layout::kBGRA8},
    {"Premiere Pro, float BGRA", Host::Premiere, Layout::kBGRA32f},
};
const Effect kEffects[] = {Effect::kMapvexPro, Effect::kMapvex, Effect::kKovril};
const Effect kTextured[] = {Effect::kMapvexPro, Effect::kMapvex};

constexpr double kInf = std::numeric_limits<double>::infinity();

// A frame of w x h whose input is a UV pass through the texture's edges.
Case Frame(Effect e, const Config& c, A_long w, A_long h, int uv_offset = 0) {
  Case k = hostile::Plain(ThePlugins(), e, c.app, c.layout, w, h);
  k.input.contents = 4;
  k.input.seed = std::uint64_t(uv_offset);
  return k;
}

// Sets the parameter called `name` by its type (integers saturate); false
// when the plug-in has none of that name.
bool Set(Case& k, const std::string& name, double v) {
  const int i = ThePlugins().Find(k.effect, name);
  if (i < 0) return false;
  PF_ParamDef& d = k.values[size_t(i) - 1];
  const auto whole = [v] {
    if (std::isnan(v)) return A_long(0);
    return A_long(std::fmax(std::fmin(v, double(INT_MAX)), double(INT_MIN)));
  };
  switch (d.param_type) {
    case PF_Param_FLOAT_SLIDER:
      d.u.fs_d.value = v;
      return true;
    case PF_Param_SLIDER:
      d.u.sd.value = whole();
      return true;
    case PF_Param_CHECKBOX:
      d.u.bd.value = whole();
      return true;
    case PF_Param_POPUP:
      d.u.pd.value = whole();
      return true;
    default:
      return false;
  }
}

// The texture layer (parameter 1 of both UV remap editions).
LayerSource& Texture(Case& k) {
  const int i = ThePlugins().Find(k.effect, "Texture Image");
  EXPECT_GT(i, 0);
  return k.layers.at(size_t(i));
}

// Renders `k` under a watchdog; every check of the case must hold.
hostile::Outcome Check(const Case& k) {
  static hostile::Watchdog watchdog(20.0);
  const std::string what = k.Describe(ThePlugins());
  hostile::SetCrashNote(what);
  watchdog.Start(what);
  hostile::Outcome o = hostile::Render(ThePlugins(), k);
  watchdog.Stop();
  hostile::SetCrashNote("");
  EXPECT_EQ(o.problems, "") << what;
  return o;
}

// ---------------------------------------------------------------------------

TEST(HostileFaults, TileAndOverlapFarBeyondTheirRangesRenderInBoundedTime) {
  // A 1 x 1 frame with Tile X = 1e10 once walked its tile loop for minutes;
  // every value a host can pass must end, and the render is not refused.
  using Settings = std::vector<std::pair<const char*, double>>;
  const Settings table[] = {
      {{"Tile X", 1e10}},
      {{"Tile Y", 1e10}},
      {{"Tile X", 1e9}, {"Tile Y", 1e9}},
      {{"Tile X", kInf}},
      {{"Tile Y", kInf}},
      {{"Tile X", std::numeric_limits<double>::max()}},
      {{"Tile X", 1e5}, {"Overlap X", 150}},
      {{"Overlap X", 190}, {"Overlap Y", 199.99}},
      {{"Overlap X", 1e10}},
      {{"Overlap Y", kInf}},
      {{"Tile X", 4e9}, {"Tile Y", 4e9}, {"Overlap X", 199}, {"Overlap Y", 199}},
      {{"Tile X", 1e-300}, {"Tile Y", 4.9e-324}},
  };
  for (Effect e : kEffects)
    for (const Config& c : kConfigs)
      for (const Settings& row : table)
        for (A_long side : {1, 3}) {
          Case k = Frame(e, c, side, side, 2);
          bool applies = true;
          for (const auto& s : row) applies = Set(k, s.first, s.second) && applies;
          if (!applies) continue;
          SCOPED_TRACE(c.name);
          EXPECT_EQ(Check(k).err, PF_Err_NONE) << k.Describe(ThePlugins());
        }
}

TEST(HostileFaults, TexturesLongerThanTwoToThe24PixelsAreNeverReadOutside) {
  // Sides of 16777217 and 16777219 pixels, which single precision rounds
  // down and up. The texture sits flush against a guard page at one end or
  // the other, rows top-down or bottom-up: a fetch one row or column past the
  // last faults. Repeat and mirror fold a position onto the far edge; an
  // offset at its maximum moves it there.
  struct Shape {
    A_long w, h;
    std::vector<std::pair<const char*, double>> settings;
  };
  std::vector<Shape> shapes;
  for (A_long n : {16777217, 16777219}) {
    shapes.push_back({1, n, {{"Repeat Y", 1}, {"Mirror Y", 1}, {"Repeat Texture", 1}}});
    shapes.push_back({n, 1, {{"Offset X", 1}, {"Texture Offset X", 1}}});
    shapes.push_back({n, 1, {{"Repeat X", 1}, {"Mirror X", 1}, {"Repeat Texture", 1}}});
  }
  for (Effect e : kTextured)
    for (const Config& c : kConfigs) {
      if (c.app != Host::AfterEffects) continue;
      for (const Shape& s : shapes)
        for (Placement p : {Placement::kFlushEnd, Placement::kFlushStart})
          for (bool negative : {false, true})
            for (int subsampling : {1, 0}) {
              SCOPED_TRACE(c.name);
              Case k = Frame(e, c, 14, 14);
              for (const auto& v : s.settings) Set(k, v.first, v.second);
              Set(k, "Use Subsampling", subsampling);
              LayerSource& t = Texture(k);
              t.kind = LayerSource::kWorld;
              t.world = hostile::WorldShape{s.w, s.h, 0, negative, p, c.layout, 0, 0};
              EXPECT_EQ(Check(k).err, PF_Err_NONE);
            }
    }
}

TEST(HostileFaults, PremiereInputsLongerThanTwoToThe24PixelsAreNeverReadOutside) {
  // Under Premiere Pro the effects sample their own input layer.
  for (Effect e : kEffects)
    for (const Config& c : kConfigs) {
      if (c.app != Host::Premiere) continue;
      for (A_long n : {16777217, 16777219})
        for (bool tall : {true, false})
          for (Placement p : {Placement::kFlushEnd, Placement::kFlushStart}) {
            SCOPED_TRACE(c.name);
            Case k = Frame(e, c, 8, 8);
            Set(k, tall ? "Repeat Y" : "Offset X", 1);
            Set(k, tall ? "Mirror Y" : "Texture Offset X", 1);
            k.input.width = tall ? 1 : n;
            k.input.height = tall ? n : 1;
            k.input.placement = p;
            EXPECT_EQ(Check(k).err, PF_Err_NONE);
          }
    }
}

TEST(HostileFaults, PopupValuesOutsideTheChoicesRenderLikeEveryOtherOutsideValue) {
  // INT_MIN once overflowed `value - 1`. Every value outside a popup's
  // choices renders the same frame, the ends of the integer range included.
  const auto& plugins = ThePlugins();
  for (Effect e : kEffects)
    for (const Config& c : kConfigs)
      for (size_t i = 0; i < plugins.params(e).size(); ++i) {
        const simhost::AddedParam& a = plugins.params(e)[i];
        if (a.def.param_type != PF_Param_POPUP) continue;
        SCOPED_TRACE(std::string(c.name) + ", " + a.name);
        const A_long n = a.def.u.pd.num_choices;
        std::unique_ptr<simhost::World> first;
        for (A_long v : {A_long(0), A_long(-1), n + 1, A_long(INT_MAX), A_long(INT_MIN + 1),
                         A_long(INT_MIN)}) {
          Case k = Frame(e, c, 14, 6);
          k.values[i].u.pd.value = v;
          hostile::Outcome o = Check(k);
          EXPECT_EQ(o.err, PF_Err_NONE) << v;
          if (!first) {
            first = std::move(o.output);
          } else {
            EXPECT_TRUE(o.output->PixelsEqual(*first)) << a.name << " = " << v;
          }
        }
      }
}

TEST(HostileFaults, TextureLayerOfAnotherDepthHasNoPixels) {
  // A host should hand the texture at the frame's depth; one at another
  // depth is not read (once it was read as the frame's depth, past its end):
  // After Effects renders the frame it renders with a texture layer of no
  // pixels. Premiere Pro samples the input, never the texture's pixels (only
  // its size places the texture): every depth renders the same frame.
  const Layout kArgb[] = {Layout::kARGB32, Layout::kARGB64, Layout::kARGB128};
  for (Effect e : kTextured)
    for (const Config& c : kConfigs) {
      SCOPED_TRACE(c.name);
      const bool premiere = c.app == Host::Premiere;
      auto textured = [&](Layout layout, A_long padding, Placement p) {
        Case k = Frame(e, c, 14, 14);
        Texture(k) = LayerSource{
            LayerSource::kWorld,
            hostile::WorldShape{12, 10, padding, p == Placement::kFlushStart, p, layout, 1, 3}};
        return k;
      };
      Case reference = Frame(e, c, 14, 14);
      if (premiere)
        reference = textured(Layout::kARGB128, 0, Placement::kFlushEnd);
      else
        Texture(reference).kind = LayerSource::kNone;
      const hostile::Outcome expected = Check(reference);
      ASSERT_EQ(expected.err, PF_Err_NONE);
      if (!premiere) {
        // The texture of the frame's own depth shows: the frame has teeth.
        const hostile::Outcome shown = Check(textured(c.layout, 0, Placement::kFlushEnd));
        EXPECT_FALSE(shown.output->PixelsEqual(*expected.output));
      }
      for (Layout other : kArgb) {
        if (other == c.layout) continue;
        // Narrow rows with wide padding hold the width in pixels of any
        // depth, but the last row ends with its own pixels.
        struct Geometry {
          A_long w, h, padding;
        };
        for (const Geometry& g : {Geometry{12, 10, 4}, Geometry{2, 10, 28}, Geometry{1, 1, 12}})
          for (Placement p : {Placement::kFlushEnd, Placement::kFlushStart}) {
            Case k = textured(other, g.padding, p);
            Texture(k).world.width = g.w;
            Texture(k).world.height = g.h;
            const hostile::Outcome o = Check(k);
            EXPECT_EQ(o.err, PF_Err_NONE);
            if (!premiere || g.w == 12) {  // Premiere's reference is 12 x 10
              EXPECT_TRUE(o.output->PixelsEqual(*expected.output)) << k.Describe(ThePlugins());
            }
          }
      }
    }
}

TEST(HostileFaults, PremiereInputOfAnotherDepthHasNoPixels) {
  // Premiere Pro reads the input through the reader of the output's format;
  // an input of the other depth is not read (once it was read past its end):
  // the frame is the one rendered with an input of no pixels, the output as
  // the host handed it.
  const Layout kOutputs[] = {Layout::kBGRA8, Layout::kBGRA32f, Layout::kBGRA32fLinear};
  for (Effect e : kEffects)
    for (Layout out : kOutputs) {
      const Layout other = out == Layout::kBGRA8 ? Layout::kBGRA32f : Layout::kBGRA8;
      const Config c{"Premiere Pro", Host::Premiere, out};
      Case none = Frame(e, c, 9, 7);
      none.input.width = none.input.height = 0;
      const hostile::Outcome empty = Check(none);
      ASSERT_EQ(empty.err, PF_Err_NONE);
      // Square inputs, and a narrow one whose padded rows hold its width in
      // pixels of either depth (its last row ends with its own pixels).
      for (Placement p : {Placement::kFlushEnd, Placement::kFlushStart})
        for (A_long side : {7, 9, 40, 2}) {
          Case k = Frame(e, c, 9, 7);
          k.input.layout = other;
          k.input.width = side;
          k.input.height = side == 2 ? 7 : side;
          k.input.padding = side == 2 ? 28 : 0;
          k.input.placement = p;
          const hostile::Outcome o = Check(k);
          EXPECT_EQ(o.err, PF_Err_NONE);
          EXPECT_TRUE(o.output->PixelsEqual(*empty.output)) << k.Describe(ThePlugins());
        }
    }
}

TEST(HostileFaults, LayerWhoseFormatTheHostCantSayIsNeverReadDeeperThanItIs) {
  // A 4 x 4 8-bit layer with 48 bytes of padding per row: every row holds
  // four float pixels' worth of bytes except the last, which ends at a guard
  // page. When the host's format query about it failed, it was once read as
  // the frame's pixels, past its end. Now the frame is the one rendered when
  // the host answers: the layer read at an 8-bit frame, a layer of no pixels
  // at a deeper one.
  enum Role { kInput, kTexture };
  for (Effect e : kEffects)
    for (const Config& c : kConfigs)
      for (Role role : {kInput, kTexture}) {
        const bool premiere = c.app == Host::Premiere;
        // Premiere Pro never reads the texture's pixels.
        if (role == kTexture && (e == Effect::kKovril || premiere)) continue;
        SCOPED_TRACE(std::string(c.name) + (role == kInput ? ", input" : ", texture"));
        hostile::WorldShape layer;  // flush with the end
        layer.width = layer.height = 4;
        layer.padding = 48;
        layer.layout = premiere ? Layout::kBGRA8 : Layout::kARGB32;
        layer.contents = role == kInput ? 4 : 1;
        layer.seed = 5;
        auto make = [&](bool with_layer) {
          const A_long side = role == kInput ? 4 : 14;
          Case k = Frame(e, c, side, side);
          if (role == kTexture)
            Texture(k) = with_layer ? LayerSource{LayerSource::kWorld, layer}
                                    : LayerSource{LayerSource::kNone, {}};
          else if (with_layer)
            k.input = layer;
          else
            k.input.width = k.input.height = 0;
          return k;
        };
        Case unsaid = make(true);
        // The output's format is asked first, then the input's, then the texture's.
        unsaid.faults.push_back({premiere ? simhost::Callback::kPrGetPixelFormat
                                          : simhost::Callback::kWorldGetPixelFormat,
                                 PF_Err_BAD_CALLBACK_PARAM, role == kInput ? 2 : 3});
        const hostile::Outcome failed = Check(unsaid);
        const hostile::Outcome answered = Check(make(true));
        const hostile::Outcome none = Check(make(false));
        ASSERT_TRUE(failed.output && answered.output && none.output);
        EXPECT_EQ(failed.err, PF_Err_NONE);
        EXPECT_TRUE(failed.output->PixelsEqual(*answered.output)) << unsaid.Describe(ThePlugins());
        const bool eight = c.layout == Layout::kARGB32 || c.layout == Layout::kBGRA8;
        EXPECT_EQ(answered.output->PixelsEqual(*none.output), !eight);
      }
}

TEST(HostileFaults, TexturesOfOddSizesAreReadWithinTheirPixels) {
  // 1 x 1, one row, one column, and no pixels at all (the world's data then
  // points at the guard pages), with the settings that fold and blend
  // positions near the edges.
  using Settings = std::vector<std::pair<const char*, double>>;
  const Settings table[] = {
      {},
      {{"Repeat X", 1}, {"Repeat Y", 1}, {"Mirror X", 1}, {"Mirror Y", 1}, {"Repeat Texture", 1}},
      {{"Blend X", 100}, {"Blend Y", 100}, {"Use Subsampling", 0}},
      {{"Tile X", 3}, {"Tile Y", 2}, {"Overlap X", 100}, {"Overlap Y", 50}, {"Offset X", -1}},
      {{"Output", 2}},
  };
  const std::pair<A_long, A_long> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {0, 5}, {5, 0}, {0, 0}};
  for (Effect e : kTextured)
    for (const Config& c : kConfigs)
      for (const auto& size : sizes)
        for (const Settings& row : table)
          for (Placement p : {Placement::kFlushEnd, Placement::kFlushStart}) {
            SCOPED_TRACE(c.name);
            Case k = Frame(e, c, 14, 3);
            for (const auto& s : row) Set(k, s.first, s.second);
            Texture(k) = LayerSource{
                LayerSource::kWorld,
                hostile::WorldShape{size.first, size.second, 0, p == Placement::kFlushEnd, p,
                                    c.app == Host::Premiere ? Layout::kARGB128 : c.layout, 1, 0}};
            EXPECT_EQ(Check(k).err, PF_Err_NONE);
          }
}

}  // namespace
