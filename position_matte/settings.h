// qv-Kovril: turns a position pass into a matte around a picked point.
// Everything about the effect but its pixels: identity, parameter indices,
// the settings record and the routines that declare the parameters and fill
// the record. The parameter code, the resource generator and the settings
// tests need no more; the kernel (kernel.h) builds on it, and effect.h puts
// both together for the shell.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_api/effect_api.h"
#include "shell/identity.h"
#include "shell/render_data.h"

namespace matte {

constexpr const char* EFFECT_NAME = "qv-Kovril";
constexpr const char* EFFECT_MATCH_NAME = "QVZD Kovril";
constexpr const char* EFFECT_CATEGORY = "orvel-dastin";
constexpr const char* EFFECT_DESCRIPTION =
    "Convert Kovril (xyz) to matte\rby Orvel Dastin and Kemo Varrik";
constexpr A_long EFFECT_VERSION_MAJOR = 3;
constexpr A_long EFFECT_VERSION_MINOR = 0;

// Parameter indices; each parameter's uu.id equals its index. Saved projects
// identify the parameters by these numbers: never reorder them.
enum : PF_ParamIndex {
  MATTE_INPUT = 0,  // the position pass (the effect's input layer)
  MATTE_LUMA_MODE,
  MATTE_POINT,
  MATTE_RADIUS_X,
  MATTE_RADIUS_Y,
  MATTE_RADIUS_Z,
  MATTE_FALLOFF,
  MATTE_HARDNESS,
  MATTE_MIX,
  MATTE_OUTPUT,
  MATTE_NUM_PARAMS
};
static_assert(MATTE_NUM_PARAMS == 10, "the input layer and nine parameters");

// Popup choices as stored in the settings record (the host's popup value - 1).
enum : std::int32_t { MATTE_LUMA_SRGB = 0, MATTE_LUMA_LINEAR = 1 };
enum : std::int32_t { MATTE_MODE_INPUT = 0, MATTE_MODE_FINAL = 1 };

// The settings record, rewritten from the parameters before every render.
// The host keeps it as the instance's sequence data: 48 bytes, of which the
// last four are never written or read.
struct EffectData {
  std::int32_t lumaMode;  // MATTE_LUMA_SRGB or MATTE_LUMA_LINEAR
  float pointX;           // the picked point, 0 to 1 per axis
  float pointY;
  float pointZ;
  float radiusX;  // radii of the selection ellipsoid
  float radiusY;
  float radiusZ;
  float falloff;            // exponent of the distance ramp
  float hardness;           // gain of the matte's contrast curve, 0 to 1
  float mix;                // share of the matte in the output, 0 to 1
  std::int32_t outputMode;  // MATTE_MODE_INPUT or MATTE_MODE_FINAL
  std::int32_t reserved;
};
static_assert(sizeof(EffectData) == 48, "the sequence handle holds 48 bytes");
static_assert(offsetof(EffectData, outputMode) == 40, "eleven fields in the first 44 bytes");

using RenderData = shell::RenderDataT<EffectData>;

// PF_Cmd_PARAMS_SETUP: declares parameters 1 to 9.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);

// Converts the checked-out parameters 1 to 9 into rd->effectData.
PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* input, PF_LayerDef* output, RenderData* rd);

// What the host is told about the effect (shell/identity.h): read by
// GlobalSetup and PluginDataEntryFunction through the effect's description
// (effect.h), and by the resource generator from this header.
QV_EFFECT_IDENTITY(PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT |
                       PF_OutFlag_DEEP_COLOR_AWARE,
                   PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS | PF_OutFlag2_SUPPORTS_SMART_RENDER |
                       PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING |
                       PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER,
                   MATTE_NUM_PARAMS);
static_assert(Identity::kMyVersion == 0x00180000, "version 3.0");
static_assert(Identity::kOutFlags == 0x02000440, "After Effects out_flags");
static_assert(Identity::kOutFlags2 == 0x18001440, "After Effects out_flags2");

}  // namespace matte
