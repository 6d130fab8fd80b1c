// qv-Mapvex parameter definitions and the conversion of checked-out values
// into the settings record. Saved projects hold these parameters by index and
// id and render through these exact conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/sim_host.h"
#include "tests/support/bits.h"
#include "uv_remap/plain/settings.h"

namespace {

using namespace uvremap_plain;

// PF_Cmd_PARAMS_SETUP through the plug-in file's entry point; the simulated
// host records every definition added.
TEST(PlainParamsSetup, DefinesTenParametersInTheSavedOrder) {
  simhost::Host host;
  // A sentinel of -7 shows whether the plug-in writes num_params: after a full setup it reads 11,
  // the ten added definitions plus slot 0, which no add call covers, and after a refusal it stays
  // -7.
  host.out_data_defaults().num_params = -7;
  simhost::Plugin plugin = host.Load(QV_MAPVEX_PLUGIN);
  ASSERT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
  EXPECT_EQ(plugin.num_params(), 11);
  const std::vector<simhost::AddedParam>& added = plugin.added_params();
  ASSERT_EQ(added.size(), 10u);
  // Copied out so that each definition's union members can be read by position below.
  std::vector<PF_ParamDef> a;
  for (const simhost::AddedParam& p : added) a.push_back(p.def);

  struct Row {
    const char* name;
    PF_ParamType type;
  };
  // Names and types in the order the host must receive them; position i carries id i + 1, so ids
  // run from 1 to 10 with no gaps.
  const Row rows[] = {
      {"Texture Image", PF_Param_LAYER},
      {"Texture Size", PF_Param_POINT},
      {"Texture Offset X", PF_Param_FLOAT_SLIDER},
      {"Texture Offset Y", PF_Param_FLOAT_SLIDER},
      {"Repeat Texture", PF_Param_CHECKBOX},
      {"Tile X", PF_Param_SLIDER},
      {"Tile Y", PF_Param_SLIDER},
      {"Use Original Alpha", PF_Param_CHECKBOX},
      {"Mix", PF_Param_FLOAT_SLIDER},
      {"Use Subsampling", PF_Param_CHECKBOX},
  };
  for (int i = 0; i < 10; ++i) {
    const PF_ParamDef& d = a[std::size_t(i)];
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(d.name, rows[i].name);
    EXPECT_EQ(d.param_type, rows[i].type);
    EXPECT_EQ(d.uu.id, i + 1);
    // Every add passes index -1, so placement comes from call order alone, which is why the order
    // of these rows matters.
    EXPECT_EQ(added[std::size_t(i)].index_passed, -1);
    EXPECT_EQ(d.flags, 0);
    EXPECT_EQ(d.ui_flags, 0);
    EXPECT_EQ(d.ui_width, 0);
    EXPECT_EQ(d.ui_height, 0);
  }

  EXPECT_EQ(a[0].u.ld.dephault, PF_LayerDefault_MYSELF);

  const PF_PointDef& size = a[1].u.td;
  // 0x640000 is 100.0 in 16.16 fixed point (0x64 << 16), so the default size is 100 by 100 pixels;
  // the Checkout below starts from the same value and reads back sizeX 100.
  EXPECT_EQ(size.x_value, 0x640000);
  EXPECT_EQ(size.y_value, 0x640000);
  EXPECT_EQ(size.x_dephault, 0x640000);
  EXPECT_EQ(size.y_dephault, 0x640000);
  EXPECT_EQ(size.restrict_bounds, 0);

  // Offsets X and Y share one definition: default 0, with a range of -1 to 1 for both typing and
  // dragging.
  for (int i : {2, 3}) {
    const PF_FloatSliderDef& f = a[std::size_t(i)].u.fs_d;
    EXPECT_EQ(f.value, 0.0);
    EXPECT_EQ(f.dephault, 0.0f);
    EXPECT_EQ(f.valid_min, -1.0f);
    EXPECT_EQ(f.valid_max, 1.0f);
    EXPECT_EQ(f.slider_min, -1.0f);
    EXPECT_EQ(f.slider_max, 1.0f);
    EXPECT_EQ(f.precision, 2);
    EXPECT_EQ(f.display_flags, 0);
    EXPECT_EQ(f.fs_flags, 0u);
    EXPECT_EQ(f.curve_tolerance, 0.05f);
  }
  // Mix is defined in percent, 0 to 100, and ParamsAssign turns it into the 0 to 1 fraction kept
  // in the record.
  const PF_FloatSliderDef& mix = a[8].u.fs_d;
  EXPECT_EQ(mix.value, 100.0);
  EXPECT_EQ(mix.dephault, 100.0f);
  EXPECT_EQ(mix.valid_min, 0.0f);
  EXPECT_EQ(mix.valid_max, 100.0f);
  EXPECT_EQ(mix.slider_min, 0.0f);
  EXPECT_EQ(mix.slider_max, 100.0f);
  EXPECT_EQ(mix.precision, 2);
  EXPECT_EQ(mix.display_flags, PF_ValueDisplayFlag_PERCENT);
  EXPECT_EQ(mix.curve_tolerance, 0.05f);

  // Tile X and Tile Y are integer sliders from 1 to 10, with a default of 1.
  for (int i : {5, 6}) {
    const PF_SliderDef& s = a[std::size_t(i)].u.sd;
    EXPECT_EQ(s.value, 1);
    EXPECT_EQ(s.dephault, 1);
    EXPECT_EQ(s.valid_min, 1);
    EXPECT_EQ(s.valid_max, 10);
    EXPECT_EQ(s.slider_min, 1);
    EXPECT_EQ(s.slider_max, 10);
    EXPECT_STREQ(s.value_str, "");
    EXPECT_STREQ(s.value_desc, "");
  }

  struct Box {
    int at;
    int on;
  };
  // Each pair is (position, default): Repeat Texture is off, Use Original Alpha and Use
  // Subsampling are on, and each checkbox's nameptr must be a non-null empty string.
  for (Box b : {Box{4, 0}, Box{7, 1}, Box{9, 1}}) {
    const PF_CheckBoxDef& c = a[std::size_t(b.at)].u.bd;
    EXPECT_EQ(c.value, b.on);
    EXPECT_EQ(c.dephault, b.on);
    ASSERT_NE(c.u.nameptr, nullptr);
    EXPECT_STREQ(c.u.nameptr, "");
  }
}

TEST(PlainParamsSetup, RefusedFifthParameterStopsTheList) {
  simhost::Host host;
  host.out_data_defaults().num_params = -7;
  simhost::Plugin plugin = host.Load(QV_MAPVEX_PLUGIN);
  // Only the fifth add call fails, with an out-of-memory error.
  host.FailCallback(simhost::Callback::kAddParam, PF_Err_OUT_OF_MEMORY, 5);
  EXPECT_EQ(plugin.ParamsSetup(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(plugin.added_params().size(), 4u);                 // the fifth refused
  // Five calls means setup returns at the first error instead of offering the remaining five
  // definitions.
  EXPECT_EQ(host.CallCount(simhost::Callback::kAddParam), 5);  // 6 to 10 never offered
  EXPECT_EQ(plugin.num_params(), -7);                          // not written
  // The simulated host also records no other problem during the refused setup.
  EXPECT_EQ(host.Problems(), "");
}

// Ten zero-filled definitions as a render checks them out, with the values
// set per test.
struct Checkout {
  // Both arrays are indexed by the plug-in's parameter constants; params[0] stays null and Assign
  // still succeeds, so that slot is never required.
  PF_ParamDef defs[UVREMAP_PLAIN_NUM_PARAMS]{};
  PF_ParamDef* params[UVREMAP_PLAIN_NUM_PARAMS]{};
  EffectData record{};
  RenderData rd{};

  Checkout() {
    for (int i = 1; i < UVREMAP_PLAIN_NUM_PARAMS; ++i) params[i] = &defs[i];
    rd.effectData = &record;
    // Non-zero defaults as ParamsSetup gives them, so each test changes only the values it checks.
    defs[UVREMAP_PLAIN_TEXTURE_SIZE].u.td.x_value = 0x640000;
    defs[UVREMAP_PLAIN_TEXTURE_SIZE].u.td.y_value = 0x640000;
    defs[UVREMAP_PLAIN_TILE_X].u.sd.value = 1;
    defs[UVREMAP_PLAIN_TILE_Y].u.sd.value = 1;
    defs[UVREMAP_PLAIN_MIX].u.fs_d.value = 100.0;
  }
  // Every argument except the definitions and the render data is null, so the conversion can draw
  // only on those two.
  PF_Err Assign() { return ParamsAssign(nullptr, nullptr, params, nullptr, nullptr, &rd); }
};

TEST(PlainParamsAssign, MixIsTheSinglePrecisionProductWithOneHundredth) {
  struct Case {
    double slider;
    float mix;
  };
  // 10 gives one unit in the last place below 0.1f (a division by 100
  // would give 0.1f itself).
  const Case cases[] = {{100.0, 1.0f}, {50.0, 0.5f}, {10.0, 0.099999994f}, {0.0, 0.0f}};
  for (const Case& c : cases) {
    Checkout co;
    co.defs[UVREMAP_PLAIN_MIX].u.fs_d.value = c.slider;
    ASSERT_EQ(co.Assign(), PF_Err_NONE);
    // Compared by bits, since one unit in the last place is the whole difference under test.
    EXPECT_EQ(qvtest::Bits(co.record.mix), qvtest::Bits(c.mix)) << "Mix " << c.slider;
  }
  // Guards the case above: the two constants really are different floats.
  EXPECT_NE(0.099999994f, 0.1f);
}

TEST(PlainParamsAssign, OffsetsAreRoundedToSinglePrecision) {
  // Offsets X and Y are neighbouring doubles: both must keep the rounding.
  struct Case {
    double x, y, wantX, wantY;
  };
  // 1.0 and -1.0 survive exactly; 0.1 comes back as 0.10000000149011612, the nearest float widened
  // back to double.
  const Case cases[] = {
      {0.1, 0.3, 0.10000000149011612, 0.30000001192092896},
      {-0.3, -0.1, -0.30000001192092896, -0.10000000149011612},
      {1.0, -1.0, 1.0, -1.0},
  };
  for (const Case& c : cases) {
    Checkout co;
    co.defs[UVREMAP_PLAIN_TEXTURE_OFFSET_X].u.fs_d.value = c.x;
    co.defs[UVREMAP_PLAIN_TEXTURE_OFFSET_Y].u.fs_d.value = c.y;
    ASSERT_EQ(co.Assign(), PF_Err_NONE);
    EXPECT_EQ(co.record.offsetX, c.wantX);
    EXPECT_EQ(co.record.offsetY, c.wantY);
  }
}

TEST(PlainParamsAssign, TextureSizeIsRoundedDownToWholePixels) {
  struct Case {
    PF_Fixed x, y;
    std::int32_t sizeX, sizeY;
  };
  // Fractions round toward minus infinity: 100.75 gives 100, but -0.5 gives -1 and -65537/65536
  // gives -2, while the two extremes of PF_Fixed give 32767 and -32768.
  const Case cases[] = {
      {100 * 65536 + 49152, 50 * 65536 + 16384, 100, 50},  // (100.75, 50.25)
      {-32768, -65536, -1, -1},                            // (-0.5, -1)
      {-65537, 65535, -2, 0},                              // just below -1, just below 1
      {0x7FFFFFFF, std::int32_t(0x80000000), 32767, -32768},
  };
  for (const Case& c : cases) {
    Checkout co;
    co.defs[UVREMAP_PLAIN_TEXTURE_SIZE].u.td.x_value = c.x;
    co.defs[UVREMAP_PLAIN_TEXTURE_SIZE].u.td.y_value = c.y;
    ASSERT_EQ(co.Assign(), PF_Err_NONE);
    EXPECT_EQ(co.record.sizeX, c.sizeX) << c.x;
    EXPECT_EQ(co.record.sizeY, c.sizeY) << c.y;
  }
}

TEST(PlainParamsAssign, FlagsTilesAndTextureWorld) {
  Checkout co;
  // Any field the conversion leaves alone keeps the 0xAB filler and fails its check.
  std::memset(&co.record, 0xAB, sizeof co.record);  // every field rewritten
  co.defs[UVREMAP_PLAIN_REPEAT_TEXTURE].u.bd.value = 1;
  co.defs[UVREMAP_PLAIN_USE_ORIGINAL_ALPHA].u.bd.value = 0;
  // A checkbox counts only when its value is above zero: -1 gives 0 here and 2 gives 1 below.
  co.defs[UVREMAP_PLAIN_USE_SUBSAMPLING].u.bd.value = -1;  // signed: not above 0
  co.defs[UVREMAP_PLAIN_TILE_X].u.sd.value = 3;
  co.defs[UVREMAP_PLAIN_TILE_Y].u.sd.value = 10;
  ASSERT_EQ(co.Assign(), PF_Err_NONE);
  EXPECT_EQ(co.record.repeat, 1);
  EXPECT_EQ(co.record.useOriginalAlpha, 0);
  EXPECT_EQ(co.record.useSubsampling, 0);
  EXPECT_EQ(co.record.tileX, 3);
  EXPECT_EQ(co.record.tileY, 10);
  // The record points into the checked-out layer definition rather than holding a copy of it.
  EXPECT_EQ(co.record.texture, &co.defs[UVREMAP_PLAIN_TEXTURE_IMAGE].u.ld);
  // Untouched defaults still convert: 0x640000 becomes size 100, and slider 100 becomes mix 1.
  EXPECT_EQ(co.record.sizeX, 100);
  EXPECT_EQ(co.record.offsetX, 0.0);
  EXPECT_EQ(co.record.mix, 1.0f);

  // Reusing the same record shows that each flag is written in both directions, not only set.
  co.defs[UVREMAP_PLAIN_REPEAT_TEXTURE].u.bd.value = 0;
  co.defs[UVREMAP_PLAIN_USE_ORIGINAL_ALPHA].u.bd.value = 1;
  co.defs[UVREMAP_PLAIN_USE_SUBSAMPLING].u.bd.value = 2;
  ASSERT_EQ(co.Assign(), PF_Err_NONE);
  EXPECT_EQ(co.record.repeat, 0);
  EXPECT_EQ(co.record.useOriginalAlpha, 1);
  EXPECT_EQ(co.record.useSubsampling, 1);
}

TEST(PlainParamsAssign, RefusesWithoutARecordOrDefinitions) {
  Checkout co;
  // Snapshot used to show that a refused call leaves the definitions unchanged.
  const PF_ParamDef before = co.defs[UVREMAP_PLAIN_MIX];
  co.rd.effectData = nullptr;
  EXPECT_EQ(co.Assign(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(std::memcmp(&before, &co.defs[UVREMAP_PLAIN_MIX], sizeof before), 0);

  // A missing definition is refused before the record is touched.
  Checkout partial;
  // The 0x5C filler plus memcmp catches a write to any byte of the record.
  std::memset(&partial.record, 0x5C, sizeof partial.record);
  const EffectData untouched = partial.record;
  // Only the last definition is missing, so every definition must be checked before any field is
  // written.
  partial.params[UVREMAP_PLAIN_USE_SUBSAMPLING] = nullptr;
  EXPECT_EQ(partial.Assign(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(std::memcmp(&untouched, &partial.record, sizeof untouched), 0);
}

}  // namespace
