// PF_Cmd_PARAMS_SETUP: the nine parameters of the matte, in index order. Saved
// projects store the values by index, and the defaults below are what a new
// instance renders with.
#include "shell/params.h"

#include "position_matte/settings.h"

namespace matte {
namespace {

namespace param = shell::param;

constexpr float kRadiusMin = 0.0001f;
constexpr PF_Pixel kOpaqueBlack = {255, 0, 0, 0};
constexpr PF_ValueDisplayFlags kNone = PF_ValueDisplayFlag_NONE;

// Float sliders: name, valid and slider range, default, precision, display.
// The Hardness default is the float 0.85f (its value the float widened).
constexpr shell::ParamRow kParams[] = {
    param::Popup(MATTE_LUMA_MODE, "Luma Mode", "sRGB|Linear", 2, 1),
    param::Color(MATTE_POINT, "Point on the object", kOpaqueBlack),
    param::FloatSlider(MATTE_RADIUS_X, "Radius Selection X", kRadiusMin, 100, 1, 2, kNone),
    param::FloatSlider(MATTE_RADIUS_Y, "Radius Selection Y", kRadiusMin, 100, 1, 2, kNone),
    param::FloatSlider(MATTE_RADIUS_Z, "Radius Selection Z", kRadiusMin, 100, 1, 2, kNone),
    param::FloatSlider(MATTE_FALLOFF, "FallOff", 1, 10, 5, 2, kNone),
    param::FloatSlider(MATTE_HARDNESS, "Hardness", 0, 1, 0.85f, 2, kNone),
    param::FloatSlider(MATTE_MIX, "Mix", 0, 100, 100, 2, PF_ValueDisplayFlag_PERCENT),
    param::Popup(MATTE_OUTPUT, "Output", "Position Pass (Input)|Final Output", 2, 2),
};
static_assert(shell::IsParamTable(kParams, MATTE_NUM_PARAMS),
              "one row for each of parameters 1 to 9, in index order");

}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  return shell::AddParams(in_data, out_data, kParams);
}

}  // namespace matte
