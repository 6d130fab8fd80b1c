// qv-Mapvex Pro parameters (PF_Cmd_PARAMS_SETUP).
//
// The index of each parameter is also its disk id: saved projects find their
// values by it, so neither the order nor the ids may ever change.
#include "shell/params.h"

#include "uv_remap/pro/settings.h"

namespace uvremap_pro {
namespace {

namespace param = shell::param;

// Display flag for the percentage sliders: zoom, offset, blend, overlap and mix.
constexpr PF_ValueDisplayFlags kPct = PF_ValueDisplayFlag_PERCENT;
// Display flag for the sliders shown as plain numbers: contrast and tile.
constexpr PF_ValueDisplayFlags kNone = PF_ValueDisplayFlag_NONE;

// Float sliders: name, valid and slider range, default, precision, display.
// Points: the default in whole percent of the layer.
constexpr shell::ParamRow kParams[] = {
    param::Layer(UVREMAP_TEXTURE_IMAGE, "Texture Image"),
    param::Popup(UVREMAP_OUTPUT, "Output", "UV|Texture|Final", 3, UVREMAP_MODE_FINAL + 1),
    param::GroupStart(UVREMAP_UV_SETTINGS_START, "UV Settings"),
    param::FloatSlider(UVREMAP_CONTRAST_U, "Contrast U", -100, 100, 0, 2, kNone),
    param::FloatSlider(UVREMAP_CONTRAST_V, "Contrast V", -100, 100, 0, 2, kNone),
    param::Checkbox(UVREMAP_INVERT_U, "Invert U", false),
    param::Checkbox(UVREMAP_INVERT_V, "Invert V", true),
    param::GroupEnd(UVREMAP_UV_SETTINGS_END),
    param::GroupStart(UVREMAP_TEXTURE_SETTINGS_START, "Texture Settings"),
    param::Point(UVREMAP_TOP_LEFT_CORNER, "Top-Left Corner", 0, 0),
    param::Point(UVREMAP_BOTTOM_RIGHT_CORNER, "Bottom-Right Corner", 100, 100),
    param::Point(UVREMAP_ANCHOR, "Anchor", 50, 50),
    param::Angle(UVREMAP_ANGLE, "Angle"),
    param::FloatSlider(UVREMAP_ZOOM_X, "Zoom X", 1, 500, 100, 2, kPct),
    param::FloatSlider(UVREMAP_ZOOM_Y, "Zoom Y", 1, 500, 100, 2, kPct),
    param::FloatSlider(UVREMAP_OFFSET_X, "Offset X", -1, 1, 0, 2, kPct),
    param::FloatSlider(UVREMAP_OFFSET_Y, "Offset Y", -1, 1, 0, 2, kPct),
    param::Checkbox(UVREMAP_REPEAT_X, "Repeat X", false),
    param::Checkbox(UVREMAP_REPEAT_Y, "Repeat Y", false),
    param::Checkbox(UVREMAP_MIRROR_X, "Mirror X", false),
    param::Checkbox(UVREMAP_MIRROR_Y, "Mirror Y", false),
    param::FloatSlider(UVREMAP_BLEND_X, "Blend X", 0, 100, 0, 0, kPct),
    param::FloatSlider(UVREMAP_BLEND_Y, "Blend Y", 0, 100, 0, 0, kPct),
    param::GroupEnd(UVREMAP_TEXTURE_SETTINGS_END),
    param::GroupStart(UVREMAP_TILE_SETTINGS_START, "Tile Settings"),
    param::FloatSlider(UVREMAP_TILE_X, "Tile X", 0.1f, 10, 1, 1, kNone),
    param::FloatSlider(UVREMAP_TILE_Y, "Tile Y", 0.1f, 10, 1, 1, kNone),
    param::FloatSlider(UVREMAP_OVERLAP_X, "Overlap X", 0, 100, 0, 0, kPct),
    param::FloatSlider(UVREMAP_OVERLAP_Y, "Overlap Y", 0, 100, 0, 0, kPct),
    param::Checkbox(UVREMAP_TILE_MIRROR_X, "Mirror X", false),
    param::Checkbox(UVREMAP_TILE_MIRROR_Y, "Mirror Y", false),
    param::GroupEnd(UVREMAP_TILE_SETTINGS_END),
    param::Checkbox(UVREMAP_KEEP_ALPHA, "Keep Alpha", true),
    param::FloatSlider(UVREMAP_MIX, "Mix", 0, 100, 100, 2, kPct),
    param::Checkbox(UVREMAP_USE_SUBSAMPLING, "Use Subsampling", true),
};
// The check runs at compile time, so a row that is missing, extra or out of place stops the build
// instead of loading saved values into the wrong parameters. Since the ids may never change, a new
// parameter can only take a new last index, with its row at the end.
static_assert(shell::IsParamTable(kParams, UVREMAP_NUM_PARAMS),
              "one row for each of parameters 1 to 35, in index order");

}  // namespace

// The parameter array and the output world are not used: every definition comes from kParams.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  // The shell adds the rows of kParams to the host, and its error code is returned unchanged as
  // the result of the command.
  return shell::AddParams(in_data, out_data, kParams);
}

}  // namespace uvremap_pro
