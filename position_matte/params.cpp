// PF_Cmd_PARAMS_SETUP: the nine parameters of the matte, in index order. Saved
// projects store the values by index, and the defaults below are what a new
// instance renders with.
#include "position_matte/effect.h"

namespace matte {
namespace {

// A cleared definition of the given type and name. Every field that the
// callers don't set stays zero.
PF_ParamDef NewDef(PF_InData* in_data, PF_ParamType type, const char* name) {
  PF_ParamDef def{};
  def.param_type = type;
  in_data->utils->ansi.strcpy(def.name, name);
  return def;
}

PF_Err Add(PF_InData* in_data, PF_ParamDef* def, PF_ParamIndex index) {
  def->uu.id = index;
  return in_data->inter.add_param(in_data->effect_ref, -1, def);
}

PF_Err AddPopup(PF_InData* in_data, PF_ParamIndex index, const char* name, A_short choices,
                A_short dephault, const char* names) {
  PF_ParamDef def = NewDef(in_data, PF_Param_POPUP, name);
  def.u.pd.value = dephault;
  def.u.pd.num_choices = choices;
  def.u.pd.dephault = dephault;
  def.u.pd.u.namesptr = names;
  return Add(in_data, &def, index);
}

// value holds the default widened to 64 bits, dephault the 32-bit default.
PF_Err AddFloatSlider(PF_InData* in_data, PF_ParamIndex index, const char* name, float min,
                      float max, float dephault, PF_ValueDisplayFlags display_flags) {
  PF_ParamDef def = NewDef(in_data, PF_Param_FLOAT_SLIDER, name);
  PF_FloatSliderDef& fs = def.u.fs_d;
  fs.value = static_cast<double>(dephault);
  fs.valid_min = min;
  fs.valid_max = max;
  fs.slider_min = min;
  fs.slider_max = max;
  fs.dephault = dephault;
  fs.precision = 2;
  fs.display_flags = display_flags;
  fs.curve_tolerance = AEFX_AUDIO_DEFAULT_CURVE_TOLERANCE;
  return Add(in_data, &def, index);
}

PF_Err AddColor(PF_InData* in_data, PF_ParamIndex index, const char* name, PF_Pixel dephault) {
  PF_ParamDef def = NewDef(in_data, PF_Param_COLOR, name);
  def.u.cd.value = dephault;
  def.u.cd.dephault = dephault;
  return Add(in_data, &def, index);
}

}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  constexpr float kRadiusMin = 0.0001f;
  constexpr PF_Pixel kOpaqueBlack = {255, 0, 0, 0};
  PF_Err err = PF_Err_NONE;
  if ((err = AddPopup(in_data, MATTE_LUMA_MODE, "Luma Mode", 2, 1, "sRGB|Linear")) ||
      (err = AddColor(in_data, MATTE_POINT, "Point on the object", kOpaqueBlack)) ||
      (err = AddFloatSlider(in_data, MATTE_RADIUS_X, "Radius Selection X", kRadiusMin, 100.0f, 1.0f,
                            PF_ValueDisplayFlag_NONE)) ||
      (err = AddFloatSlider(in_data, MATTE_RADIUS_Y, "Radius Selection Y", kRadiusMin, 100.0f, 1.0f,
                            PF_ValueDisplayFlag_NONE)) ||
      (err = AddFloatSlider(in_data, MATTE_RADIUS_Z, "Radius Selection Z", kRadiusMin, 100.0f, 1.0f,
                            PF_ValueDisplayFlag_NONE)) ||
      (err = AddFloatSlider(in_data, MATTE_FALLOFF, "FallOff", 1.0f, 10.0f, 5.0f,
                            PF_ValueDisplayFlag_NONE)) ||
      (err = AddFloatSlider(in_data, MATTE_HARDNESS, "Hardness", 0.0f, 1.0f, 0.85f,
                            PF_ValueDisplayFlag_NONE)) ||
      (err = AddFloatSlider(in_data, MATTE_MIX, "Mix", 0.0f, 100.0f, 100.0f,
                            PF_ValueDisplayFlag_PERCENT)) ||
      (err =
           AddPopup(in_data, MATTE_OUTPUT, "Output", 2, 2, "Position Pass (Input)|Final Output"))) {
    return err;
  }
  out_data->num_params = MATTE_NUM_PARAMS;
  return PF_Err_NONE;
}

}  // namespace matte
