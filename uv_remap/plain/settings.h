// qv-Mapvex, the plain edition of the UV remap effect. Everything about the
// effect but its pixels: identity, parameter indices, the settings record and
// the routines that declare the parameters and fill the record. The parameter
// code, the resource generator and the settings tests need no more; the
// kernels (kernels.h) build on it, and effect.h puts both together for the
// shell.
//
// The edition is registered as obsolete: the host keeps rendering projects
// that use it but no longer offers it for new use. Everything the host has
// saved with those projects (parameter order and ids, the rendered look)
// must stay as it is.
#pragma once

#include <cstdint>

#include "host_api/effect_api.h"
#include "shell/identity.h"
#include "shell/render_data.h"

namespace uvremap_plain {

constexpr const char* EFFECT_NAME = "qv-Mapvex";
constexpr const char* EFFECT_MATCH_NAME = "QVZD Mapvex";
constexpr const char* EFFECT_CATEGORY = "orvel-dastin";
constexpr const char* EFFECT_DESCRIPTION =
    "Use the Mapvex from a 3D package to re-map a texture\rby Orvel Dastin and Kemo Varrik";
constexpr A_long EFFECT_VERSION_MAJOR = 6;
constexpr A_long EFFECT_VERSION_MINOR = 1;

// Parameter indices. Saved projects address the parameters by these indices
// (and ids equal to them): never reorder.
enum : PF_ParamIndex {
  UVREMAP_PLAIN_INPUT = 0,
  UVREMAP_PLAIN_TEXTURE_IMAGE,
  UVREMAP_PLAIN_TEXTURE_SIZE,
  UVREMAP_PLAIN_TEXTURE_OFFSET_X,
  UVREMAP_PLAIN_TEXTURE_OFFSET_Y,
  UVREMAP_PLAIN_REPEAT_TEXTURE,
  UVREMAP_PLAIN_TILE_X,
  UVREMAP_PLAIN_TILE_Y,
  UVREMAP_PLAIN_USE_ORIGINAL_ALPHA,
  UVREMAP_PLAIN_MIX,
  UVREMAP_PLAIN_USE_SUBSAMPLING,
  UVREMAP_PLAIN_NUM_PARAMS
};
static_assert(UVREMAP_PLAIN_NUM_PARAMS == 11, "the input layer and ten parameters");

// The settings record, held as the sequence data and rewritten from the
// parameters before every render. Field names shared with the Pro edition
// (texture, useSubsampling) let both use the same texture fetch.
struct EffectData {
  double offsetX;                 // added to U (0..1 across the grid)
  double offsetY;                 // added to V
  std::int32_t sizeX;             // texture grid width in whole pixels
  std::int32_t sizeY;             // texture grid height in whole pixels
  std::uint8_t repeat;            // keep only the fractional part of U and V
  std::int32_t tileX;             // U is multiplied by it when above 1
  std::int32_t tileY;             // V likewise
  std::uint8_t useOriginalAlpha;  // texel colour times its alpha, alpha from the pass
  std::uint8_t useSubsampling;    // bilinear (1) or nearest (0) fetch
  float mix;                      // 1 = texture only, 0 = input only
  PF_LayerDef* texture;           // valid only during the render that wrote it
};
static_assert(sizeof(EffectData) == 56, "the sequence handle holds 56 bytes");

using RenderData = shell::RenderDataT<EffectData>;

// PF_Cmd_PARAMS_SETUP: defines parameters 1 to 10.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);

// Converts the checked-out parameter values into rd->effectData.
PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* input, PF_LayerDef* output, RenderData* rd);

// What the host is told about the effect (shell/identity.h): read by
// GlobalSetup and PluginDataEntryFunction through the effect's description
// (effect.h), and by the resource generator from this header.
QV_EFFECT_IDENTITY(PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT |
                       PF_OutFlag_I_AM_OBSOLETE | PF_OutFlag_DEEP_COLOR_AWARE,
                   PF_OutFlag2_REVEALS_ZERO_ALPHA | PF_OutFlag2_SUPPORTS_SMART_RENDER |
                       PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING |
                       PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER,
                   UVREMAP_PLAIN_NUM_PARAMS);
static_assert(Identity::kMyVersion == 0x00308000, "version 6.1");
static_assert(Identity::kOutFlags == 0x02200440, "After Effects out_flags");
static_assert(Identity::kOutFlags2 == 0x18001480, "After Effects out_flags2");
static_assert(Identity::kOutFlags & PF_OutFlag_I_AM_OBSOLETE, "registered as obsolete");

}  // namespace uvremap_plain
