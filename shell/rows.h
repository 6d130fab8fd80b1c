// Row callbacks and the Premiere Pro BGRA row loops.
//
// The host's iterate suites call a row callback once per row of a one-pixel
// wide area; the callback walks the rest of the row itself, the output row's
// width long. The kernels are called directly (never through a pointer) so the
// compiler can inline them into the row loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host_api/effect_api.h"
#include "shell/pixels.h"
#include "shell/render_data.h"

namespace shell {

// How many pixels a row callback may walk from `in` and `out`: the output
// world's width, cut to what is left of the input row that `in` points into,
// so a narrower input row is never read past its end. An `in` that lies
// outside the input world's rows gives 0, and so does an input world whose
// rows are too short for its width in pixels of this depth (a layer of
// another depth than the frame: it is read as having no pixels).
template <class Pixel, class RD>
inline A_long RowPixelCount(const RD* rd, const Pixel* in) {
  const PF_LayerDef* out = rd->output;
  const PF_LayerDef* src = rd->input;
  if (out == nullptr || out->width <= 0) return 0;
  if (src == nullptr || src->data == nullptr || in == nullptr || src->width <= 0) return 0;
  if (!HoldsPixels<Pixel>(src)) return 0;

  const std::int64_t offset = std::int64_t(reinterpret_cast<std::uintptr_t>(in)) -
                              std::int64_t(reinterpret_cast<std::uintptr_t>(src->data));
  const std::int64_t rb = src->rowbytes;
  std::int64_t col_bytes = offset;
  std::int64_t row = 0;
  if (rb != 0) {
    const std::int64_t step = rb < 0 ? -rb : rb;
    col_bytes = ((offset % step) + step) % step;
    row = (offset - col_bytes) / rb;
  }
  if (row < 0 || row >= src->height || col_bytes < 0) return 0;
  const std::int64_t col = col_bytes / std::int64_t(sizeof(Pixel));
  const std::int64_t left = std::int64_t(src->width) - col;
  if (left <= 0) return 0;
  return left < out->width ? A_long(left) : out->width;
}

// What a row runs per pixel. By default the effect's kernels, each given the
// render's RenderData:
//   E::Process(x, y, PF_PixelFloat*, RenderData*)
//   E::ProcessPixel16(x, y, PF_Pixel16*, RenderData*)
//   E::ProcessPixel8(x, y, PF_Pixel*, RenderData*)
// An effect whose kernels use values that depend only on the render's
// settings defines E::RowContext instead: built from the RenderData once per
// row (once per frame in the Premiere loops), with the members Float, Pixel16
// and Pixel8 taking (x, y, pixel). Either way the kernel is called directly.
//
// A RowContext may also render runs of a row at once:
//   void Run(x, y, const Pixel* in, Pixel* out, A_long n) const;
//       n pixels from column x, read from `in` and written to `out` (the
//       same pixels, or apart from them), as if each input pixel had been
//       copied to the output and rendered there; for the Premiere loops, of
//       the BGRA layouts, as if each had been converted to float, rendered by
//       the float kernel and converted back;
//   bool RunsApart(const void* begin, const void* end) const;
// RunsApart says whether the kernels read none of the bytes [begin, end), so
// that the run can be written as a whole. The rows then hand the whole row
// to Run. Where a run is not apart (or the input and output rows partly
// overlap) the rows go pixel by pixel as before, each pixel copied (or
// converted), rendered and written before the next is read.
template <class E>
struct KernelCalls {
  using RenderData = typename E::RenderData;
  explicit KernelCalls(RenderData* rd) : rd_(rd) {}
  void Float(A_long x, A_long y, PF_PixelFloat* p) const { E::Process(x, y, p, rd_); }
  void Pixel16(A_long x, A_long y, PF_Pixel16* p) const { E::ProcessPixel16(x, y, p, rd_); }
  void Pixel8(A_long x, A_long y, PF_Pixel* p) const { E::ProcessPixel8(x, y, p, rd_); }

 private:
  RenderData* rd_;
};

template <class E, class = void>
struct RowContextOf {
  using type = KernelCalls<E>;
};
template <class E>
struct RowContextOf<E, std::void_t<typename E::RowContext>> {
  using type = typename E::RowContext;
};
template <class E>
using RowContext = typename RowContextOf<E>::type;

// Whether a row context renders runs of pixels of this layout.
template <class K, class Pixel, class = void>
struct RendersRuns : std::false_type {};
template <class K, class Pixel>
struct RendersRuns<
    K, Pixel,
    std::void_t<decltype(std::declval<const K&>().RunsApart(nullptr, nullptr)),
                decltype(std::declval<const K&>().Run(0, 0, static_cast<const Pixel*>(nullptr),
                                                      static_cast<Pixel*>(nullptr), 0))>>
    : std::true_type {};

namespace detail {

// The in-place row: each pixel copied from input to output, bit for bit, then
// the kernel of that depth run on the output pixel with the pixel's column.
// The row context is made from the record and, for an effect with state per
// render, that state.
template <class E, class Pixel, class Run, class... State>
inline PF_Err InPlaceRow(typename E::RenderData* rd, A_long x, A_long y, Pixel* in, Pixel* out,
                         Run run, const State*... state) {
  const A_long n = RowPixelCount(rd, in);
  if (n <= 0) return PF_Err_NONE;
  const RowContext<E> k(rd, state...);
  if constexpr (RendersRuns<RowContext<E>, Pixel>::value) {
    // The input row is either the output row itself or apart from it.
    const bool same = in == out;
    const bool apart = out + n <= in || in + n <= out;
    if ((same || apart) && k.RunsApart(out, out + n)) {
      k.Run(x, y, in, out, n);
      return PF_Err_NONE;
    }
  }
  for (A_long i = 0; i < n; ++i) {
    std::memcpy(out + i, in + i, sizeof(Pixel));
    run(k, x + i, y, out + i);
  }
  return PF_Err_NONE;
}

}  // namespace detail

namespace detail {

// The reference value of a row callback: the RenderData itself, or a
// RenderScope around it.
template <class E>
struct RecordRef {
  static typename E::RenderData* Record(void* refcon) {
    return static_cast<typename E::RenderData*>(refcon);
  }
  template <class Pixel, class Run>
  static PF_Err Row(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out, Run run) {
    return InPlaceRow<E>(Record(refcon), x, y, in, out, run);
  }
};
template <class E>
struct ScopeRef {
  using Scope = RenderScope<typename E::RenderData, typename E::RenderState>;
  template <class Pixel, class Run>
  static PF_Err Row(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out, Run run) {
    Scope* scope = static_cast<Scope*>(refcon);
    return InPlaceRow<E>(&scope->rd, x, y, in, out, run, &scope->state);
  }
};

template <class E, class Ref>
struct InPlaceRowsOf {
  static PF_Err ProcessFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                             PF_PixelFloat* out) {
    return Ref::Row(
        refcon, x, y, in, out,
        [](const RowContext<E>& k, A_long cx, A_long cy, PF_PixelFloat* p) { k.Float(cx, cy, p); });
  }

  static PF_Err Process16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
    return Ref::Row(
        refcon, x, y, in, out,
        [](const RowContext<E>& k, A_long cx, A_long cy, PF_Pixel16* p) { k.Pixel16(cx, cy, p); });
  }

  static PF_Err Process8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
    return Ref::Row(
        refcon, x, y, in, out,
        [](const RowContext<E>& k, A_long cx, A_long cy, PF_Pixel* p) { k.Pixel8(cx, cy, p); });
  }
};

}  // namespace detail

// Row callbacks of an effect whose kernels change a pixel in place at its own
// depth; the reference value is the render's RenderData.
template <class E>
struct InPlaceRows : detail::InPlaceRowsOf<E, detail::RecordRef<E>> {};

// The same for an effect with state per render (E::RenderState): the
// reference value is the render's RenderScope.
template <class E>
struct ScopedInPlaceRows : detail::InPlaceRowsOf<E, detail::ScopeRef<E>> {};

namespace detail {

inline A_long Smaller(A_long a, A_long b) { return a < b ? a : b; }

// One Premiere Pro loop for both BGRA layouts: rows from the first row of each
// buffer, bounded by both buffers' heights; columns up to the narrower width.
// An input whose rows are too short for its width in the output's pixels (a
// layer of another depth) has no pixels to walk.
template <class E, class BgraPixel, void (*ToFloat)(const BgraPixel*, PF_PixelFloat*),
          void (*FromFloat)(const PF_PixelFloat*, BgraPixel*)>
inline void BgraRows(PF_LayerDef* input, PF_LayerDef* output, typename E::RenderData* rd,
                     A_long rows) {
  if (!HoldsPixels<BgraPixel>(input)) return;
  const A_long n = Smaller(output->width, input->width);
  rows = Smaller(rows, Smaller(input->height, output->height));
  if (n <= 0 || rows <= 0) return;
  const RowContext<E> k(rd);  // one thread walks the whole frame
  for (A_long r = 0; r < rows; ++r) {
    const BgraPixel* src = PixelAt<const BgraPixel>(input, 0, r);
    BgraPixel* dst = PixelAt<BgraPixel>(output, 0, r);
    if constexpr (RendersRuns<RowContext<E>, BgraPixel>::value) {
      // The kernels may read the input layer anywhere: whole rows only where
      // the output row is apart from it (then also apart from the input row).
      if (k.RunsApart(dst, dst + n)) {
        k.Run(0, r, src, dst, n);
        continue;
      }
    }
    for (A_long c = 0; c < n; ++c) {
      PF_PixelFloat p;
      ToFloat(src + c, &p);
      k.Float(c, r, &p);
      FromFloat(&p, dst + c);
    }
  }
}

}  // namespace detail

// Premiere Pro, 8-bit BGRA buffers.
template <class E>
void Process8_BGRA(PF_LayerDef* input, PF_LayerDef* output, typename E::RenderData* rd,
                   A_long rows) {
  detail::BgraRows<E, PixelBGRA8, ToFloat8_BGRA, FromFloat8_BGRA>(input, output, rd, rows);
}

// Premiere Pro, float BGRA buffers (linear or not).
template <class E>
void ProcessFloat_BGRA(PF_LayerDef* input, PF_LayerDef* output, typename E::RenderData* rd,
                       A_long rows) {
  detail::BgraRows<E, PixelBGRA32f, ToFloatFloat_BGRA, FromFloatFloat_BGRA>(input, output, rd,
                                                                            rows);
}

}  // namespace shell
