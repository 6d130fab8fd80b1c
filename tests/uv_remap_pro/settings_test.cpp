// qv-Mapvex Pro parameters and settings record: what the host receives at
// PF_Cmd_PARAMS_SETUP (the plug-in file through the simulated host), and how
// checked-out values become EffectData.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "tests/support/bits.h"
#include "uv_remap/pro/settings.h"

namespace {

using namespace uvremap_pro;

using qvtest::Bits;

// Every byte of the parameter union past the type's own record is zero.
bool UnionTailZero(const PF_ParamDef& d, std::size_t used) {
  // The union is read as raw bytes, starting at `used`, the size of the record the parameter type
  // fills.
  const auto* p = reinterpret_cast<const unsigned char*>(&d.u);
  // When `used` already covers the whole union the loop is empty and the check passes; 0 (groups)
  // checks every byte.
  for (std::size_t i = used; i < sizeof d.u; ++i)
    if (p[i] != 0) return false;
  return true;
}

// PF_Cmd_PARAMS_SETUP through the plug-in file's entry point; the simulated
// host records every definition added.
class ParamsSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host's default is set to a value the plug-in would never report, so tests can tell
    // whether setup wrote num_params.
    host.out_data_defaults().num_params = 77;
    plugin = host.Load(QV_PRO_PLUGIN);
    // ASSERT here stops the test before any P() lookup runs on a failed setup.
    ASSERT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
  }
  const PF_ParamDef& P(PF_ParamIndex i) const {
    // Parameter index i is the (i-1)th added definition; slot 0 is not among the added ones. at()
    // throws on an index out of range instead of reading past the list.
    return plugin.added_params().at(static_cast<size_t>(i - 1)).def;
  }
  simhost::Host host;
  simhost::Plugin plugin;
};

TEST_F(ParamsSetupTest, AppendsThirtyFiveParametersInIdOrder) {
  const std::vector<simhost::AddedParam>& added = plugin.added_params();
  ASSERT_EQ(added.size(), 35u);
  for (size_t k = 0; k < added.size(); ++k) {
    SCOPED_TRACE(k);
    // IDs must run 1 to 35 in the order added, and index_passed -1 means each definition was
    // appended rather than put at a chosen index.
    EXPECT_EQ(added[k].def.uu.id, static_cast<A_long>(k + 1));
    EXPECT_EQ(added[k].index_passed, -1);
  }
  // The host finds the call a definition belongs to through the effect_ref
  // passed with it, and refuses it without one: all 35 came with the call's.
  EXPECT_EQ(host.CallCount(simhost::Callback::kAddParam), 35);
  // One string copy per definition, one name for each.
  EXPECT_EQ(host.CallCount(simhost::Callback::kStrcpy), 35);
  // 36 counts the 35 added parameters plus the slot at index 0.
  EXPECT_EQ(plugin.num_params(), 36);
  EXPECT_EQ(host.Problems(), "");
}

TEST_F(ParamsSetupTest, TypesNamesAndCommonFields) {
  struct Row {
    PF_ParamIndex index;
    PF_ParamType type;
    const char* name;
  };
  const Row rows[] = {
      {1, PF_Param_LAYER, "Texture Image"},
      {2, PF_Param_POPUP, "Output"},
      {3, PF_Param_GROUP_START, "UV Settings"},
      {4, PF_Param_FLOAT_SLIDER, "Contrast U"},
      {5, PF_Param_FLOAT_SLIDER, "Contrast V"},
      {6, PF_Param_CHECKBOX, "Invert U"},
      {7, PF_Param_CHECKBOX, "Invert V"},
      {8, PF_Param_GROUP_END, ""},
      {9, PF_Param_GROUP_START, "Texture Settings"},
      {10, PF_Param_POINT, "Top-Left Corner"},
      {11, PF_Param_POINT, "Bottom-Right Corner"},
      {12, PF_Param_POINT, "Anchor"},
      {13, PF_Param_ANGLE, "Angle"},
      {14, PF_Param_FLOAT_SLIDER, "Zoom X"},
      {15, PF_Param_FLOAT_SLIDER, "Zoom Y"},
      {16, PF_Param_FLOAT_SLIDER, "Offset X"},
      {17, PF_Param_FLOAT_SLIDER, "Offset Y"},
      {18, PF_Param_CHECKBOX, "Repeat X"},
      {19, PF_Param_CHECKBOX, "Repeat Y"},
      {20, PF_Param_CHECKBOX, "Mirror X"},
      {21, PF_Param_CHECKBOX, "Mirror Y"},
      {22, PF_Param_FLOAT_SLIDER, "Blend X"},
      {23, PF_Param_FLOAT_SLIDER, "Blend Y"},
      {24, PF_Param_GROUP_END, ""},
      {25, PF_Param_GROUP_START, "Tile Settings"},
      {26, PF_Param_FLOAT_SLIDER, "Tile X"},
      {27, PF_Param_FLOAT_SLIDER, "Tile Y"},
      {28, PF_Param_FLOAT_SLIDER, "Overlap X"},
      {29, PF_Param_FLOAT_SLIDER, "Overlap Y"},
      {30, PF_Param_CHECKBOX, "Mirror X"},
      {31, PF_Param_CHECKBOX, "Mirror Y"},
      {32, PF_Param_GROUP_END, ""},
      {33, PF_Param_CHECKBOX, "Keep Alpha"},
      {34, PF_Param_FLOAT_SLIDER, "Mix"},
      {35, PF_Param_CHECKBOX, "Use Subsampling"},
  };
  // The table must list all 35 parameters so that none escapes the type and name checks.
  ASSERT_EQ(std::size(rows), 35u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const PF_ParamDef& d = P(r.index);
    EXPECT_EQ(d.param_type, r.type);
    EXPECT_STREQ(d.name, r.name);
    EXPECT_EQ(d.ui_flags, 0);
    EXPECT_EQ(d.flags, 0);
    EXPECT_EQ(d.ui_width, 0);
    EXPECT_EQ(d.ui_height, 0);
    // Nothing of an earlier parameter is left behind in the shared record.
    std::size_t used = 0;
    // The checked tail starts where the type's own record ends; for group start and end the whole
    // union must be zero.
    switch (d.param_type) {
      case PF_Param_POPUP:
        used = sizeof(PF_PopupDef);
        break;
      case PF_Param_FLOAT_SLIDER:
        used = sizeof(PF_FloatSliderDef);
        break;
      case PF_Param_CHECKBOX:
        used = sizeof(PF_CheckBoxDef);
        break;
      case PF_Param_POINT:
        used = sizeof(PF_PointDef);
        break;
      case PF_Param_ANGLE:
        used = sizeof(PF_AngleDef);
        break;
      case PF_Param_LAYER:
        used = sizeof(PF_LayerDef);
        break;
      default:
        used = 0;
        break;  // group start and end carry no value
    }
    EXPECT_TRUE(UnionTailZero(d, used));
  }
}

// Each slider is checked for its range, default, precision and display flags, as handed to the
// host.
TEST_F(ParamsSetupTest, FloatSliderRangesAndDefaults) {
  struct Row {
    PF_ParamIndex index;
    float min, max, dflt;
    PF_Precision precision;
    PF_ValueDisplayFlags display;
  };
  const PF_ValueDisplayFlags pct = PF_ValueDisplayFlag_PERCENT;
  const Row rows[] = {
      {UVREMAP_CONTRAST_U, -100, 100, 0, 2, 0}, {UVREMAP_CONTRAST_V, -100, 100, 0, 2, 0},
      {UVREMAP_ZOOM_X, 1, 500, 100, 2, pct},    {UVREMAP_ZOOM_Y, 1, 500, 100, 2, pct},
      {UVREMAP_OFFSET_X, -1, 1, 0, 2, pct},     {UVREMAP_OFFSET_Y, -1, 1, 0, 2, pct},
      {UVREMAP_BLEND_X, 0, 100, 0, 0, pct},     {UVREMAP_BLEND_Y, 0, 100, 0, 0, pct},
      {UVREMAP_TILE_X, 0.1f, 10, 1, 1, 0},      {UVREMAP_TILE_Y, 0.1f, 10, 1, 1, 0},
      {UVREMAP_OVERLAP_X, 0, 100, 0, 0, pct},   {UVREMAP_OVERLAP_Y, 0, 100, 0, 0, pct},
      {UVREMAP_MIX, 0, 100, 100, 2, pct},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const PF_FloatSliderDef& fs = P(r.index).u.fs_d;
    // Minima are compared by bits, so a -0 in place of 0 or a 0.1f rounded differently would fail;
    // maxima compare by value.
    EXPECT_EQ(Bits(fs.valid_min), Bits(r.min));
    EXPECT_EQ(Bits(fs.slider_min), Bits(r.min));
    EXPECT_EQ(fs.valid_max, r.max);
    EXPECT_EQ(fs.slider_max, r.max);
    EXPECT_EQ(fs.dephault, r.dflt);
    // value is a double and must equal the float default widened, e.g. 100 for Zoom.
    EXPECT_EQ(fs.value, static_cast<double>(r.dflt));
    EXPECT_EQ(fs.precision, r.precision);
    EXPECT_EQ(fs.display_flags, r.display);
    // The tolerance is compared by bits, so it must be exactly the float 0.05f.
    EXPECT_EQ(Bits(fs.curve_tolerance), Bits(0.05f));
    EXPECT_EQ(fs.fs_flags, 0u);
    EXPECT_EQ(fs.phase, 0.0);
    EXPECT_EQ(fs.value_desc[0], '\0');
  }
  // No tile count of 0 can reach the kernels.
  EXPECT_EQ(Bits(P(UVREMAP_TILE_X).u.fs_d.valid_min), 0x3DCCCCCDu);
}

TEST_F(ParamsSetupTest, CheckboxesPointsPopupAngleAndLayer) {
  const std::pair<PF_ParamIndex, int> boxes[] = {
      {UVREMAP_INVERT_U, 0},        {UVREMAP_INVERT_V, 1},      {UVREMAP_REPEAT_X, 0},
      {UVREMAP_REPEAT_Y, 0},        {UVREMAP_MIRROR_X, 0},      {UVREMAP_MIRROR_Y, 0},
      {UVREMAP_TILE_MIRROR_X, 0},   {UVREMAP_TILE_MIRROR_Y, 0}, {UVREMAP_KEEP_ALPHA, 1},
      {UVREMAP_USE_SUBSAMPLING, 1},
  };
  for (const auto& [index, on] : boxes) {
    SCOPED_TRACE(index);
    // Every checkbox must carry a non-null, empty name pointer beside its default.
    const PF_CheckBoxDef& bd = P(index).u.bd;
    EXPECT_EQ(bd.value, on);
    EXPECT_EQ(bd.dephault, on);
    ASSERT_NE(bd.u.nameptr, nullptr);
    EXPECT_STREQ(bd.u.nameptr, "");
  }

  // Points are whole percent of the layer in 16.16, not pixels.
  const struct {
    PF_ParamIndex index;
    PF_Fixed v;
  } points[] = {{UVREMAP_TOP_LEFT_CORNER, 0},
                {UVREMAP_BOTTOM_RIGHT_CORNER, 0x00640000},
                {UVREMAP_ANCHOR, 0x00320000}};
  for (const auto& pt : points) {
    SCOPED_TRACE(pt.index);
    const PF_PointDef& td = P(pt.index).u.td;
    EXPECT_EQ(td.x_value, pt.v);
    EXPECT_EQ(td.x_dephault, pt.v);
    EXPECT_EQ(td.y_value, pt.v);
    EXPECT_EQ(td.y_dephault, pt.v);
    EXPECT_EQ(td.restrict_bounds, 0);
  }

  const PF_PopupDef& pd = P(UVREMAP_OUTPUT).u.pd;
  EXPECT_EQ(pd.num_choices, 3);
  // The default is choice 3, "Final" (choices count from 1), which ParamsAssign stores as
  // outputMode 2, UVREMAP_MODE_FINAL.
  EXPECT_EQ(pd.dephault, 3);
  EXPECT_EQ(pd.value, 3);
  ASSERT_NE(pd.u.namesptr, nullptr);
  EXPECT_STREQ(pd.u.namesptr, "UV|Texture|Final");

  const PF_AngleDef& ad = P(UVREMAP_ANGLE).u.ad;
  EXPECT_EQ(ad.value, 0);
  EXPECT_EQ(ad.dephault, 0);
  EXPECT_EQ(ad.valid_min, 0);
  // The angle has no range: both limits stay 0.
  EXPECT_EQ(ad.valid_max, 0);

  PF_LayerDef layer{};
  layer.dephault = PF_LayerDefault_MYSELF;
  // Byte comparison against a value-initialised layer record: only dephault may differ from zero.
  EXPECT_EQ(std::memcmp(&P(UVREMAP_TEXTURE_IMAGE).u.ld, &layer, sizeof layer), 0);
}

TEST(ParamsSetupFailure, FirstHostErrorEndsSetup) {
  const struct {
    int failOn;
    PF_Err err;
  } cases[] = {{1, PF_Err_OUT_OF_MEMORY}, {5, PF_Err_BAD_CALLBACK_PARAM}, {35, 513}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failOn);
    simhost::Host host;
    host.out_data_defaults().num_params = 77;
    simhost::Plugin plugin = host.Load(QV_PRO_PLUGIN);
    // The host refuses the failOn-th add-parameter call with c.err.
    host.FailCallback(simhost::Callback::kAddParam, c.err, c.failOn);
    EXPECT_EQ(plugin.ParamsSetup(), c.err);
    // No call after the failure; the refused definition isn't recorded.
    EXPECT_EQ(host.CallCount(simhost::Callback::kAddParam), c.failOn);
    // Definitions before the refused one are kept; the refused one is not.
    EXPECT_EQ(plugin.added_params().size(), static_cast<size_t>(c.failOn - 1));
    EXPECT_EQ(plugin.num_params(), 77);  // untouched
    EXPECT_EQ(host.Problems(), "");
  }
}

// ---------------------------------------------------------------------------
// ParamsAssign
// ---------------------------------------------------------------------------
class ParamsAssignTest : public ::testing::Test {
 protected:
  ParamsAssignTest() {
    // Start from the values the plug-in file gave the host as defaults.
    simhost::Plugin plugin = host.Load(QV_PRO_PLUGIN);
    EXPECT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
    // Slot 0 stays null; every passing Assign() relies on ParamsAssign not reading it.
    params[0] = nullptr;
    for (int i = 1; i < UVREMAP_NUM_PARAMS; ++i) {
      // defs[i] copies the definition added for index i, so params[i] starts at the plug-in's own
      // default.
      defs[i] = plugin.added_params().at(static_cast<size_t>(i - 1)).def;
      params[i] = &defs[i];
    }
    // Filling the record with 0xAB first makes any field that ParamsAssign leaves unwritten show
    // up as that pattern instead of a chance zero.
    std::memset(&record, 0xAB, sizeof record);
    rd.effectData = &record;
  }
  // Only the parameter array and the render record are passed; every other argument is null.
  PF_Err Assign() { return ParamsAssign(nullptr, nullptr, params, nullptr, nullptr, &rd); }
  // The setters change defs in place; params points at defs, so the next Assign() reads the new
  // value.
  void Slider(PF_ParamIndex i, double v) { defs[i].u.fs_d.value = v; }
  void Box(PF_ParamIndex i, PF_ParamValue v) { defs[i].u.bd.value = v; }
  void Point(PF_ParamIndex i, PF_Fixed x, PF_Fixed y) {
    defs[i].u.td.x_value = x;
    defs[i].u.td.y_value = y;
  }
  void Angle(PF_Fixed v) { defs[UVREMAP_ANGLE].u.ad.value = v; }

  simhost::Host host;  // keeps the plug-in file, which the definitions point into, loaded
  PF_ParamDef defs[UVREMAP_NUM_PARAMS]{};
  PF_ParamDef* params[UVREMAP_NUM_PARAMS]{};
  EffectData record;
  RenderData rd{};
};

// Checks the record ParamsAssign builds from the setup defaults.
TEST_F(ParamsAssignTest, DefaultsGiveTheNeutralRecord) {
  ASSERT_EQ(Assign(), PF_Err_NONE);
  const EffectData& e = record;
  EXPECT_EQ(e.outputMode, UVREMAP_MODE_FINAL);
  EXPECT_EQ(e.invertU, 0);
  EXPECT_EQ(e.invertV, 1);
  EXPECT_EQ(e.keepAlpha, 1);
  EXPECT_EQ(e.useSubsampling, 1);
  EXPECT_EQ(Bits(e.mix), Bits(1.0f));  // the kernels skip mixing only at exactly 1
  EXPECT_EQ(Bits(e.zoomX), Bits(1.0));
  EXPECT_EQ(Bits(e.zoomY), Bits(1.0));
  EXPECT_EQ(Bits(e.tileX), Bits(1.0));
  EXPECT_EQ(Bits(e.tileY), Bits(1.0));
  EXPECT_EQ(Bits(e.angleCos), Bits(1.0));
  EXPECT_EQ(Bits(e.angleSin), Bits(-0.0));  // angle 0 turns by -0 radians
  // Unlike the kernel rig's defaults, which use the texture's size in pixels, the points arrive
  // here as raw percent: 100 and 50.
  EXPECT_EQ(e.bottomRightX, 100);           // raw percent defaults as handed over
  EXPECT_EQ(e.anchorY, 50);
  EXPECT_EQ(e.topLeftX, 0);
  EXPECT_EQ(e.texture, &defs[UVREMAP_TEXTURE_IMAGE].u.ld);
}

// Neighbouring doubles are set in the same call: a compiler that merges the
// two narrowings into one copy loses the single-precision rounding.
TEST_F(ParamsAssignTest, SlidersRoundThroughSinglePrecision) {
  Slider(UVREMAP_OFFSET_X, 0.3);
  Slider(UVREMAP_OFFSET_Y, -0.7);
  Slider(UVREMAP_TILE_X, 0.1);
  Slider(UVREMAP_TILE_Y, 3.3);
  Slider(UVREMAP_CONTRAST_U, -100);
  Slider(UVREMAP_CONTRAST_V, 33.3);
  Slider(UVREMAP_ZOOM_X, 100);
  Slider(UVREMAP_ZOOM_Y, 250.5);
  Slider(UVREMAP_BLEND_X, 100);
  Slider(UVREMAP_BLEND_Y, 7.77);
  Slider(UVREMAP_OVERLAP_X, 100);
  Slider(UVREMAP_OVERLAP_Y, 80.1);
  // All twelve sliders are set before one Assign(), so each narrowing sits beside the next in the
  // same call.
  ASSERT_EQ(Assign(), PF_Err_NONE);

  const struct {
    const char* what;
    double EffectData::*field;
    double expected;
  } rows[] = {
      {"offsetX 0.3", &EffectData::offsetX, 0.30000001192092896},
      {"offsetY -0.7", &EffectData::offsetY, -0.699999988079071},
      {"tileX 0.1", &EffectData::tileX, 0.10000000149011612},
      {"tileY 3.3", &EffectData::tileY, 3.299999952316284},
      {"contrastU -100", &EffectData::contrastU, -1.0},
      {"contrastV 33.3", &EffectData::contrastV, 0.33299997448921204},
      {"zoomX 100", &EffectData::zoomX, 1.0},
      {"zoomY 250.5", &EffectData::zoomY, 2.504999876022339},
      {"blendX 100", &EffectData::blendX, 1.0},
      {"blendY 7.77", &EffectData::blendY, 0.07769999653100967},
      {"overlapX 100", &EffectData::overlapX, 0.5},
      {"overlapY 80.1", &EffectData::overlapY, 0.40049996972084045},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Bits are compared because the expected values carry the float rounding: 0.3 becomes
    // 0.30000001192092896, not 0.3.
    EXPECT_EQ(Bits(record.*(r.field)), Bits(r.expected)) << record.*(r.field);
  }
}

TEST_F(ParamsAssignTest, OverlapIsHalfTheFraction) {
  Slider(UVREMAP_OVERLAP_X, 50);
  Slider(UVREMAP_OVERLAP_Y, 37.5);
  ASSERT_EQ(Assign(), PF_Err_NONE);
  EXPECT_EQ(Bits(record.overlapX), Bits(0.25));
  EXPECT_EQ(Bits(record.overlapY), Bits(0.1875));
}

TEST_F(ParamsAssignTest, MixIsAPercentInSinglePrecision) {
  const struct {
    double slider;
    std::uint32_t bits;
  } rows[] = {{100, 0x3F800000u}, {50, 0x3F000000u}, {1, 0x3C23D70Au}, {0, 0u}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slider);
    Slider(UVREMAP_MIX, r.slider);
    ASSERT_EQ(Assign(), PF_Err_NONE);
    EXPECT_EQ(Bits(record.mix), r.bits);
  }
  Slider(UVREMAP_MIX, 1);
  ASSERT_EQ(Assign(), PF_Err_NONE);
  // The 1 % value widened to double is 0.009999999776482582, the float nearest 0.01, not 0.01
  // itself.
  EXPECT_EQ(static_cast<double>(record.mix), 0.009999999776482582);
}

TEST_F(ParamsAssignTest, PointsFloorToWholePixels) {
  // 100.75 floors to 100 and -0.25 to -1: an arithmetic shift right by 16 floors, where truncation
  // toward zero would give 0.
  Point(UVREMAP_BOTTOM_RIGHT_CORNER, 0x0064C000,
        static_cast<PF_Fixed>(0xFFFFC000u));               // 100.75, -0.25
  Point(UVREMAP_TOP_LEFT_CORNER, 0x00038000, 0x00070000);  // 3.5, 7
  // 0xFFFE0000 is exactly -2, and 0x80000000, the most negative 16.16 value, is -32768.
  Point(UVREMAP_ANCHOR, static_cast<PF_Fixed>(0xFFFE0000u), static_cast<PF_Fixed>(0x80000000u));
  ASSERT_EQ(Assign(), PF_Err_NONE);
  EXPECT_EQ(record.bottomRightX, 100);
  EXPECT_EQ(record.bottomRightY, -1);
  EXPECT_EQ(record.topLeftX, 3);
  EXPECT_EQ(record.topLeftY, 7);
  EXPECT_EQ(record.anchorX, -2);
  EXPECT_EQ(record.anchorY, -32768);
}

TEST_F(ParamsAssignTest, AngleUsesWholeDegreesNegated) {
  // 90 << 16 is 90 whole degrees in 16.16.
  Angle(90 << 16);
  ASSERT_EQ(Assign(), PF_Err_NONE);
  // -pi/2 as a single-precision value widened to double, matching the negated-angle rule.
  const double a90 = -1.5707963705062866;
#ifdef _WIN32
  // The Windows plug-in file carries MinGW-w64's own cos (x87 fcos), which
  // gives -4.371139000186444e-08 here: 306 units in the last place away from
  // the correctly rounded -4.371139000186241e-08 of glibc (and of std::cos of
  // a constant, folded by the compiler). sin agrees on both.
  EXPECT_EQ(Bits(record.angleCos), 0xBE6777A5CF72CFFEu);
#else
  EXPECT_EQ(Bits(record.angleCos), Bits(std::cos(a90)));
#endif
  EXPECT_EQ(Bits(record.angleSin), Bits(std::sin(a90)));
  // These tolerance checks hold on every platform, whichever cos the plug-in file carries.
  EXPECT_NEAR(record.angleCos, -4.371139e-08, 1e-14);
  EXPECT_NEAR(record.angleSin, -1.0, 1e-15);

  // Fractions of a degree are floored: 45.5 -> 45, -0.5 -> -1.
  const struct {
    PF_Fixed given, same_as;
  } rows[] = {{0x002D8000, 45 << 16}, {static_cast<PF_Fixed>(0xFFFF8000u), -(1 << 16)}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.given);
    Angle(r.same_as);
    ASSERT_EQ(Assign(), PF_Err_NONE);
    // A copy is kept because the next Assign() overwrites the record.
    const EffectData whole = record;
    Angle(r.given);
    ASSERT_EQ(Assign(), PF_Err_NONE);
    EXPECT_EQ(Bits(record.angleCos), Bits(whole.angleCos));
    EXPECT_EQ(Bits(record.angleSin), Bits(whole.angleSin));
  }
  // -1 degree turns by +pi/180 (in single-precision pi).
  EXPECT_GT(record.angleSin, 0.0);
}

TEST_F(ParamsAssignTest, PopupAndEachCheckboxDriveTheirOwnField) {
  // Popup values 1, 2 and 3 store outputMode 0, 1 and 2.
  for (PF_ParamValue v : {1, 2, 3}) {
    defs[UVREMAP_OUTPUT].u.pd.value = v;
    ASSERT_EQ(Assign(), PF_Err_NONE);
    EXPECT_EQ(record.outputMode, v - 1);
  }
  // Values outside the choices keep their value less one, INT_MIN wrapping
  // round to INT_MAX (no signed overflow); the kernels show none of them as
  // UV or Texture.
  const struct {
    PF_ParamValue given;
    std::int32_t stored;
  } outside[] = {{0, -1}, {4, 3}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}};
  for (const auto& c : outside) {
    SCOPED_TRACE(c.given);
    defs[UVREMAP_OUTPUT].u.pd.value = c.given;
    ASSERT_EQ(Assign(), PF_Err_NONE);
    EXPECT_EQ(record.outputMode, c.stored);
  }

  const PF_ParamIndex boxes[] = {UVREMAP_INVERT_U,       UVREMAP_INVERT_V,      UVREMAP_REPEAT_X,
                                 UVREMAP_REPEAT_Y,       UVREMAP_MIRROR_X,      UVREMAP_MIRROR_Y,
                                 UVREMAP_TILE_MIRROR_X,  UVREMAP_TILE_MIRROR_Y, UVREMAP_KEEP_ALPHA,
                                 UVREMAP_USE_SUBSAMPLING};
  // Field order matches `boxes`, so expected[k] lines up with boxes[k].
  auto flags = [](const EffectData& e) {
    return std::vector<int>{e.invertU, e.invertV,     e.repeatX,     e.repeatY,   e.mirrorX,
                            e.mirrorY, e.tileMirrorX, e.tileMirrorY, e.keepAlpha, e.useSubsampling};
  };
  // Only values above 0 (as signed numbers) switch a flag on.
  for (PF_ParamValue on : {1, 2, 0x7FFFFFFF}) {
    for (size_t k = 0; k < std::size(boxes); ++k) {
      SCOPED_TRACE(::testing::Message() << "box " << boxes[k] << " value " << on);
      // The other boxes get 0 at odd indices and -1 at even ones, so negative values must leave a
      // flag off.
      for (PF_ParamIndex b : boxes) Box(b, b == boxes[k] ? on : (b % 2 ? 0 : -1));
      ASSERT_EQ(Assign(), PF_Err_NONE);
      std::vector<int> expected(std::size(boxes), 0);
      expected[k] = 1;
      // Only the chosen flag is on, and it is stored as 1 even when the box value is 2 or
      // 0x7FFFFFFF.
      EXPECT_EQ(flags(record), expected);
    }
  }
}

TEST_F(ParamsAssignTest, MissingRecordIsRefusedWithoutReadingParameters) {
  // Every parameter pointer is null, so reading any of them before checking the record would crash
  // instead of returning an error.
  PF_ParamDef* none[UVREMAP_NUM_PARAMS] = {};
  RenderData empty{};
  EXPECT_EQ(ParamsAssign(nullptr, nullptr, none, nullptr, nullptr, &empty),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  // A null render record is refused with the same error as a record whose effectData is null.
  EXPECT_EQ(ParamsAssign(nullptr, nullptr, none, nullptr, nullptr, nullptr),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
}

}  // namespace
