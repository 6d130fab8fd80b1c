// qv-Mapvex Pro. Everything about the effect but its pixels: identity,
// parameter indices, the settings record and the routines that declare the
// parameters and fill the record. The parameter code, the resource generator
// and the settings tests need no more; placement and kernels (placement.h,
// kernels.h) build on it, and effect.h puts them together for the shell.
#pragma once

#include <cstdint>

#include "host_api/effect_api.h"
#include "shell/identity.h"
#include "shell/render_data.h"

namespace uvremap_pro {

constexpr const char* EFFECT_NAME = "qv-Mapvex Pro";
constexpr const char* EFFECT_MATCH_NAME = "QVZD Mapvex Pro";
constexpr const char* EFFECT_CATEGORY = "orvel-dastin";
constexpr const char* EFFECT_DESCRIPTION =
    "Use the Mapvex from a 3D package to re-map a texture\rby Orvel Dastin and Kemo Varrik";
constexpr A_long EFFECT_VERSION_MAJOR = 6;
constexpr A_long EFFECT_VERSION_MINOR = 1;

enum : PF_ParamIndex {
  UVREMAP_INPUT = 0,
  UVREMAP_TEXTURE_IMAGE,
  UVREMAP_OUTPUT,
  UVREMAP_UV_SETTINGS_START,
  UVREMAP_CONTRAST_U,
  UVREMAP_CONTRAST_V,
  UVREMAP_INVERT_U,
  UVREMAP_INVERT_V,
  UVREMAP_UV_SETTINGS_END,
  UVREMAP_TEXTURE_SETTINGS_START,
  UVREMAP_TOP_LEFT_CORNER,
  UVREMAP_BOTTOM_RIGHT_CORNER,
  UVREMAP_ANCHOR,
  UVREMAP_ANGLE,
  UVREMAP_ZOOM_X,
  UVREMAP_ZOOM_Y,
  UVREMAP_OFFSET_X,
  UVREMAP_OFFSET_Y,
  UVREMAP_REPEAT_X,
  UVREMAP_REPEAT_Y,
  UVREMAP_MIRROR_X,
  UVREMAP_MIRROR_Y,
  UVREMAP_BLEND_X,
  UVREMAP_BLEND_Y,
  UVREMAP_TEXTURE_SETTINGS_END,
  UVREMAP_TILE_SETTINGS_START,
  UVREMAP_TILE_X,
  UVREMAP_TILE_Y,
  UVREMAP_OVERLAP_X,
  UVREMAP_OVERLAP_Y,
  UVREMAP_TILE_MIRROR_X,
  UVREMAP_TILE_MIRROR_Y,
  UVREMAP_TILE_SETTINGS_END,
  UVREMAP_KEEP_ALPHA,
  UVREMAP_MIX,
  UVREMAP_USE_SUBSAMPLING,
  UVREMAP_NUM_PARAMS
};
static_assert(UVREMAP_NUM_PARAMS == 36, "the input layer and 35 parameters");

// "Output" choices as stored in outputMode (popup value - 1).
enum : A_long { UVREMAP_MODE_UV = 0, UVREMAP_MODE_TEXTURE = 1, UVREMAP_MODE_FINAL = 2 };

// The settings record, rewritten from the parameters before every render.
struct EffectData {
  std::int32_t bottomRightX;
  std::int32_t bottomRightY;
  std::int32_t topLeftX;
  std::int32_t topLeftY;
  std::int32_t anchorX;
  std::int32_t anchorY;
  std::int32_t invertU;
  std::int32_t invertV;
  std::int32_t outputMode;
  double blendX;
  double blendY;
  double overlapX;
  double overlapY;
  double tileX;
  double tileY;
  double contrastU;
  double contrastV;
  double zoomX;
  double zoomY;
  double angleCos;
  double angleSin;
  std::uint8_t repeatX;
  std::uint8_t repeatY;
  std::uint8_t mirrorX;
  std::uint8_t mirrorY;
  std::uint8_t tileMirrorX;
  std::uint8_t tileMirrorY;
  double offsetX;
  double offsetY;
  std::uint8_t keepAlpha;
  std::uint8_t useSubsampling;
  float mix;
  PF_LayerDef* texture;
};
static_assert(sizeof(EffectData) == 176, "the sequence handle holds 176 bytes");

using RenderData = shell::RenderDataT<EffectData>;

// PF_Cmd_PARAMS_SETUP: defines parameters 1 to 35.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);

// Converts the checked-out parameter values into rd->effectData.
PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* input, PF_LayerDef* output, RenderData* rd);

// What the host is told about the effect (shell/identity.h): read by
// GlobalSetup and PluginDataEntryFunction through the effect's description
// (effect.h), and by the resource generator from this header.
QV_EFFECT_IDENTITY(PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT |
                       PF_OutFlag_DEEP_COLOR_AWARE,
                   PF_OutFlag2_REVEALS_ZERO_ALPHA | PF_OutFlag2_SUPPORTS_SMART_RENDER |
                       PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING |
                       PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER,
                   UVREMAP_NUM_PARAMS);
static_assert(Identity::kMyVersion == 0x00308000, "version 6.1");
static_assert(Identity::kOutFlags == 0x02000440, "After Effects out_flags");
static_assert(Identity::kOutFlags2 == 0x18001480, "After Effects out_flags2");

}  // namespace uvremap_pro
