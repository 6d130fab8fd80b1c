// What an effect hands the shell. The shell's handlers (shell/entry.h) are
// templates over an effect description `E`, a struct with only static members
// and type aliases:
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
//   Under Premiere Pro the shell clears PF_OutFlag_DEEP_COLOR_AWARE and
//   PF_OutFlag2_FLOAT_COLOR_AWARE itself.
//
//   Settings
//     using EffectData = ...;                      // plain, trivially copyable record;
//                                                  // its size is the sequence handle's size
//     using RenderData = shell::RenderDataT<EffectData>;
//     static PF_Err ParamsSetup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
//     static PF_Err ParamsAssign(PF_InData*, PF_OutData*, PF_ParamDef*[],
//                                PF_LayerDef* input, PF_LayerDef* output, RenderData*);
//         fills *rd->effectData from params[1 .. kNumParams-1] (params[0] is
//         null). rd->effectData is a zeroed record that belongs to this render
//         alone (several frames of one instance may render at once); pointers
//         into the parameter records stay valid until the render ends.
//         The sequence handle is created and sized by the shell, but renders
//         don't write it.
//
//   Pixels
//     using Rows = ...;
//         a type with the three row callbacks the iterate suites call:
//           static PF_Err ProcessFloat(void* refcon, A_long x, A_long y,
//                                      PF_PixelFloat* in, PF_PixelFloat* out);
//           static PF_Err Process16(void*, A_long, A_long, PF_Pixel16*, PF_Pixel16*);
//           static PF_Err Process8(void*, A_long, A_long, PF_Pixel*, PF_Pixel*);
//         refcon is the render's RenderData. An effect whose kernels change a
//         pixel in place at its own depth writes
//           using Rows = shell::InPlaceRows<Effect>;
//         An effect with its own row callbacks writes them as static members
//         of its own Rows type; they must walk shell::RowPixelCount(rd, in)
//         pixels (the output row's width, cut to what is left of the input
//         row) so a narrower input is never read past its end.
//     What InPlaceRows and the Premiere Pro BGRA loops (which run the float
//     kernel on a float copy of every pixel) call per pixel, one of:
//       class RowContext { explicit RowContext(const RenderData*);
//                          void Float(x, y, PF_PixelFloat*) const;
//                          void Pixel16(x, y, PF_Pixel16*) const;
//                          void Pixel8(x, y, PF_Pixel*) const; };
//         for kernels that use values depending only on the render's
//         settings: built once per row by InPlaceRows and once per frame by
//         the Premiere loops, which then call its members for every pixel (a
//         member an effect never needs, such as Pixel16 of a float-only
//         kernel, may be left out);
//       or, without a RowContext, the kernels themselves, called directly
//       (inlined, no call through a pointer per pixel):
//         static void Process(A_long x, A_long y, PF_PixelFloat* p, RenderData* rd);
//         static void ProcessPixel16(A_long x, A_long y, PF_Pixel16*, RenderData*);
//         static void ProcessPixel8(A_long x, A_long y, PF_Pixel*, RenderData*);
//         each changing *p in place (rd may be taken as const RenderData*; a
//         result other than void is ignored).
//
// Each effect keeps its files in this shape, so that no header includes one
// that includes it back:
//   settings.h   identity, parameter indices, settings record, ParamsSetup
//                and ParamsAssign, and the struct `Identity` with the Identity
//                members above, made by QV_EFFECT_IDENTITY (shell/identity.h)
//                from the effect's EFFECT_* constants, flags and parameter
//                count. The parameter code includes it, and the
//                resource generator reads the identity from it
//                (qv_add_plugin's EFFECT and EFFECT_HEADER,
//                cmake/QvPlugin.cmake), without compiling any kernel.
//   kernels      the pixel kernels and row callbacks, in headers that include
//                settings.h.
//   effect.h     the description: `struct Effect : Identity`, the Settings
//                and Pixels members naming what settings.h and the kernels
//                declare. Only the plug-in file and tests that drive the
//                description include it.
//
// A plug-in file defines the two exports for exactly one effect:
//   QV_DEFINE_EFFECT_EXPORTS(my_namespace::Effect);   (shell/entry.h)
#pragma once

#include "host_api/effect_api.h"
#include "shell/render_data.h"
#include "shell/rows.h"
