// qv-Mapvex Pro parameters (PF_Cmd_PARAMS_SETUP).
//
// The index of each parameter is also its disk id: saved projects find their
// values by it, so neither the order nor the ids may ever change.
#include <cstring>

#include "uv_remap/pro/effect.h"

namespace uvremap_pro {
namespace {

enum class Kind { Layer, Popup, GroupStart, GroupEnd, Float, Checkbox, Point, Angle };

// One row per parameter. Float sliders use min/max/dflt/precision/display;
// checkboxes dflt (0 or 1); points px/py in whole percent of the layer.
struct ParamRow {
  PF_ParamIndex index;
  Kind kind;
  const char* name;
  float min, max, dflt;
  PF_Precision precision;
  PF_ValueDisplayFlags display;
  A_long px, py;
};

constexpr PF_ValueDisplayFlags kPct = PF_ValueDisplayFlag_PERCENT;
constexpr PF_ValueDisplayFlags kNone = PF_ValueDisplayFlag_NONE;

constexpr ParamRow kRows[] = {
    {UVREMAP_TEXTURE_IMAGE, Kind::Layer, "Texture Image", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_OUTPUT, Kind::Popup, "Output", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_UV_SETTINGS_START, Kind::GroupStart, "UV Settings", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_CONTRAST_U, Kind::Float, "Contrast U", -100, 100, 0, 2, kNone, 0, 0},
    {UVREMAP_CONTRAST_V, Kind::Float, "Contrast V", -100, 100, 0, 2, kNone, 0, 0},
    {UVREMAP_INVERT_U, Kind::Checkbox, "Invert U", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_INVERT_V, Kind::Checkbox, "Invert V", 0, 0, 1, 0, kNone, 0, 0},
    {UVREMAP_UV_SETTINGS_END, Kind::GroupEnd, "", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_TEXTURE_SETTINGS_START, Kind::GroupStart, "Texture Settings", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_TOP_LEFT_CORNER, Kind::Point, "Top-Left Corner", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_BOTTOM_RIGHT_CORNER, Kind::Point, "Bottom-Right Corner", 0, 0, 0, 0, kNone, 100, 100},
    {UVREMAP_ANCHOR, Kind::Point, "Anchor", 0, 0, 0, 0, kNone, 50, 50},
    {UVREMAP_ANGLE, Kind::Angle, "Angle", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_ZOOM_X, Kind::Float, "Zoom X", 1, 500, 100, 2, kPct, 0, 0},
    {UVREMAP_ZOOM_Y, Kind::Float, "Zoom Y", 1, 500, 100, 2, kPct, 0, 0},
    {UVREMAP_OFFSET_X, Kind::Float, "Offset X", -1, 1, 0, 2, kPct, 0, 0},
    {UVREMAP_OFFSET_Y, Kind::Float, "Offset Y", -1, 1, 0, 2, kPct, 0, 0},
    {UVREMAP_REPEAT_X, Kind::Checkbox, "Repeat X", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_REPEAT_Y, Kind::Checkbox, "Repeat Y", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_MIRROR_X, Kind::Checkbox, "Mirror X", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_MIRROR_Y, Kind::Checkbox, "Mirror Y", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_BLEND_X, Kind::Float, "Blend X", 0, 100, 0, 0, kPct, 0, 0},
    {UVREMAP_BLEND_Y, Kind::Float, "Blend Y", 0, 100, 0, 0, kPct, 0, 0},
    {UVREMAP_TEXTURE_SETTINGS_END, Kind::GroupEnd, "", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_TILE_SETTINGS_START, Kind::GroupStart, "Tile Settings", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_TILE_X, Kind::Float, "Tile X", 0.1f, 10, 1, 1, kNone, 0, 0},
    {UVREMAP_TILE_Y, Kind::Float, "Tile Y", 0.1f, 10, 1, 1, kNone, 0, 0},
    {UVREMAP_OVERLAP_X, Kind::Float, "Overlap X", 0, 100, 0, 0, kPct, 0, 0},
    {UVREMAP_OVERLAP_Y, Kind::Float, "Overlap Y", 0, 100, 0, 0, kPct, 0, 0},
    {UVREMAP_TILE_MIRROR_X, Kind::Checkbox, "Mirror X", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_TILE_MIRROR_Y, Kind::Checkbox, "Mirror Y", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_TILE_SETTINGS_END, Kind::GroupEnd, "", 0, 0, 0, 0, kNone, 0, 0},
    {UVREMAP_KEEP_ALPHA, Kind::Checkbox, "Keep Alpha", 0, 0, 1, 0, kNone, 0, 0},
    {UVREMAP_MIX, Kind::Float, "Mix", 0, 100, 100, 2, kPct, 0, 0},
    {UVREMAP_USE_SUBSAMPLING, Kind::Checkbox, "Use Subsampling", 0, 0, 1, 0, kNone, 0, 0},
};
static_assert(sizeof kRows / sizeof kRows[0] == UVREMAP_NUM_PARAMS - 1,
              "one row for every parameter after the input layer");

constexpr bool RowsInIndexOrder() {
  for (PF_ParamIndex i = 0; i < UVREMAP_NUM_PARAMS - 1; ++i)
    if (kRows[i].index != i + 1) return false;
  return true;
}
static_assert(RowsInIndexOrder(), "rows are listed in index order, ids 1 to 35");

constexpr bool NamesFit() {
  for (const ParamRow& r : kRows) {
    int n = 0;
    while (r.name[n] != '\0') ++n;
    if (n > PF_MAX_EFFECT_PARAM_NAME_LEN) return false;
  }
  return true;
}
static_assert(NamesFit(), "parameter names fit the host's name field");

constexpr const char* kOutputChoices = "UV|Texture|Final";
constexpr PF_Fixed PercentToFixed(A_long pct) { return pct << 16; }

void Fill(const ParamRow& r, PF_InData* in_data, PF_ParamDef* def) {
  std::memset(def, 0, sizeof *def);
  def->uu.id = r.index;
  in_data->utils->ansi.strcpy(def->name, r.name);
  switch (r.kind) {
    case Kind::Layer:
      def->param_type = PF_Param_LAYER;
      def->u.ld.dephault = PF_LayerDefault_MYSELF;
      break;
    case Kind::Popup:
      def->param_type = PF_Param_POPUP;
      def->u.pd.num_choices = 3;
      def->u.pd.dephault = UVREMAP_MODE_FINAL + 1;
      def->u.pd.value = UVREMAP_MODE_FINAL + 1;
      def->u.pd.u.namesptr = kOutputChoices;
      break;
    case Kind::GroupStart:
      def->param_type = PF_Param_GROUP_START;
      break;
    case Kind::GroupEnd:
      def->param_type = PF_Param_GROUP_END;
      break;
    case Kind::Float: {
      PF_FloatSliderDef& fs = def->u.fs_d;
      def->param_type = PF_Param_FLOAT_SLIDER;
      fs.valid_min = fs.slider_min = r.min;
      fs.valid_max = fs.slider_max = r.max;
      fs.value = static_cast<PF_FpLong>(r.dflt);
      fs.dephault = r.dflt;
      fs.precision = r.precision;
      fs.display_flags = r.display;
      fs.curve_tolerance = AEFX_AUDIO_DEFAULT_CURVE_TOLERANCE;
      break;
    }
    case Kind::Checkbox:
      def->param_type = PF_Param_CHECKBOX;
      def->u.bd.value = r.dflt != 0.0f ? 1 : 0;
      def->u.bd.dephault = r.dflt != 0.0f ? 1 : 0;
      def->u.bd.u.nameptr = "";
      break;
    case Kind::Point:
      def->param_type = PF_Param_POINT;
      def->u.td.x_value = def->u.td.x_dephault = PercentToFixed(r.px);
      def->u.td.y_value = def->u.td.y_dephault = PercentToFixed(r.py);
      break;
    case Kind::Angle:
      def->param_type = PF_Param_ANGLE;
      break;
  }
}

}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  PF_ParamDef def;
  for (const ParamRow& r : kRows) {
    Fill(r, in_data, &def);
    if (const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
  }
  out_data->num_params = UVREMAP_NUM_PARAMS;
  return PF_Err_NONE;
}

}  // namespace uvremap_pro
