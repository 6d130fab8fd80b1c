// What every ParamsAssign shares: the one rule for a missing record or
// definition, and the conversion of a popup value into a choice counted
// from 0.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "position_matte/effect.h"
#include "shell/params.h"
#include "uv_remap/plain/effect.h"
#include "uv_remap/pro/effect.h"

namespace {

template <class E>
class MissingInputs : public testing::Test {};

using Effects = testing::Types<uvremap_pro::Effect, uvremap_plain::Effect, matte::Effect>;
TYPED_TEST_SUITE(MissingInputs, Effects);

// Without a record, the parameter array or any one definition the result is
// 512 and no byte of the record changes; with all of them it is 0.
TYPED_TEST(MissingInputs, AreRefusedBeforeTheRecordIsWritten) {
  using E = TypeParam;
  using EffectData = typename E::EffectData;
  using RenderData = typename E::RenderData;
  constexpr A_long n = E::kNumParams;
  constexpr PF_Err kDamaged = PF_Err_INTERNAL_STRUCT_DAMAGED;

  std::vector<PF_ParamDef> defs(n);
  std::memset(defs.data(), 0, defs.size() * sizeof(PF_ParamDef));
  std::vector<PF_ParamDef*> params(n, nullptr), none(n, nullptr);
  for (A_long i = 1; i < n; ++i) params[std::size_t(i)] = &defs[std::size_t(i)];

  EffectData record;
  std::memset(&record, 0x5C, sizeof record);
  const EffectData untouched = record;
  RenderData rd;
  std::memset(&rd, 0, sizeof rd);
  rd.effectData = &record;
  RenderData no_record;
  std::memset(&no_record, 0, sizeof no_record);
  auto assign = [](PF_ParamDef** p, RenderData* r) {
    return E::ParamsAssign(nullptr, nullptr, p, nullptr, nullptr, r);
  };

  EXPECT_EQ(assign(params.data(), nullptr), kDamaged);
  EXPECT_EQ(assign(none.data(), &no_record), kDamaged);  // no definition is read
  EXPECT_EQ(assign(nullptr, &rd), kDamaged);
  for (A_long i = 1; i < n; ++i) {
    SCOPED_TRACE(i);
    params[std::size_t(i)] = nullptr;
    EXPECT_EQ(assign(params.data(), &rd), kDamaged);
    params[std::size_t(i)] = &defs[std::size_t(i)];
  }
  EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
  EXPECT_EQ(assign(params.data(), &rd), PF_Err_NONE);
  EXPECT_NE(std::memcmp(&record, &untouched, sizeof record), 0);
}

// The host counts choices from 1; a value outside the choices gives a number
// outside them. INT_MIN has no number below it: it must still give one
// outside the choices, without overflowing (the sanitizer build would stop).
TEST(PopupChoice, CountsFromZeroAndKeepsOtherValuesOutside) {
  struct Case {
    PF_ParamValue value;
    std::int32_t choice;
  };
  const Case exact[] = {{1, 0}, {2, 1}, {3, 2}, {0, -1}, {-5, -6}, {INT_MAX, INT_MAX - 1}};
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  for (const Case& c : exact) {
    def.u.pd.value = c.value;
    EXPECT_EQ(shell::PopupChoice(&def), c.choice) << c.value;
  }
  def.u.pd.value = INT_MIN;
  const std::int32_t lowest = shell::PopupChoice(&def);
  EXPECT_TRUE(lowest < 0 || lowest > 2) << lowest;
}

}  // namespace
