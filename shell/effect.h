// What an effect hands the shell. The shell's handlers are templates over an
// effect description `E`, a struct with only static members:
//
//   Identity
//     static constexpr const char* kName;          // EFFECT_NAME
//     static constexpr const char* kMatchName;     // EFFECT_MATCH_NAME
//     static constexpr const char* kCategory;      // EFFECT_CATEGORY
//     static constexpr const char* kDescription;   // EFFECT_DESCRIPTION
//     static constexpr A_long kVersionMajor, kVersionMinor;
//     static constexpr A_u_long kMyVersion;        // PF_VERSION(major, minor, 0, DEVELOP, 0)
//     static constexpr PF_OutFlags kOutFlags;      // After Effects out_flags
//     static constexpr PF_OutFlags2 kOutFlags2;    // After Effects out_flags2
//     static constexpr A_long kNumParams;          // input layer included
//
//   Settings
//     using EffectData = ...;                      // plain record; its size is the
//                                                  // sequence handle's size
//     using RenderData = shell::RenderDataT<EffectData>;
//     static PF_Err ParamsSetup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
//     static PF_Err ParamsAssign(PF_InData*, PF_OutData*, PF_ParamDef*[],
//                                PF_LayerDef* input, PF_LayerDef* output, RenderData*);
//
//   Pixels
//     static void Process(A_long x, A_long y, PF_PixelFloat* p, const RenderData* rd);
//         the float kernel, also run by the Premiere Pro BGRA row loops
//     static PF_Err ProcessFloat(void* refcon, A_long x, A_long y,
//                                PF_PixelFloat* in, PF_PixelFloat* out);
//     static PF_Err Process16(void*, A_long, A_long, PF_Pixel16*, PF_Pixel16*);
//     static PF_Err Process8(void*, A_long, A_long, PF_Pixel*, PF_Pixel*);
//         the row callbacks handed to the iterate suites; an effect whose
//         kernels work in place at each depth takes them from
//         shell::InPlaceRows<E> (which calls E::Process, E::ProcessPixel16
//         and E::ProcessPixel8 directly), others write their own.
//
// A plug-in file instantiates the exports for exactly one effect with
// QV_DEFINE_EFFECT_EXPORTS(E) (shell/entry.h).
#pragma once

#include "host_api/effect_api.h"
#include "shell/render_data.h"
