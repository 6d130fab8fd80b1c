// qv-Mapvex parameter list. Saved projects hold the values by index and id,
// so the order, ids and definitions below must not change.
#include <cstring>

#include "uv_remap/plain/effect.h"

namespace uvremap_plain {
namespace {

// A cleared definition with its type, name and id set.
PF_ParamDef Begin(PF_InData* in_data, PF_ParamType type, const char* name, PF_ParamIndex id) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.param_type = type;
  in_data->utils->ansi.strcpy(def.name, name);
  def.uu.id = id;
  return def;
}

PF_ParamDef Layer(PF_InData* in_data, const char* name, PF_ParamIndex id) {
  PF_ParamDef def = Begin(in_data, PF_Param_LAYER, name, id);
  def.u.ld.dephault = PF_LayerDefault_MYSELF;
  return def;
}

// A point control read as a size: 100 percent of the layer in each axis.
PF_ParamDef Point(PF_InData* in_data, const char* name, PF_ParamIndex id) {
  PF_ParamDef def = Begin(in_data, PF_Param_POINT, name, id);
  const PF_Fixed hundred = PF_Fixed(100) << 16;
  def.u.td.x_value = hundred;
  def.u.td.x_dephault = hundred;
  def.u.td.y_value = hundred;
  def.u.td.y_dephault = hundred;
  def.u.td.restrict_bounds = 0;
  return def;
}

PF_ParamDef FloatSlider(PF_InData* in_data, const char* name, PF_ParamIndex id, float lo,
                        float hi, float dflt, PF_ValueDisplayFlags display) {
  PF_ParamDef def = Begin(in_data, PF_Param_FLOAT_SLIDER, name, id);
  def.u.fs_d.value = static_cast<PF_FpLong>(dflt);
  def.u.fs_d.dephault = dflt;
  def.u.fs_d.valid_min = lo;
  def.u.fs_d.valid_max = hi;
  def.u.fs_d.slider_min = lo;
  def.u.fs_d.slider_max = hi;
  def.u.fs_d.precision = 2;
  def.u.fs_d.display_flags = display;
  def.u.fs_d.fs_flags = 0;
  def.u.fs_d.curve_tolerance = AEFX_AUDIO_DEFAULT_CURVE_TOLERANCE;
  return def;
}

PF_ParamDef Checkbox(PF_InData* in_data, const char* name, PF_ParamIndex id, bool on) {
  PF_ParamDef def = Begin(in_data, PF_Param_CHECKBOX, name, id);
  def.u.bd.value = on ? 1 : 0;
  def.u.bd.dephault = on ? 1 : 0;
  def.u.bd.u.nameptr = "";
  return def;
}

PF_ParamDef IntSlider(PF_InData* in_data, const char* name, PF_ParamIndex id) {
  PF_ParamDef def = Begin(in_data, PF_Param_SLIDER, name, id);
  def.u.sd.value = 1;
  def.u.sd.dephault = 1;
  def.u.sd.valid_min = 1;
  def.u.sd.valid_max = 10;
  def.u.sd.slider_min = 1;
  def.u.sd.slider_max = 10;
  return def;
}

// The definition of parameter `index`, built when it is added.
PF_ParamDef Define(PF_InData* in_data, PF_ParamIndex index) {
  switch (index) {
    case UVREMAP_PLAIN_TEXTURE_IMAGE:
      return Layer(in_data, "Texture Image", index);
    case UVREMAP_PLAIN_TEXTURE_SIZE:
      return Point(in_data, "Texture Size", index);
    case UVREMAP_PLAIN_TEXTURE_OFFSET_X:
      return FloatSlider(in_data, "Texture Offset X", index, -1.0f, 1.0f, 0.0f,
                         PF_ValueDisplayFlag_NONE);
    case UVREMAP_PLAIN_TEXTURE_OFFSET_Y:
      return FloatSlider(in_data, "Texture Offset Y", index, -1.0f, 1.0f, 0.0f,
                         PF_ValueDisplayFlag_NONE);
    case UVREMAP_PLAIN_REPEAT_TEXTURE:
      return Checkbox(in_data, "Repeat Texture", index, false);
    case UVREMAP_PLAIN_TILE_X:
      return IntSlider(in_data, "Tile X", index);
    case UVREMAP_PLAIN_TILE_Y:
      return IntSlider(in_data, "Tile Y", index);
    case UVREMAP_PLAIN_USE_ORIGINAL_ALPHA:
      return Checkbox(in_data, "Use Original Alpha", index, true);
    case UVREMAP_PLAIN_MIX:
      return FloatSlider(in_data, "Mix", index, 0.0f, 100.0f, 100.0f,
                         PF_ValueDisplayFlag_PERCENT);
    default:  // UVREMAP_PLAIN_USE_SUBSAMPLING
      return Checkbox(in_data, "Use Subsampling", index, true);
  }
}

}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  for (PF_ParamIndex i = UVREMAP_PLAIN_TEXTURE_IMAGE; i < UVREMAP_PLAIN_NUM_PARAMS; ++i) {
    PF_ParamDef def = Define(in_data, i);
    const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    if (err != PF_Err_NONE) return err;  // later parameters are not added
  }
  out_data->num_params = UVREMAP_PLAIN_NUM_PARAMS;
  return PF_Err_NONE;
}

}  // namespace uvremap_plain
