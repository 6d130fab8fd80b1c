// The matte's row callbacks, handed to the host's iterate suites. The host
// calls one per row of a one-pixel-wide area; the callback walks the row, as
// many pixels as shell::RowPixelCount allows (the output row's width, never
// past the end of the input row). The matte has one float kernel for every
// depth: 8- and 16-bit pixels are converted to a float copy, run through the
// kernel and converted back with the pixel access layer's conversions,
// nothing rounded or clamped beyond them.
#pragma once

#include "host_api/effect_api.h"
#include "position_matte/kernel.h"
#include "position_matte/settings.h"
#include "shell/pixels.h"
#include "shell/rows.h"

namespace matte {

namespace detail {

// Runs the kernel over a row through a float copy of each pixel: the input
// pixel is read once and the output pixel written once, so input and output
// may be the same row.
template <class Pixel, void (*ToFloat)(const Pixel*, PF_PixelFloat*),
          void (*FromFloat)(const PF_PixelFloat*, Pixel*)>
inline PF_Err ConvertedRow(void* refcon, const Pixel* in, Pixel* out) {
  const RenderData* rd = static_cast<const RenderData*>(refcon);
  const A_long n = shell::RowPixelCount(rd, in);
  if (n <= 0) return PF_Err_NONE;
  const RowContext k(rd);
  for (A_long i = 0; i < n; ++i) {
    PF_PixelFloat p;
    ToFloat(in + i, &p);
    k.Float(0, 0, &p);
    FromFloat(&p, out + i);
  }
  return PF_Err_NONE;
}

// What the shell's in-place rows take of the matte: its render record and
// its row context.
struct InPlaceKernel {
  using RenderData = matte::RenderData;
  using RowContext = matte::RowContext;
};

}  // namespace detail

// The kernel ignores the pixel's coordinates, so the converting rows don't
// track the column.
struct Rows {
  // Float rows: the shell's in-place rows, each input pixel copied to the
  // output and processed there.
  static PF_Err ProcessFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                             PF_PixelFloat* out) {
    return shell::InPlaceRows<detail::InPlaceKernel>::ProcessFloat(refcon, x, y, in, out);
  }

  static PF_Err Process16(void* refcon, A_long /*x*/, A_long /*y*/, PF_Pixel16* in,
                          PF_Pixel16* out) {
    return detail::ConvertedRow<PF_Pixel16, shell::ToFloat16, shell::FromFloat16>(refcon, in, out);
  }

  static PF_Err Process8(void* refcon, A_long /*x*/, A_long /*y*/, PF_Pixel* in, PF_Pixel* out) {
    return detail::ConvertedRow<PF_Pixel, shell::ToFloat8, shell::FromFloat8>(refcon, in, out);
  }
};

}  // namespace matte
