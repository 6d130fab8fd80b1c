// qv-Mapvex settings: the checked-out parameter values turned into the
// settings record before every render. The conversions are exact and must
// stay so (saved projects render through them).
#include <cstdint>

#include "uv_remap/plain/effect.h"

namespace uvremap_plain {
namespace {

// Whole pixels of a 16.16 value, rounded toward minus infinity (its signed
// high 16 bits), without relying on the shift of a negative number.
std::int32_t WholePixels(PF_Fixed v) {
  const std::int64_t w = static_cast<std::int64_t>(v);
  const std::int64_t q = w >= 0 ? w / 65536 : -((-w + 65535) / 65536);
  return static_cast<std::int32_t>(q);
}

// A slider value rounded to single precision and widened back.
double SinglePrecision(PF_FpLong v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace

PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* /*input*/, PF_LayerDef* /*output*/, RenderData* rd) {
  if (rd == nullptr || rd->effectData == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  // The render commands always hand over all ten definitions; a missing one
  // is refused before anything is written rather than read through.
  if (params == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  for (PF_ParamIndex i = UVREMAP_PLAIN_TEXTURE_IMAGE; i < UVREMAP_PLAIN_NUM_PARAMS; ++i)
    if (params[i] == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  EffectData* e = rd->effectData;
  e->texture = &params[UVREMAP_PLAIN_TEXTURE_IMAGE]->u.ld;
  e->useOriginalAlpha = params[UVREMAP_PLAIN_USE_ORIGINAL_ALPHA]->u.bd.value > 0;
  e->useSubsampling = params[UVREMAP_PLAIN_USE_SUBSAMPLING]->u.bd.value > 0;
  e->repeat = params[UVREMAP_PLAIN_REPEAT_TEXTURE]->u.bd.value > 0;
  e->sizeX = WholePixels(params[UVREMAP_PLAIN_TEXTURE_SIZE]->u.td.x_value);
  e->sizeY = WholePixels(params[UVREMAP_PLAIN_TEXTURE_SIZE]->u.td.y_value);
  e->offsetX = SinglePrecision(params[UVREMAP_PLAIN_TEXTURE_OFFSET_X]->u.fs_d.value);
  e->offsetY = SinglePrecision(params[UVREMAP_PLAIN_TEXTURE_OFFSET_Y]->u.fs_d.value);
  e->tileX = params[UVREMAP_PLAIN_TILE_X]->u.sd.value;
  e->tileY = params[UVREMAP_PLAIN_TILE_Y]->u.sd.value;
  // A multiplication by 0.01f in single precision, not a division by 100:
  // Mix 10 gives 0.099999994f.
  e->mix = static_cast<float>(params[UVREMAP_PLAIN_MIX]->u.fs_d.value) * 0.01f;
  return PF_Err_NONE;
}

}  // namespace uvremap_plain
