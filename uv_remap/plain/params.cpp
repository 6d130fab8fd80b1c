// qv-Mapvex parameter list. Saved projects hold the values by index and id,
// so the order, ids and definitions below must not change.
#include "shell/params.h"

#include "uv_remap/plain/settings.h"

namespace uvremap_plain {
namespace {

namespace param = shell::param;

constexpr PF_ValueDisplayFlags kPct = PF_ValueDisplayFlag_PERCENT;
constexpr PF_ValueDisplayFlags kNone = PF_ValueDisplayFlag_NONE;

constexpr shell::ParamRow kParams[] = {
    param::Layer(UVREMAP_PLAIN_TEXTURE_IMAGE, "Texture Image"),
    // A point read as a size: by default 100 percent of the layer each way.
    param::Point(UVREMAP_PLAIN_TEXTURE_SIZE, "Texture Size", 100, 100),
    param::FloatSlider(UVREMAP_PLAIN_TEXTURE_OFFSET_X, "Texture Offset X", -1, 1, 0, 2, kNone),
    param::FloatSlider(UVREMAP_PLAIN_TEXTURE_OFFSET_Y, "Texture Offset Y", -1, 1, 0, 2, kNone),
    param::Checkbox(UVREMAP_PLAIN_REPEAT_TEXTURE, "Repeat Texture", false),
    param::Slider(UVREMAP_PLAIN_TILE_X, "Tile X", 1, 10, 1),
    param::Slider(UVREMAP_PLAIN_TILE_Y, "Tile Y", 1, 10, 1),
    param::Checkbox(UVREMAP_PLAIN_USE_ORIGINAL_ALPHA, "Use Original Alpha", true),
    param::FloatSlider(UVREMAP_PLAIN_MIX, "Mix", 0, 100, 100, 2, kPct),
    param::Checkbox(UVREMAP_PLAIN_USE_SUBSAMPLING, "Use Subsampling", true),
};
static_assert(shell::IsParamTable(kParams, UVREMAP_PLAIN_NUM_PARAMS),
              "one row for each of parameters 1 to 10, in index order");

}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  return shell::AddParams(in_data, out_data, kParams);
}

}  // namespace uvremap_plain
