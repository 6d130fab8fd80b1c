// The render driver: asks the host for the output's pixel format, records the
// matching pixel reader in the render's RenderData and walks the frame, through
// the host's iterate suites in After Effects and through the BGRA row loops in
// Premiere Pro.
#pragma once

#include <cstdint>

#include "host_api/effect_api.h"
#include "host_api/suite_handler.h"
#include "host_api/suites.h"
#include "shell/global.h"
#include "shell/pixels.h"
#include "shell/rows.h"

namespace shell {

// The host iterates with 16-bit coordinates: a value is narrowed to a signed
// 16-bit number and widened back (70000 -> 4464, 40000 -> -25536).
inline A_long Narrow16(A_long v) {
  A_long low = A_long(std::uint32_t(v) & 0xFFFFu);
  if (low >= 0x8000) low -= 0x10000;
  return low;
}

// Iteration area: one pixel wide, as tall as the output (narrowed to 16 bits).
inline PF_LRect IterationArea(const PF_LayerDef* output) {
  PF_LRect area;
  area.left = 0;
  area.top = 0;
  area.right = 1;
  area.bottom = Narrow16(output->height);
  return area;
}

inline PF_Point IterationOrigin(const PF_InData* in_data) {
  PF_Point origin;
  origin.h = Narrow16(in_data->output_origin_x);
  origin.v = Narrow16(in_data->output_origin_y);
  return origin;
}

// Rows that Premiere Pro asks for: the output extent's height.
inline A_long ExtentRows(const PF_LayerDef* output) {
  const std::int64_t rows =
      std::int64_t(output->extent_hint.bottom) - std::int64_t(output->extent_hint.top);
  if (rows <= 0) return 0;
  return rows > INT32_MAX ? INT32_MAX : A_long(rows);
}

template <class E>
PF_Err DoRender(PF_InData* in_data, PF_LayerDef* input, typename E::RenderData* rd,
                PF_LayerDef* output) {
  using Rows = typename E::Rows;
  // Declared first so that it is destroyed last: the iterate suite goes back
  // after the World Suite.
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const SPBasicSuite* basic = in_data->pica_basicP;

  ScopedSuite<PF_WorldSuite2> world(basic, kPFWorldSuite, kPFWorldSuiteVersion2);
  if (world.error() != 0) return world.error();
  // A host that reports success but hands back no suite: nothing is called
  // through it; the suite is still given back.
  if (world.get() == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

  const PF_LRect area = IterationArea(output);
  const PF_Point origin = IterationOrigin(in_data);

  if (IsPremiere(in_data)) {
    ScopedSuite<PF_PixelFormatSuite1> formats(basic, kPFPixelFormatSuite,
                                              kPFPixelFormatSuiteVersion1);
    if (formats.error() != 0) return formats.error();
    if (formats.get() == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

    // A failed query leaves the 8-bit default.
    PrPixelFormat format = PrPixelFormat_BGRA_4444_8u;
    formats.get()->GetPixelFormat(output, &format);
    const A_long rows = ExtentRows(output);
    switch (format) {
      case PrPixelFormat_BGRA_4444_8u:
        rd->getPixel = GetPixel8_BGRA;
        Process8_BGRA<E>(input, output, rd, rows);
        return PF_Err_NONE;
      case PrPixelFormat_BGRA_4444_32f:
      case PrPixelFormat_BGRA_4444_32f_Linear:
        rd->getPixel = GetPixelFloat_BGRA;
        ProcessFloat_BGRA<E>(input, output, rd, rows);
        return PF_Err_NONE;
      default:
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
  }

  // A query that fails without writing leaves a format no branch accepts.
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  world.get()->PF_GetPixelFormat(output, &format);
  switch (format) {
    case PF_PixelFormat_ARGB128:
      rd->getPixel = GetPixelFloat;
      return suites.IterateFloatSuite1()->iterate_origin(in_data, 0, output->height, input,
                                                         &area, &origin, rd,
                                                         &Rows::ProcessFloat, output);
    case PF_PixelFormat_ARGB64:
      rd->getPixel = GetPixel16;
      return suites.Iterate16Suite1()->iterate_origin(in_data, 0, output->height, input, &area,
                                                      &origin, rd, &Rows::Process16, output);
    case PF_PixelFormat_ARGB32:
      rd->getPixel = GetPixel8;
      return suites.Iterate8Suite1()->iterate_origin(in_data, 0, output->height, input, &area,
                                                     &origin, rd, &Rows::Process8, output);
    default:
      return PF_Err_BAD_CALLBACK_PARAM;
  }
}

}  // namespace shell
