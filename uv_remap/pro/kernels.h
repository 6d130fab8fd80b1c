// qv-Mapvex Pro pixel kernels: Process (float, also run by the Premiere Pro
// BGRA row loops), ProcessPixel16 and ProcessPixel8 (After Effects 16-bit and
// 8-bit worlds), and the row context the shell's rows run them through.
//
// The arithmetic lives in lane_kernel.h, written once over a lane type; this
// header gathers a render's settings into a KernelSetup (once per row, or per
// frame under Premiere Pro) and runs either the one-pixel kernel or, over
// runs of a row, the widest row kernels the machine runs (row_kernels.h).
// Every path gives the same bits; saved projects rely on the rendered look,
// including its quirks (the 8-bit UV view shows green as 254 - G, and seam
// blends narrower than a pixel wrap around).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host_api/effect_api.h"
#include "shell/pixels.h"
#include "shell/rows.h"
#include "uv_remap/pro/settings.h"
#include "uv_remap/pro/kernel_setup.h"
#include "uv_remap/pro/lane_kernel.h"
#include "uv_remap/pro/placement.h"
#include "uv_remap/pro/row_kernels.h"
#include "uv_remap/pro/sample_table.h"
#include "uv_remap/pro/table_rows.h"
#include "uv_remap/texture_fetch.h"

namespace uvremap_pro {

namespace kernel_detail {

using One = shell::lanes_base::Lanes<1>;

}  // namespace kernel_detail

// Whether the settings are plain (KernelSetup::plain).
inline bool IsPlain(const KernelSetup &s) {
  constexpr A_long kShort = lanes_base::kLinearTiles;
  return s.outputMode == UVREMAP_MODE_FINAL && !s.contrastU && !s.contrastV &&
         s.tiles == TileMode::kTable && !s.overlapX && !s.overlapY && !s.everyTile &&
         s.rows.count <= kShort && s.cols.count <= kShort && !s.rows.mirror && !s.cols.mirror &&
         !s.place.repeatX && !s.place.repeatY && !s.seamX && !s.seamY;
}

// The render's settings in the form the kernels use them.
inline void MakeKernelSetup(const RenderData *rd, KernelSetup *s) {
  const EffectData *E = rd->effectData;
  const PF_LayerDef *T = E->texture;
  s->outputMode = E->outputMode;
  s->premiere = rd->inData != nullptr && rd->inData->appl_id == PF_APPL_ID_PREMIERE;
  s->input = rd->input;
  s->getPixel = rd->getPixel;

  // The fetch compares positions with the size rounded to single precision
  // (never more than the size); a layer of another depth has no pixels.
  s->inputPixels = shell::ReaderFits(rd->getPixel, rd->input);
  s->tex.data = T != nullptr ? static_cast<const char *>(T->data) : nullptr;
  s->tex.width = T != nullptr ? T->width : 0;
  s->tex.height = T != nullptr ? T->height : 0;
  s->tex.rowbytes = T != nullptr ? T->rowbytes : 0;
  s->tex.holds8 = shell::HoldsPixels<PF_Pixel>(T);
  s->tex.holds16 = shell::HoldsPixels<PF_Pixel16>(T);
  s->tex.holdsFloat = shell::HoldsPixels<PF_PixelFloat>(T);
  s->tex.maxX = T != nullptr ? uvremap::TexelBound(T->width) : 0.0;
  s->tex.maxY = T != nullptr ? uvremap::TexelBound(T->height) : 0.0;
  s->tex.alpha = !(E->outputMode == UVREMAP_MODE_FINAL && E->keepAlpha != 0);
  s->tex.offsets32 = false;
  if (T != nullptr && T->width > 0 && T->height > 0) {
    const std::int64_t rb = T->rowbytes < 0 ? -std::int64_t(T->rowbytes) : T->rowbytes;
    const std::int64_t extent = rb * (std::int64_t(T->height) - 1) + std::int64_t(T->width) * 16;
    s->tex.offsets32 = extent < (std::int64_t(1) << 31);
  }
  s->bilinear = E->useSubsampling != 0;

  s->contrastU = E->contrastU != 0.0;
  s->contrastV = E->contrastV != 0.0;
  s->curveU = lanes_base::ContrastExponent(E->contrastU);
  s->curveV = lanes_base::ContrastExponent(E->contrastV);
  s->invertU = E->invertU != 0;
  s->invertV = E->invertV != 0;

  s->rows.Fill(1.0 / E->tileY, 1.0 - E->overlapY, E->tileMirrorY != 0);
  s->cols.Fill(1.0 / E->tileX, 1.0 - E->overlapX, E->tileMirrorX != 0);
  s->tiles = !(s->rows.bounded && s->cols.bounded)    ? TileMode::kNone
             : s->rows.count > 0 && s->cols.count > 0 ? TileMode::kTable
                                                      : TileMode::kWalk;
  s->overlapX = E->overlapX > 0.0;
  s->overlapY = E->overlapY > 0.0;
  s->overlapFX = E->overlapX;
  s->overlapFY = E->overlapY;

  s->place = MakePlacement(E);

  const double texW = T != nullptr ? static_cast<double>(T->width) : 0.0;
  const double texH = T != nullptr ? static_cast<double>(T->height) : 0.0;
  s->seamX = E->blendX > 0.0;
  s->nX = texW - 1.0;
  s->mX = E->blendX * s->nX * 0.5;
  s->nmX = s->nX - s->mX;
  s->seamY = E->blendY > 0.0;
  s->nY = texH - 1.0;
  s->mY = E->blendY * s->nY * 0.5;
  s->nmY = s->nY - s->mY;

  s->keepAlpha = E->keepAlpha != 0;
  s->mix = E->mix;
  s->everyTile = false;
  s->plain = IsPlain(*s);
  s->table = nullptr;
}

namespace kernel_detail {

// The one-pixel kernel of each depth, on the pixel in place.
inline void Kernel(const KernelSetup &s, A_long x, A_long y, PF_PixelFloat *p) {
  lanes_base::KernelFloat<One>(s, x, y, p, p);
}
template <class Pixel>
inline void Kernel(const KernelSetup &s, A_long x, A_long y, Pixel *p) {
  lanes_base::KernelInt<One>(s, x, y, p, p);
}

// The bytes [*b, *e) that a world's pixels (`size` bytes each, at most 16)
// may occupy; false for a world without pixels.
inline bool WorldBytes(const PF_LayerDef *w, const char *data, std::uintptr_t *b, std::uintptr_t *e,
                       std::int64_t size = 16) {
  if (w == nullptr || data == nullptr || w->width <= 0 || w->height <= 0) return false;
  const std::int64_t last = std::int64_t(w->height - 1) * std::int64_t(w->rowbytes);
  const std::int64_t lo = last < 0 ? last : 0;
  const std::int64_t hi = (last > 0 ? last : 0) + std::int64_t(w->width) * size;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(data);
  *b = base + std::uintptr_t(lo);
  *e = base + std::uintptr_t(hi);
  return true;
}

// Whether a world's pixels may lie in [b, e).
inline bool WorldMeets(const PF_LayerDef *w, const char *data, std::uintptr_t b, std::uintptr_t e) {
  std::uintptr_t wb, we;
  return WorldBytes(w, data, &wb, &we) && wb < e && b < we;
}

}  // namespace kernel_detail

// The kernels as the shell calls them: x, y, the pixel to change in place and
// the render's record.
inline void Process(A_long x, A_long y, PF_PixelFloat *P, const RenderData *rd) {
  KernelSetup s;
  MakeKernelSetup(rd, &s);
  kernel_detail::Kernel(s, x, y, P);
}

inline void ProcessPixel16(A_long x, A_long y, PF_Pixel16 *P, const RenderData *rd) {
  KernelSetup s;
  MakeKernelSetup(rd, &s);
  kernel_detail::Kernel(s, x, y, P);
}

inline void ProcessPixel8(A_long x, A_long y, PF_Pixel *P, const RenderData *rd) {
  KernelSetup s;
  MakeKernelSetup(rd, &s);
  kernel_detail::Kernel(s, x, y, P);
}

// What the rows of one render share, made once per render by the shell:
// for an 8-bit frame whose settings fit (TableFits) and whose texture lies
// apart from the output world, the table of results by red and green
// (sample_table.h). Without memory for it the render goes without.
class RenderState {
 public:
  explicit RenderState(const RenderData *rd) {
    table_.entries = nullptr;
    table_.keep = 0;
    table_.mixes = false;
    if (rd == nullptr || rd->getPixel != shell::GetPixel8 || rd->output == nullptr) return;
    KernelSetup s;
    MakeKernelSetup(rd, &s);
    if (!lanes_base::TableFits(s)) return;
    // Both worlds hold 8-bit pixels here (a texture of another depth is
    // never read).
    std::uintptr_t outB, outE, texB, texE;
    PF_LayerDef tex{};
    tex.width = s.tex.width;
    tex.height = s.tex.height;
    tex.rowbytes = s.tex.rowbytes;
    if (s.tex.holds8 &&
        kernel_detail::WorldBytes(rd->output, static_cast<const char *>(rd->output->data), &outB,
                                  &outE, 4) &&
        kernel_detail::WorldBytes(&tex, s.tex.data, &texB, &texE, 4) && texB < outE && outB < texE)
      return;
    const bool uv = s.outputMode == UVREMAP_MODE_UV;
    table_.keep = uv ? 0xFF0000FFu : s.keepAlpha ? 0x000000FFu : 0u;
    table_.mixes = !uv && s.mix < 1.0f;
    table_.entries = static_cast<std::uint64_t *>(
        std::calloc(std::size_t(SampleTable::kEntries), sizeof(std::uint64_t)));
  }
  ~RenderState() { std::free(table_.entries); }
  RenderState(const RenderState &) = delete;
  RenderState &operator=(const RenderState &) = delete;

  // The table, or null where the render has none.
  const SampleTable *table() const { return table_.entries != nullptr ? &table_ : nullptr; }

 private:
  SampleTable table_;
};

// The kernels with the render's settings gathered once: the shell builds one
// per row of an iteration (once per frame in the Premiere loops). It renders
// runs of a row with the row kernels chosen for this machine, or a pixel at a
// time; at 8 bits through the render's table of results where it has one.
class RowContext {
 public:
  explicit RowContext(const RenderData *rd, const RenderState *state = nullptr)
      : rows_(ActiveRowKernels()) {
    MakeKernelSetup(rd, &s_);
    if (state != nullptr) s_.table = state->table();
  }

  void Float(A_long x, A_long y, PF_PixelFloat *p) const { kernel_detail::Kernel(s_, x, y, p); }
  void Pixel16(A_long x, A_long y, PF_Pixel16 *p) const { kernel_detail::Kernel(s_, x, y, p); }
  void Pixel8(A_long x, A_long y, PF_Pixel *p) const { kernel_detail::Kernel(s_, x, y, p); }

  // n pixels from column x, read from `in` and written to `out` (the same
  // pixels, or apart from them).
  void Run(A_long x, A_long y, const PF_PixelFloat *in, PF_PixelFloat *out, A_long n) const {
    rows_.rowFloat(s_, x, y, in, out, n);
  }
  void Run(A_long x, A_long y, const PF_Pixel16 *in, PF_Pixel16 *out, A_long n) const {
    rows_.row16(s_, x, y, in, out, n);
  }
  void Run(A_long x, A_long y, const PF_Pixel *in, PF_Pixel *out, A_long n) const {
    (s_.table != nullptr ? rows_.rowTable8 : rows_.row8)(s_, x, y, in, out, n);
  }
  // Premiere Pro: BGRA pixels converted to float, rendered by the float
  // kernel and converted back, as the pixel layer converts them.
  void Run(A_long x, A_long y, const shell::PixelBGRA8 *in, shell::PixelBGRA8 *out,
           A_long n) const {
    rows_.rowBgra8(s_, x, y, in, out, n);
  }
  void Run(A_long x, A_long y, const shell::PixelBGRA32f *in, shell::PixelBGRA32f *out,
           A_long n) const {
    rows_.rowBgraFloat(s_, x, y, in, out, n);
  }

  // Whether the bytes [begin, end) may be rendered as one run: the kernels
  // read no pixel there (the texture layer; under Premiere Pro the input
  // layer). Otherwise the run must go pixel by pixel, each pixel written
  // before the next one is read.
  bool RunsApart(const void *begin, const void *end) const {
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t e = reinterpret_cast<std::uintptr_t>(end);
    PF_LayerDef tex{};
    tex.width = s_.tex.width;
    tex.height = s_.tex.height;
    tex.rowbytes = s_.tex.rowbytes;
    if (kernel_detail::WorldMeets(&tex, s_.tex.data, b, e)) return false;
    if (s_.premiere && s_.input != nullptr &&
        kernel_detail::WorldMeets(s_.input, static_cast<const char *>(s_.input->data), b, e))
      return false;
    return true;
  }

  const KernelSetup &setup() const { return s_; }

 private:
  KernelSetup s_;
  const RowKernels &rows_;
};

}  // namespace uvremap_pro
