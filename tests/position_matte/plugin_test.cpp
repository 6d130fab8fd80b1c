// The qv-Kovril plug-in file driven through its two exports by the simulated
// host: identity and flags under both hosts, the parameters it declares, the
// settings record, and whole frames at every depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_checksum.h"
#include "host/sim_host.h"
#include "position_matte/settings.h"
#include "tests/position_matte/reference.h"
#include "tests/support/loaded_plugin.h"

namespace {

using simhost::Callback;
using simhost::FrameChecksum;
using simhost::Host;
using simhost::Instance;
using simhost::Layout;
using simhost::ParamSet;
using simhost::Plugin;
using simhost::World;

const char* const kPluginPath = QV_MATTE_PLUGIN;
// The text About must give After Effects, with \r between its lines; under Premiere Pro an empty
// text is expected instead.
const char* const kAboutText =
    "qv-Kovril, v3.0\rConvert Kovril (xyz) to matte\rby Orvel Dastin and Kemo Varrik";

TEST(MattePlugin, IdentityFlagsAndAboutUnderBothHosts) {
  struct Case {
    Host::App app;
    PF_OutFlags flags;
    PF_OutFlags2 flags2;
  };
  // Each host expects its own out_flags and out_flags2 words; the Premiere Pro words are the After
  // Effects ones with one bit cleared in each, so a flag change must be made in both rows.
  for (const Case& c : {Case{Host::AfterEffects, 0x02000440, 0x18001440},
                        Case{Host::Premiere, 0x00000440, 0x18000440}}) {
    const bool premiere = c.app == Host::Premiere;
    SCOPED_TRACE(premiere ? "Premiere Pro" : "After Effects");
    Host host(c.app);
    Plugin plugin = host.Load(kPluginPath);

    ASSERT_EQ(plugin.Register(), PF_Err_NONE);
    qvtest::ExpectRegisteredOnceAs(plugin, "qv-Kovril", "QVZD Kovril");

    ASSERT_EQ(plugin.GlobalSetup(), PF_Err_NONE);
    const PF_OutData out = plugin.LastOutData();
    EXPECT_EQ(out.my_version, 0x00180000u);
    EXPECT_EQ(out.out_flags, c.flags);
    EXPECT_EQ(out.out_flags2, c.flags2);
    // Under Premiere Pro the plug-in must declare only the 8-bit BGRA pixel format and register
    // nothing with AEGP; under After Effects it must register one AEGP entry under its name and
    // declare no formats.
    if (premiere) {
      EXPECT_TRUE(host.aegp_registrations().empty());
      EXPECT_EQ(host.declared_formats(), std::vector<PrPixelFormat>{PrPixelFormat_BGRA_4444_8u});
    } else {
      EXPECT_EQ(host.aegp_registrations(), std::vector<std::string>{"qv-Kovril"});
      EXPECT_TRUE(host.declared_formats().empty());
    }

    // Starting from a non-empty string shows whether About wrote anything: under Premiere Pro it
    // must empty the text, not leave it alone.
    std::string about = "untouched";
    EXPECT_EQ(plugin.About(&about), PF_Err_NONE);
    EXPECT_EQ(about, premiere ? "" : kAboutText);

    EXPECT_EQ(plugin.GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host.Problems(), "");
  }
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

PF_ParamDef Def(PF_ParamIndex index, PF_ParamType type, const char* name) {
  // Zeroed first so padding and every unset field compare equal under memcmp.
  PF_ParamDef d;
  std::memset(&d, 0, sizeof d);
  d.uu.id = index;
  d.param_type = type;
  std::strcpy(d.name, name);
  return d;
}

// Both popups of the matte have two choices, so num_choices is fixed; value and default are the
// choice counted from 1.
PF_ParamDef Popup(PF_ParamIndex index, const char* name, A_short dephault) {
  PF_ParamDef d = Def(index, PF_Param_POPUP, name);
  d.u.pd.value = dephault;
  d.u.pd.num_choices = 2;
  d.u.pd.dephault = dephault;
  return d;
}

// value is a double while dephault is a float, so callers pass both: for Hardness
// 0.85000002384185791 is 0.85f widened to double. Precision 2 and curve tolerance 0.05 hold for
// every slider here.
PF_ParamDef Slider(PF_ParamIndex index, const char* name, float min, float max, double value,
                   float dephault, PF_ValueDisplayFlags display = PF_ValueDisplayFlag_NONE) {
  PF_ParamDef d = Def(index, PF_Param_FLOAT_SLIDER, name);
  d.u.fs_d.value = value;
  d.u.fs_d.valid_min = d.u.fs_d.slider_min = min;
  d.u.fs_d.valid_max = d.u.fs_d.slider_max = max;
  d.u.fs_d.dephault = dephault;
  d.u.fs_d.precision = 2;
  d.u.fs_d.display_flags = display;
  d.u.fs_d.curve_tolerance = 0.05f;
  return d;
}

// Every definition byte for byte: the fields the effect sets, and zero in
// every other one.
TEST(MattePlugin, DeclaresTheNineParameters) {
  std::vector<PF_ParamDef> expected = {
      Popup(1, "Luma Mode", 1),
      Def(2, PF_Param_COLOR, "Point on the object"),
      Slider(3, "Radius Selection X", 0.0001f, 100.0f, 1.0, 1.0f),
      Slider(4, "Radius Selection Y", 0.0001f, 100.0f, 1.0, 1.0f),
      Slider(5, "Radius Selection Z", 0.0001f, 100.0f, 1.0, 1.0f),
      Slider(6, "FallOff", 1.0f, 10.0f, 5.0, 5.0f),
      Slider(7, "Hardness", 0.0f, 1.0f, 0.85000002384185791, 0.85f),
      Slider(8, "Mix", 0.0f, 100.0f, 100.0, 100.0f, PF_ValueDisplayFlag_PERCENT),
      Popup(9, "Output", 2),
  };
  // PF_Pixel holds alpha, red, green, blue in that order, so the default colour is opaque black,
  // which gives the point 0, 0, 0 in the default record.
  expected[1].u.cd.value = expected[1].u.cd.dephault = PF_Pixel{255, 0, 0, 0};
  const char* const choices[] = {"sRGB|Linear", "Position Pass (Input)|Final Output"};

  Host host;
  host.out_data_defaults().num_params = 1;
  Plugin plugin = host.Load(kPluginPath);
  ASSERT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
  // Nine added definitions plus the input layer the host started with.
  EXPECT_EQ(plugin.num_params(), 10);
  const std::vector<simhost::AddedParam>& added = plugin.added_params();
  ASSERT_EQ(added.size(), expected.size());
  for (size_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(added[i].name);
    EXPECT_EQ(added[i].index_passed, -1);
    PF_ParamDef want = expected[i];
    if (want.param_type == PF_Param_POPUP) {
      // Index 0 is Luma Mode and the only other popup is Output, so the second choice text belongs
      // to it.
      EXPECT_EQ(added[i].choices, choices[i == 0 ? 0 : 1]);
      // The received pointer is copied so that memcmp compares everything except its value.
      want.u.pd.u.namesptr = added[i].def.u.pd.u.namesptr;
    }
    EXPECT_EQ(std::memcmp(&added[i].def, &want, sizeof want), 0);
  }
  EXPECT_EQ(host.Problems(), "");
}

TEST(MattePlugin, RefusedParameterStopsTheDeclarations) {
  Host host;
  host.out_data_defaults().num_params = 1;
  Plugin plugin = host.Load(kPluginPath);
  // The fifth add-param call fails with out-of-memory; ParamsSetup must return that error at once
  // rather than go on declaring.
  host.FailCallback(Callback::kAddParam, PF_Err_OUT_OF_MEMORY, 5);
  EXPECT_EQ(plugin.ParamsSetup(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(host.CallCount(Callback::kAddParam), 5);  // 6 to 9 never asked for
  // The count must stay 1 although four additions went through before the failure.
  EXPECT_EQ(plugin.num_params(), 1);
  EXPECT_EQ(host.Problems(), "");
}

// ---------------------------------------------------------------------------
// Settings record
// ---------------------------------------------------------------------------

// ParamsAssign on the definitions the plug-in declared, as the host hands
// them back at checkout, with some values changed.
class MatteAssign : public testing::Test {
 protected:
  // Declaring through the host gives the definitions a host would hand back, so each test starts
  // from the declared defaults; a failed ASSERT here ends the test before its body runs.
  void SetUp() override {
    Plugin plugin = host_.Load(kPluginPath);
    ASSERT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
    for (const simhost::AddedParam& p : plugin.added_params()) defs_.push_back(p.def);
    ASSERT_EQ(defs_.size(), 9u);
  }

  // Parameters are numbered from 1 because index 0 is the input layer, which defs_ leaves out.
  PF_ParamDef& Param(int index) { return defs_[size_t(index - 1)]; }

  // The record, starting from a sentinel so untouched bytes show.
  matte::EffectData Assign(PF_Err* err = nullptr) {
    matte::EffectData d;
    // Filled with 0xAB so any byte ParamsAssign leaves alone keeps that value and can be told
    // apart.
    std::memset(&d, 0xAB, sizeof d);
    // params[0] stays null: ParamsAssign succeeds without the input layer's definition.
    PF_ParamDef* params[matte::MATTE_NUM_PARAMS] = {nullptr};
    for (int i = 1; i < matte::MATTE_NUM_PARAMS; ++i) params[i] = &Param(i);
    matte::RenderData rd{};
    rd.effectData = &d;
    const PF_Err e = matte::ParamsAssign(nullptr, nullptr, params, nullptr, nullptr, &rd);
    if (err != nullptr) *err = e;
    return d;
  }

  Host host_;
  std::vector<PF_ParamDef> defs_;
};

TEST_F(MatteAssign, DefaultParametersGiveTheDefaultRecord) {
  PF_Err err = -1;
  const matte::EffectData d = Assign(&err);
  EXPECT_EQ(err, PF_Err_NONE);
  EXPECT_EQ(d.lumaMode, matte::MATTE_LUMA_SRGB);
  EXPECT_EQ(d.pointX, 0.0f);
  EXPECT_EQ(d.pointY, 0.0f);
  EXPECT_EQ(d.pointZ, 0.0f);
  EXPECT_EQ(d.radiusX, 1.0f);
  EXPECT_EQ(d.radiusY, 1.0f);
  EXPECT_EQ(d.radiusZ, 1.0f);
  EXPECT_EQ(d.falloff, 5.0f);
  EXPECT_EQ(d.hardness, 0.85f);
  EXPECT_EQ(d.mix, 1.0f);
  EXPECT_EQ(d.outputMode, matte::MATTE_MODE_FINAL);
  EXPECT_EQ(d.reserved, std::int32_t(0xABABABAB));  // the last four bytes are not written
}

TEST_F(MatteAssign, PickedPointChannels) {
  struct Case {
    A_u_char channel;
    float expected;
  };
  // Each channel becomes a fraction of 255, compared exactly: 128 must give 0.50196081 and 1 must
  // give 0.0039215689.
  const Case cases[] = {{255, 1.0f}, {128, 0.50196081f}, {1, 0.0039215689f}, {0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.channel));
    // Red feeds pointX, green pointY and blue pointZ; the other channels hold values that must not
    // leak into the field checked.
    Param(matte::MATTE_POINT).u.cd.value = PF_Pixel{255, c.channel, 0, 0};
    EXPECT_EQ(Assign().pointX, c.expected);
    Param(matte::MATTE_POINT).u.cd.value = PF_Pixel{0, 0, c.channel, 0};
    EXPECT_EQ(Assign().pointY, c.expected);
    Param(matte::MATTE_POINT).u.cd.value = PF_Pixel{17, 0, 0, c.channel};
    EXPECT_EQ(Assign().pointZ, c.expected);
  }
  // The colour's alpha changes nothing.
  Param(matte::MATTE_POINT).u.cd.value = PF_Pixel{0, 10, 20, 30};
  const matte::EffectData a = Assign();
  Param(matte::MATTE_POINT).u.cd.value = PF_Pixel{255, 10, 20, 30};
  const matte::EffectData b = Assign();
  // Both records start from the same sentinel, so comparing every byte shows the colour's alpha
  // reached no field.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST_F(MatteAssign, SlidersAndPopups) {
  struct Case {
    int index;
    double value;
    float matte::EffectData::*field;
    float expected;
  };
  // Mix is given in percent and stored as a fraction; 37 must give exactly the float product 37.0f
  // * 0.01f. The other sliders are stored as given, narrowed to float.
  const Case sliders[] = {
      {matte::MATTE_MIX, 50.0, &matte::EffectData::mix, 0.5f},
      {matte::MATTE_MIX, 0.0, &matte::EffectData::mix, 0.0f},
      {matte::MATTE_MIX, 37.0, &matte::EffectData::mix, 37.0f * 0.01f},
      {matte::MATTE_RADIUS_X, 0.0001, &matte::EffectData::radiusX, 0.0001f},
      {matte::MATTE_RADIUS_Y, 2.5, &matte::EffectData::radiusY, 2.5f},
      {matte::MATTE_RADIUS_Z, 100.0, &matte::EffectData::radiusZ, 100.0f},
      {matte::MATTE_FALLOFF, 1.3, &matte::EffectData::falloff, 1.3f},
      {matte::MATTE_HARDNESS, 0.3, &matte::EffectData::hardness, 0.3f},
  };
  for (const Case& c : sliders) {
    SCOPED_TRACE(testing::Message() << c.index << " = " << c.value);
    // Each case restores its slider so the next one differs from the defaults in one value only.
    const double saved = Param(c.index).u.fs_d.value;
    Param(c.index).u.fs_d.value = c.value;
    EXPECT_EQ(Assign().*c.field, c.expected);
    Param(c.index).u.fs_d.value = saved;
  }

  // Choices counted from 1 are stored from 0: Luma Mode 2 becomes the linear mode and Output 1 the
  // input mode.
  Param(matte::MATTE_LUMA_MODE).u.pd.value = 2;
  Param(matte::MATTE_OUTPUT).u.pd.value = 1;
  const matte::EffectData d = Assign();
  EXPECT_EQ(d.lumaMode, matte::MATTE_LUMA_LINEAR);
  EXPECT_EQ(d.outputMode, matte::MATTE_MODE_INPUT);

  // Values outside the choices keep their value less one, INT_MIN wrapping
  // round to INT_MAX (no signed overflow).
  const struct {
    PF_ParamValue given;
    std::int32_t stored;
  } outside[] = {{0, -1}, {3, 2}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}};
  for (const auto& c : outside) {
    SCOPED_TRACE(c.given);
    Param(matte::MATTE_LUMA_MODE).u.pd.value = c.given;
    Param(matte::MATTE_OUTPUT).u.pd.value = c.given;
    const matte::EffectData o = Assign();
    EXPECT_EQ(o.lumaMode, c.stored);
    EXPECT_EQ(o.outputMode, c.stored);
  }
}

TEST_F(MatteAssign, MissingRecordIs512) {
  PF_ParamDef* params[matte::MATTE_NUM_PARAMS] = {nullptr};
  for (int i = 1; i < matte::MATTE_NUM_PARAMS; ++i) params[i] = &Param(i);
  // A render record with no settings record while every definition is present, so only the missing
  // record can give the 512.
  matte::RenderData rd{};
  EXPECT_EQ(matte::ParamsAssign(nullptr, nullptr, params, nullptr, nullptr, &rd),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
}

TEST(MattePlugin, SequenceDataHolds48Bytes) {
  qvtest::LoadedPlugin l(kPluginPath);
  Instance& inst = l.instance;
  // After setup the sequence data must be a 48-byte handle of zeros, and flat_sdata_size must
  // report the same 48.
  const PF_Handle h = inst.sequence_data();
  ASSERT_NE(h, nullptr);
  PF_UtilCallbacks* utils = inst.NewFrame()->in_data.utils;
  EXPECT_EQ(utils->host_get_handle_size(h), 48u);
  EXPECT_EQ(inst.LastOutData().flat_sdata_size, 48);
  const std::vector<unsigned char> zeros(48, 0);
  EXPECT_EQ(std::memcmp(*h, zeros.data(), 48), 0);

  // A handle of another size is brought to 48 bytes, its leading bytes kept.
  PF_Handle small = utils->host_new_handle(20);
  // The instance's handle is disposed and replaced by this 20-byte handle of 0x5A, so the instance
  // now holds only the new one.
  std::memset(*small, 0x5A, 20);
  utils->host_dispose_handle(h);
  inst.set_sequence_data(small);
  // Resetup must bring the handle to 48 bytes; byte 19, the last one written, must survive the
  // resize.
  ASSERT_EQ(inst.SequenceResetup(), PF_Err_NONE);
  const PF_Handle resized = inst.sequence_data();
  EXPECT_EQ(utils->host_get_handle_size(resized), 48u);
  EXPECT_EQ(static_cast<unsigned char*>(*resized)[19], 0x5A);
}

// ---------------------------------------------------------------------------
// Rendered frames
// ---------------------------------------------------------------------------

using matte_reference::Argb;

// The settings of the rendered frames: every parameter away from its default.
void ApplySettings(ParamSet& p) {
  // Popups count from 1 here: Luma Mode 2 is linear and Output 2 the final image. The colour's
  // alpha of 255 plays no part.
  p.SetValue(matte::MATTE_LUMA_MODE, 2);
  p.SetColor(matte::MATTE_POINT, PF_Pixel{255, 128, 64, 200});
  p.SetValue(matte::MATTE_RADIUS_X, 0.6);
  p.SetValue(matte::MATTE_RADIUS_Y, 0.9);
  p.SetValue(matte::MATTE_RADIUS_Z, 1.2);
  p.SetValue(matte::MATTE_FALLOFF, 2.5);
  p.SetValue(matte::MATTE_HARDNESS, 0.6);
  p.SetValue(matte::MATTE_MIX, 80.0);
  p.SetValue(matte::MATTE_OUTPUT, 2);
}

matte_reference::Settings ReferenceSettings() {
  using matte_reference::From8;
  // Must stay in step with ApplySettings, in the form the plug-in stores: luma 2 and output 2
  // become 1, the point's red, green and blue go through From8, and mix 80 becomes 80 * 0.01.
  return {1, From8(128), From8(64), From8(200), 0.6f, 0.9f, 1.2f, 2.5f, 0.6f, 80.0f * 0.01f, 1};
}

// A position pass whose pixels name their coordinates and cover the range
// 0..1 (floats reach a little beyond it).
void FillPositions(World& w) {
  for (A_long y = 0; y < w.height(); ++y) {
    for (A_long x = 0; x < w.width(); ++x) {
      // 8-bit channels wrap with & 255 so larger frames still hold valid bytes.
      const unsigned a8 = unsigned(x + y * 5) & 255u, r8 = unsigned(x * 4 + y) & 255u;
      const unsigned g8 = unsigned(y * 7) & 255u, b8 = unsigned(x * 3 + y * 2) & 255u;
      // 16-bit channels stay within 0..32768 by taking the remainder by 32769.
      const auto w16 = [](A_long v) { return A_u_short(v % 32769); };
      // Float channels are not clamped: in a 61-pixel-wide frame red runs from -0.2 at x 0 to 1.3
      // at x 60, and alpha from 1 down to 0.4.
      const float af = 1.0f - float(x) / 100.0f, rf = float(x) / 40.0f - 0.2f;
      const float gf = float(y) / 30.0f, bf = float(x + y) / 80.0f;
      switch (w.layout()) {
        case Layout::kARGB32:
          w.P8(x, y) = PF_Pixel{A_u_char(a8), A_u_char(r8), A_u_char(g8), A_u_char(b8)};
          break;
        case Layout::kBGRA8:
          // BGRA layouts take the same values as ARGB in the other channel order, so an 8-bit BGRA
          // frame holds the same pixels as an 8-bit ARGB one.
          w.B8(x, y) = simhost::BGRA8{A_u_char(b8), A_u_char(g8), A_u_char(r8), A_u_char(a8)};
          break;
        case Layout::kARGB64:
          w.P16(x, y) = PF_Pixel16{w16(x * 97 + y * 13), w16(x * 523 + y * 17), w16(y * 887),
                                   w16(x * 301 + y * 211)};
          break;
        case Layout::kARGB128:
          w.PF(x, y) = PF_PixelFloat{af, rf, gf, bf};
          break;
        default:
          // The default branch covers both float BGRA layouts, plain and linear.
          w.BF(x, y) = simhost::BGRA32f{bf, gf, rf, af};
          break;
      }
    }
  }
}

// Every layout is read into one float ARGB form, 8- and 16-bit through From8 and From16, so output
// and expected frames compare the same way at each depth.
Argb ReadPixel(const World& w, A_long x, A_long y) {
  using matte_reference::From16;
  using matte_reference::From8;
  switch (w.layout()) {
    case Layout::kARGB32: {
      const PF_Pixel p = w.At<PF_Pixel>(x, y);
      return {From8(p.alpha), From8(p.red), From8(p.green), From8(p.blue)};
    }
    case Layout::kBGRA8: {
      const simhost::BGRA8 p = w.At<simhost::BGRA8>(x, y);
      return {From8(p.alpha), From8(p.red), From8(p.green), From8(p.blue)};
    }
    case Layout::kARGB64: {
      const PF_Pixel16 p = w.At<PF_Pixel16>(x, y);
      return {From16(p.alpha), From16(p.red), From16(p.green), From16(p.blue)};
    }
    case Layout::kARGB128: {
      const PF_PixelFloat p = w.At<PF_PixelFloat>(x, y);
      return {p.alpha, p.red, p.green, p.blue};
    }
    default: {
      const simhost::BGRA32f p = w.At<simhost::BGRA32f>(x, y);
      return {p.alpha, p.red, p.green, p.blue};
    }
  }
}

// The frame the reference makes of `input`, in the input's layout.
void ReferenceFrame(const World& input, World& expected) {
  using matte_reference::To16;
  using matte_reference::To8;
  // Each input pixel is read as float, passed through the reference, and written back in the
  // input's layout with To8 or To16, as the plug-in must store it at that depth.
  const matte_reference::Settings s = ReferenceSettings();
  for (A_long y = 0; y < input.height(); ++y) {
    for (A_long x = 0; x < input.width(); ++x) {
      const Argb p = matte_reference::Pixel(s, ReadPixel(input, x, y));
      switch (input.layout()) {
        case Layout::kARGB32:
          expected.P8(x, y) = PF_Pixel{A_u_char(To8(p.a)), A_u_char(To8(p.r)), A_u_char(To8(p.g)),
                                       A_u_char(To8(p.b))};
          break;
        case Layout::kBGRA8:
          expected.B8(x, y) = simhost::BGRA8{A_u_char(To8(p.b)), A_u_char(To8(p.g)),
                                             A_u_char(To8(p.r)), A_u_char(To8(p.a))};
          break;
        case Layout::kARGB64:
          expected.P16(x, y) = PF_Pixel16{A_u_short(To16(p.a)), A_u_short(To16(p.r)),
                                          A_u_short(To16(p.g)), A_u_short(To16(p.b))};
          break;
        case Layout::kARGB128:
          expected.PF(x, y) = PF_PixelFloat{p.a, p.r, p.g, p.b};
          break;
        default:
          expected.BF(x, y) = simhost::BGRA32f{p.b, p.g, p.r, p.a};
          break;
      }
    }
  }
}

// One rendered frame: host, pixel layout, render entry point, row order and the checksum the
// output must hash to.
struct FrameCase {
  const char* name;
  Host::App app;
  Layout layout;
  bool smart;          // SmartRender, else Render
  bool negative_rows;  // rows stored bottom-up
  std::uint64_t checksum;
};

// Float frames keep the last bits of the C runtime's powf and logf, which
// differ between the Linux and the Windows runtime; 8- and 16-bit frames are
// the same everywhere.
#if defined(_WIN32)
constexpr std::uint64_t kFloatArgbSum = 0x5c476d6999a62bb4;
constexpr std::uint64_t kFloatBgraSum = 0x3eb6dffcf974970c;
#else
constexpr std::uint64_t kFloatArgbSum = 0x8bb35277e9b481d3;
constexpr std::uint64_t kFloatBgraSum = 0xc252f4091b5e0dc3;
#endif

// One frame per depth and host, compared pixel by pixel with the reference
// and pinned by a checksum so that the rendered look can't drift.
TEST(MatteFrames, EveryDepthMatchesTheReference) {
  // The two After Effects 8-bit cases share one checksum, so SmartRender with top-down rows and
  // Render with bottom-up rows must give the same frame; both float BGRA cases share one too, so
  // the linear layout must not change the result.
  const FrameCase cases[] = {
      {"AE 8-bit", Host::AfterEffects, Layout::kARGB32, true, false, 0xf460a2cf96378c33},
      {"AE 8-bit, Render", Host::AfterEffects, Layout::kARGB32, false, true, 0xf460a2cf96378c33},
      {"AE 16-bit", Host::AfterEffects, Layout::kARGB64, true, false, 0xc854a89084f6340b},
      {"AE float", Host::AfterEffects, Layout::kARGB128, true, true, kFloatArgbSum},
      {"Premiere 8-bit BGRA", Host::Premiere, Layout::kBGRA8, false, false, 0xcaefe0d05dc8e113},
      {"Premiere float BGRA", Host::Premiere, Layout::kBGRA32f, false, false, kFloatBgraSum},
      {"Premiere linear float BGRA", Host::Premiere, Layout::kBGRA32fLinear, false, true,
       kFloatBgraSum},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::LoadedPlugin l(kPluginPath, c.app);
    Instance& inst = l.instance;
    ApplySettings(inst.params());

    // Input and output take the case's row order; the expected frame uses default arguments and is
    // only read through ReadPixel, so its storage does not matter.
    World input(61, 37, c.layout, 12, c.negative_rows);
    FillPositions(input);
    World output(61, 37, c.layout, 8, c.negative_rows);
    World expected(61, 37, c.layout);
    ReferenceFrame(input, expected);

    const PF_Err err = c.smart ? inst.SmartRender(input, output) : inst.Render(input, output);
    ASSERT_EQ(err, PF_Err_NONE);
    EXPECT_TRUE(output.GuardsIntact());
    int mismatches = 0;
    for (A_long y = 0; y < 37; ++y) {
      for (A_long x = 0; x < 61; ++x) {
        const Argb got = ReadPixel(output, x, y), want = ReadPixel(expected, x, y);
        // Comparing float channels by bytes requires the same bits, not just close values.
        const bool same = std::memcmp(&got, &want, sizeof got) == 0;
        // Only the first three differing pixels are reported, but every one is counted.
        if (!same && ++mismatches <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": red " << got.r << " want " << want.r;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(FrameChecksum(output), c.checksum) << std::hex << FrameChecksum(output);
    if (c.app == Host::AfterEffects) {
      // The last iterate record belongs to this frame: the host must have called the row callback
      // 37 times, once per row, on more than one thread.
      ASSERT_FALSE(l.host.iterate_records().empty());
      EXPECT_EQ(l.host.iterate_records().back().rows_called, 37);
      EXPECT_GT(l.host.iterate_records().back().threads_used, 1);
    }
  }
}

// The same pixel gives the same bytes in an After Effects 8-bit frame and a
// Premiere Pro 8-bit BGRA frame.
TEST(MatteFrames, PremiereBgraMatchesAfterEffects8Bit) {
  // Both inputs are filled by FillPositions, so they hold the same channel values in different
  // orders.
  World ae_in(40, 9, Layout::kARGB32), ae_out(40, 9, Layout::kARGB32);
  World pr_in(40, 9, Layout::kBGRA8), pr_out(40, 9, Layout::kBGRA8);
  FillPositions(ae_in);
  FillPositions(pr_in);
  for (Host::App app : {Host::AfterEffects, Host::Premiere}) {
    qvtest::LoadedPlugin l(kPluginPath, app);
    Instance& inst = l.instance;
    ApplySettings(inst.params());
    if (app == Host::AfterEffects) {
      ASSERT_EQ(inst.SmartRender(ae_in, ae_out), PF_Err_NONE);
    } else {
      ASSERT_EQ(inst.Render(pr_in, pr_out), PF_Err_NONE);
    }
  }
  for (A_long y = 0; y < 9; ++y) {
    for (A_long x = 0; x < 40; ++x) {
      const PF_Pixel a = ae_out.P8(x, y);
      const simhost::BGRA8 p = pr_out.B8(x, y);
      // The inputs must agree before outputs are compared, so a difference can only come from
      // rendering.
      ASSERT_EQ(pr_in.B8(x, y).red, ae_in.P8(x, y).red);
      EXPECT_TRUE(a.alpha == p.alpha && a.red == p.red && a.green == p.green && a.blue == p.blue)
          << x << "," << y;
    }
  }
}

// Several frames of one instance at once, each with its own settings (the
// host's multi-frame rendering).
TEST(MatteFrames, ConcurrentFramesOfOneInstanceKeepTheirSettings) {
  // Six frames of one instance render at once on their own threads, alternating between the final
  // settings and the same settings showing the position pass.
  qvtest::LoadedPlugin l(kPluginPath);
  Instance& inst = l.instance;

  World input(48, 32, Layout::kARGB128);
  FillPositions(input);
  ParamSet final_values = inst.params();
  ApplySettings(final_values);
  // Copied after ApplySettings so the two sets differ only in Output.
  ParamSet input_values = final_values;
  input_values.SetValue(matte::MATTE_OUTPUT, 1);  // the position pass itself

  World expected(48, 32, Layout::kARGB128);
  ReferenceFrame(input, expected);
  std::vector<std::unique_ptr<World>> outputs;
  for (int i = 0; i < 6; ++i) outputs.push_back(std::make_unique<World>(48, 32, Layout::kARGB128));
  // Each error starts at -1, so a thread that never stored its result fails the check.
  std::vector<PF_Err> errs(outputs.size(), -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < outputs.size(); ++i) {
    // i is captured by value because the loop variable changes while threads run; each thread
    // writes only its own errs entry and output.
    threads.emplace_back([&, i] {
      errs[i] = inst.SmartRender(input, *outputs[i], i % 2 ? &input_values : &final_values);
    });
  }
  // Every thread is joined before any result is read.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(errs[i], PF_Err_NONE);
    // Odd frames use Output 1 and must equal the input itself; even frames must equal the
    // reference frame.
    EXPECT_TRUE(outputs[i]->PixelsEqual(i % 2 ? input : expected)) << i;
  }
}

}  // namespace
