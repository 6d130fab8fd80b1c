// Parameters, declared and read the same way by every effect.
//
// Declaring: an effect lists its parameters as one table of ParamRow, a row
// per parameter in index order from index 1 (index 0 is the input layer,
// which the host supplies), each row made by a function of shell::param. Its
// ParamsSetup is one call of AddParams, and a static_assert of IsParamTable
// keeps the table in step with the effect's parameter indices.
//
// Reading: ParamsAssign starts with CheckAssignInputs, the one rule for a
// missing record or definition, and converts the checked-out values with the
// readers below. Their arithmetic is exact to the bit: saved projects render
// through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host_api/effect_api.h"

namespace shell {

// ---------------------------------------------------------------------------
// 16.16 fixed point (PF_Fixed)
// ---------------------------------------------------------------------------

// The whole part of a 16.16 value rounded toward minus infinity, which is its
// signed upper 16 bits: 100.75 gives 100, -0.25 and -1 give -1. A division
// rather than a shift, so that it does not rest on how a compiler shifts a
// negative number.
constexpr std::int32_t FixedFloor(PF_Fixed v) {
  const std::int32_t q = v / 65536;
  return v % 65536 < 0 ? q - 1 : q;
}

// A whole number (-32768 to 32767) as 16.16.
constexpr PF_Fixed WholeToFixed(std::int32_t whole) { return whole * 65536; }

static_assert(FixedFloor(-1) == -1 && FixedFloor(-65536) == -1 && FixedFloor(-65537) == -2 &&
                  FixedFloor(65535) == 0 && FixedFloor(INT32_MIN) == -32768 &&
                  FixedFloor(INT32_MAX) == 32767,
              "the floor of the 16.16 value");
static_assert(WholeToFixed(100) == 0x00640000 && FixedFloor(WholeToFixed(-7)) == -7,
              "a whole number shifted into the upper 16 bits");

// ---------------------------------------------------------------------------
// Declaring parameters
// ---------------------------------------------------------------------------

enum class ParamKind : std::uint8_t {
  kLayer,
  kPopup,
  kGroupStart,
  kGroupEnd,
  kFloatSlider,
  kSlider,
  kCheckbox,
  kPoint,
  kAngle,
  kColor,
};

// One parameter as the host receives it. Only the fields of its kind are
// used; the host's record starts all zero, so every field a row does not
// name stays 0.
struct ParamRow {
  PF_ParamIndex index;  // position in the parameter array and disk id (uu.id)
  ParamKind kind;
  const char* name;
  // kFloatSlider: valid and slider range, default, precision, display flags.
  PF_FpShort floatMin, floatMax, floatDefault;
  PF_Precision precision;
  PF_ValueDisplayFlags display;
  // kSlider: valid and slider range and default.
  A_long intMin, intMax, intDefault;
  // kPopup: the choices "A|B|C", how many there are, the default (from 1).
  const char* choiceNames;
  A_short choiceCount, choiceDefault;
  // kCheckbox: on by default.
  bool on;
  // kPoint: the default in whole percent of the layer.
  A_long xPercent, yPercent;
  // kColor: the default.
  PF_Pixel color;
};

// The rows, one function per kind.
namespace param {

constexpr ParamRow Row(PF_ParamIndex index, ParamKind kind, const char* name) {
  ParamRow r{};
  r.index = index;
  r.kind = kind;
  r.name = name;
  return r;
}

// A layer chooser whose default is the effect's own layer.
constexpr ParamRow Layer(PF_ParamIndex index, const char* name) {
  return Row(index, ParamKind::kLayer, name);
}

constexpr ParamRow Popup(PF_ParamIndex index, const char* name, const char* choices, A_short count,
                         A_short dflt) {
  ParamRow r = Row(index, ParamKind::kPopup, name);
  r.choiceNames = choices;
  r.choiceCount = count;
  r.choiceDefault = dflt;
  return r;
}

// The parameters after a group start belong to it up to its group end.
constexpr ParamRow GroupStart(PF_ParamIndex index, const char* name) {
  return Row(index, ParamKind::kGroupStart, name);
}

constexpr ParamRow GroupEnd(PF_ParamIndex index) { return Row(index, ParamKind::kGroupEnd, ""); }

constexpr ParamRow FloatSlider(PF_ParamIndex index, const char* name, PF_FpShort min,
                               PF_FpShort max, PF_FpShort dflt, PF_Precision precision,
                               PF_ValueDisplayFlags display) {
  ParamRow r = Row(index, ParamKind::kFloatSlider, name);
  r.floatMin = min;
  r.floatMax = max;
  r.floatDefault = dflt;
  r.precision = precision;
  r.display = display;
  return r;
}

// An integer slider.
constexpr ParamRow Slider(PF_ParamIndex index, const char* name, A_long min, A_long max,
                          A_long dflt) {
  ParamRow r = Row(index, ParamKind::kSlider, name);
  r.intMin = min;
  r.intMax = max;
  r.intDefault = dflt;
  return r;
}

constexpr ParamRow Checkbox(PF_ParamIndex index, const char* name, bool on) {
  ParamRow r = Row(index, ParamKind::kCheckbox, name);
  r.on = on;
  return r;
}

constexpr ParamRow Point(PF_ParamIndex index, const char* name, A_long xPercent, A_long yPercent) {
  ParamRow r = Row(index, ParamKind::kPoint, name);
  r.xPercent = xPercent;
  r.yPercent = yPercent;
  return r;
}

// An angle whose default is 0 degrees.
constexpr ParamRow Angle(PF_ParamIndex index, const char* name) {
  return Row(index, ParamKind::kAngle, name);
}

constexpr ParamRow Color(PF_ParamIndex index, const char* name, PF_Pixel dflt) {
  ParamRow r = Row(index, ParamKind::kColor, name);
  r.color = dflt;
  return r;
}

}  // namespace param

namespace detail {

constexpr std::size_t Length(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

constexpr A_long CountChoices(const char* s) {
  A_long n = 1;
  for (std::size_t i = 0; s[i] != '\0'; ++i)
    if (s[i] == '|') ++n;
  return n;
}

constexpr bool RowIsSound(const ParamRow& r) {
  if (r.name == nullptr || Length(r.name) > std::size_t(PF_MAX_EFFECT_PARAM_NAME_LEN)) return false;
  switch (r.kind) {
    case ParamKind::kPopup:
      return r.choiceNames != nullptr && CountChoices(r.choiceNames) == r.choiceCount &&
             r.choiceDefault >= 1 && r.choiceDefault <= r.choiceCount;
    case ParamKind::kFloatSlider:
      return r.floatMin <= r.floatDefault && r.floatDefault <= r.floatMax;
    case ParamKind::kSlider:
      return r.intMin <= r.intDefault && r.intDefault <= r.intMax;
    case ParamKind::kPoint:
      return r.xPercent > -32768 && r.xPercent < 32768 && r.yPercent > -32768 && r.yPercent < 32768;
    default:
      return true;
  }
}

// One host record from a row, over whatever the record held before.
inline void FillParamDef(PF_InData* in_data, const ParamRow& r, PF_ParamDef* def) {
  std::memset(def, 0, sizeof *def);
  def->uu.id = r.index;
  in_data->utils->ansi.strcpy(def->name, r.name);
  switch (r.kind) {
    case ParamKind::kLayer:
      def->param_type = PF_Param_LAYER;
      def->u.ld.dephault = PF_LayerDefault_MYSELF;
      break;
    case ParamKind::kPopup:
      def->param_type = PF_Param_POPUP;
      def->u.pd.num_choices = r.choiceCount;
      def->u.pd.dephault = r.choiceDefault;
      def->u.pd.value = r.choiceDefault;
      def->u.pd.u.namesptr = r.choiceNames;
      break;
    case ParamKind::kGroupStart:
      def->param_type = PF_Param_GROUP_START;
      break;
    case ParamKind::kGroupEnd:
      def->param_type = PF_Param_GROUP_END;
      break;
    case ParamKind::kFloatSlider: {
      // value holds the default widened to double, dephault the float.
      PF_FloatSliderDef& fs = def->u.fs_d;
      def->param_type = PF_Param_FLOAT_SLIDER;
      fs.valid_min = fs.slider_min = r.floatMin;
      fs.valid_max = fs.slider_max = r.floatMax;
      fs.value = static_cast<PF_FpLong>(r.floatDefault);
      fs.dephault = r.floatDefault;
      fs.precision = r.precision;
      fs.display_flags = r.display;
      fs.curve_tolerance = AEFX_AUDIO_DEFAULT_CURVE_TOLERANCE;
      break;
    }
    case ParamKind::kSlider: {
      PF_SliderDef& sd = def->u.sd;
      def->param_type = PF_Param_SLIDER;
      sd.valid_min = sd.slider_min = r.intMin;
      sd.valid_max = sd.slider_max = r.intMax;
      sd.value = sd.dephault = r.intDefault;
      break;
    }
    case ParamKind::kCheckbox:
      def->param_type = PF_Param_CHECKBOX;
      def->u.bd.value = r.on ? 1 : 0;
      def->u.bd.dephault = r.on ? 1 : 0;
      def->u.bd.u.nameptr = "";  // no label beside the box
      break;
    case ParamKind::kPoint:
      def->param_type = PF_Param_POINT;
      def->u.td.x_value = def->u.td.x_dephault = WholeToFixed(r.xPercent);
      def->u.td.y_value = def->u.td.y_dephault = WholeToFixed(r.yPercent);
      break;
    case ParamKind::kAngle:
      def->param_type = PF_Param_ANGLE;
      break;
    case ParamKind::kColor:
      def->param_type = PF_Param_COLOR;
      def->u.cd.value = def->u.cd.dephault = r.color;
      break;
  }
}

}  // namespace detail

// True when `rows` holds one row for each parameter from 1 to numParams - 1
// (numParams counts the input layer), in index order, every name fits the
// host's name field, every default lies in its range and every popup has as
// many choice names as it says.
template <std::size_t N>
constexpr bool IsParamTable(const ParamRow (&rows)[N], A_long numParams) {
  if (A_long(N) != numParams - 1) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].index != A_long(i + 1) || !detail::RowIsSound(rows[i])) return false;
  return true;
}

// PF_Cmd_PARAMS_SETUP from a table: each row in turn becomes one cleared
// definition, named through the host's string copy and handed to add_param
// with index -1 (append). The host's first error is returned at once: the
// later rows are not added and num_params is not written. After the last row
// num_params is the row count plus the input layer.
template <std::size_t N>
PF_Err AddParams(PF_InData* in_data, PF_OutData* out_data, const ParamRow (&rows)[N]) {
  PF_ParamDef def;
  for (const ParamRow& r : rows) {
    detail::FillParamDef(in_data, r, &def);
    if (const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
  }
  out_data->num_params = A_long(N + 1);
  return PF_Err_NONE;
}

// ---------------------------------------------------------------------------
// Reading checked-out values
// ---------------------------------------------------------------------------

// What every ParamsAssign does when something is missing: without a
// RenderData, a settings record behind it, the parameter array or any of the
// definitions 1 to numParams - 1, it returns PF_Err_INTERNAL_STRUCT_DAMAGED
// and writes nothing. The record is tested first, so without one no
// definition is read. (The render commands always hand over a record and
// every definition, and ignore the result.)
template <class RenderData>
PF_Err CheckAssignInputs(PF_ParamDef* const params[], A_long numParams, const RenderData* rd) {
  if (rd == nullptr || rd->effectData == nullptr || params == nullptr)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  for (A_long i = 1; i < numParams; ++i)
    if (params[i] == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  return PF_Err_NONE;
}

// A checkbox is on when its value is above 0 as a signed number.
inline bool IsChecked(const PF_ParamDef* def) { return def->u.bd.value > 0; }

// A popup's choice counted from 0: its value, which the host counts from 1,
// minus 1. A value outside the choices gives a number outside them too;
// INT32_MIN, which has no number below it, gives INT32_MAX (the bits a
// wrapping subtraction would give).
inline std::int32_t PopupChoice(const PF_ParamDef* def) {
  const std::int64_t choice = std::int64_t(def->u.pd.value) - 1;
  return choice < INT32_MIN ? INT32_MAX : std::int32_t(choice);
}

// A float slider's value rounded to single precision (to nearest).
inline float SliderValue(const PF_ParamDef* def) { return static_cast<float>(def->u.fs_d.value); }

// A percent slider as a fraction: the single-precision value times 0.01f in
// single precision. A multiplication, not a division by 100: 100 gives
// exactly 1, 10 gives 0.099999994f where 10 / 100.0f is 0.1f.
inline float SliderFraction(const PF_ParamDef* def) { return SliderValue(def) * 0.01f; }

}  // namespace shell
