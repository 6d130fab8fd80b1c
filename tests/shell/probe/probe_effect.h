// A small effect for the shell's tests. Its kernels write what they see into
// the pixel, so a rendered frame tells the test which coordinates, settings
// and pixel reader each call had:
//   alpha = x & 255, red = y & 255 (integers at 8 and 16 bits; v * k8 in
//           float, which converts back to v exactly)
//   green = reader << 5 | arrayOk << 4 | readerMatches << 3 | (tag & 7)
//   blue  = left as the row callback handed it (the input pixel's blue)
// reader: 0 none, 1 GetPixelFloat, 2 GetPixel16, 3 GetPixel8,
//         4 GetPixel8_BGRA, 5 GetPixelFloat_BGRA.
// arrayOk: ParamsAssign saw a zeroed record, params[0] null, every other
//          definition present, and RenderData pointing at its worlds.
// readerMatches: the incoming pixel equals the input pixel at (x, y): read
//          through rd->getPixel by the float kernel, compared byte for byte
//          by the 8- and 16-bit kernels.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_api/effect_api.h"
#include "shell/effect.h"
#include "shell/pixels.h"

namespace probe {

enum : PF_ParamIndex {
  PROBE_INPUT = 0,
  PROBE_TAG,      // slider 0..7, copied into the record
  PROBE_FAULT,    // slider: 1 ParamsAssign throws std::bad_alloc, 2 throws PF_Err 517
  PROBE_SPARE_A,  // checkbox
  PROBE_SPARE_B,  // checkbox
  PROBE_NUM_PARAMS
};

enum : A_long { kFaultNone = 0, kFaultBadAlloc = 1, kFaultErrorCode = 2 };
constexpr PF_Err kThrownCode = PF_Interrupt_CANCEL;

struct EffectData {
  std::int32_t tag;
  std::int32_t fault;
  std::int32_t arrayOk;
  std::int32_t spareA;
  double spareB;
  double reserved[2];
};
static_assert(sizeof(EffectData) == 40, "probe record size");

using RenderData = shell::RenderDataT<EffectData>;

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);
PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* input, PF_LayerDef* output, RenderData* rd);

inline A_long ReaderIndex(const RenderData* rd) {
  const shell::GetPixelFunc f = rd->getPixel;
  if (f == shell::GetPixelFloat) return 1;
  if (f == shell::GetPixel16) return 2;
  if (f == shell::GetPixel8) return 3;
  if (f == shell::GetPixel8_BGRA) return 4;
  if (f == shell::GetPixelFloat_BGRA) return 5;
  return 0;
}

inline A_long Green(const RenderData* rd, bool matches) {
  return (ReaderIndex(rd) << 5) | ((rd->effectData->arrayOk ? 1 : 0) << 4) |
         ((matches ? 1 : 0) << 3) | (rd->effectData->tag & 7);
}

// The pixel a kernel was handed, before it writes, against the input pixel
// at (x, y).
template <class Pixel>
bool SameAsInput(A_long x, A_long y, const Pixel* p, const RenderData* rd) {
  const PF_LayerDef* in = rd->input;
  if (in == nullptr || in->data == nullptr || x < 0 || y < 0 || x >= in->width || y >= in->height)
    return false;
  return std::memcmp(shell::PixelAt<const Pixel>(in, x, y), p, sizeof(Pixel)) == 0;
}

struct Effect {
  static constexpr const char* kName = "Probe Effect";
  static constexpr const char* kMatchName = "QVZD Probe";
  static constexpr const char* kCategory = "orvel-dastin";
  static constexpr const char* kDescription = "Shell probe\rfor tests";
  static constexpr A_long kVersionMajor = 2;
  static constexpr A_long kVersionMinor = 7;
  static constexpr A_u_long kMyVersion = PF_VERSION(2, 7, 0, PF_Stage_DEVELOP, 0);
  static constexpr PF_OutFlags kOutFlags =
      PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_DEEP_COLOR_AWARE;
  static constexpr PF_OutFlags2 kOutFlags2 =
      PF_OutFlag2_REVEALS_ZERO_ALPHA | PF_OutFlag2_SUPPORTS_SMART_RENDER |
      PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING |
      PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER;
  static constexpr A_long kNumParams = PROBE_NUM_PARAMS;

  using EffectData = probe::EffectData;
  using RenderData = probe::RenderData;
  using Rows = shell::InPlaceRows<Effect>;

  static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output) {
    return probe::ParamsSetup(in_data, out_data, params, output);
  }
  static PF_Err ParamsAssign(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* input, PF_LayerDef* output, RenderData* rd) {
    return probe::ParamsAssign(in_data, out_data, params, input, output, rd);
  }

  static void Process(A_long x, A_long y, PF_PixelFloat* p, RenderData* rd) {
    bool matches = false;
    if (rd->getPixel != nullptr && rd->input != nullptr && x >= 0 && y >= 0 &&
        x < rd->input->width && y < rd->input->height) {
      PF_PixelFloat q;
      rd->getPixel(rd->input, x, y, &q);
      matches = q.alpha == p->alpha && q.red == p->red && q.green == p->green && q.blue == p->blue;
    }
    p->alpha = float(x & 255) * shell::k8;
    p->red = float(y & 255) * shell::k8;
    p->green = float(Green(rd, matches)) * shell::k8;
  }
  static void ProcessPixel16(A_long x, A_long y, PF_Pixel16* p, RenderData* rd) {
    const bool matches = SameAsInput(x, y, p, rd);
    p->alpha = A_u_short(x & 255);
    p->red = A_u_short(y & 255);
    p->green = A_u_short(Green(rd, matches));
  }
  static void ProcessPixel8(A_long x, A_long y, PF_Pixel* p, RenderData* rd) {
    const bool matches = SameAsInput(x, y, p, rd);
    p->alpha = A_u_char(x & 255);
    p->red = A_u_char(y & 255);
    p->green = A_u_char(Green(rd, matches));
  }
};

}  // namespace probe
