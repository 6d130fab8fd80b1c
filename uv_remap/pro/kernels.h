// qv-Mapvex Pro pixel kernels: Process (float, also run by the Premiere Pro
// BGRA row loops), ProcessPixel16 and ProcessPixel8 (After Effects 16-bit and
// 8-bit worlds).
//
// Every kernel works in place on the output pixel, which the row callback has
// filled with the UV-pass pixel (red = U, green = V). The flow is the same at
// every depth:
//   1. output views: Texture shows the texture (or, under Premiere Pro, the
//      input) at the pixel's own position; UV shows the shaped U and V;
//   2. contrast and invert of U and V;
//   3. the tile loop over rows and columns that contain (U, V);
//   4. placement (Place, placement.h) and the texture fetch (FetchTexel,
//      uv_remap/texture_fetch.h);
//   5. seam blends with the sample at the mirrored position;
//   6. overlap of neighbouring tiles;
//   7. keep alpha and mix with the incoming pixel.
// The arithmetic is exact to the bit: each step keeps its precision (single or
// double), its order of terms and its truncation, and integer results are
// stored by their low 8 or 16 bits, never clamped. Saved projects rely on the
// rendered look, including its quirks (the 8-bit UV view shows green as
// 254 - G, and seam blends narrower than a pixel wrap around).
//
// The tile loop, placement and seam blends are shared by the three depths;
// only the sample type, the fetch and the per-channel blend arithmetic differ
// (the Float and Int<> policies below).
//
// Values that depend only on the render's settings (tile sizes, seam bands,
// placement terms, texture bounds, the host test) are gathered once in a
// KernelSetup. The shell's rows build it once per row through RowContext (the
// Premiere loops once per frame); the plain entry points build it per call.
// Both give the same bits: the setup holds only values that the per-pixel
// flow would compute in exactly the same way.
//
// Guards where the plain flow would go wrong:
// - tile settings far outside the sliders' ranges would make the tile loops
//   run for ages or never end, or take their 32-bit tile index past its
//   range: a tile size or overlap that is zero, negative, infinite or not a
//   number, more tiles along an axis than a 32-bit index counts, or more than
//   64 tiles over one point (an overlap near or beyond twice the tile). The
//   tiles are then skipped and the pixel keeps its incoming value. Within
//   those bounds the loops visit only the few indices around (U, V) and give
//   exactly the tiles, in exactly the order, that a walk from index -1 gives;
// - a seam band of zero width (a texture one pixel wide) makes the blend
//   weight infinite; the float kernel then stores the zero sample, as the
//   integer kernels do (their truncation of a NaN is 0), instead of a NaN;
// - a texture side longer than single precision holds exactly is compared
//   with the size itself where single precision would round it up, so no
//   position past the last column or row is read;
// - a texture layer whose pixels are not of the kernel's depth (rows too
//   short for its width, or marked deep for an 8-bit read), and under
//   Premiere Pro an input layer the render's reader can't read, have no
//   pixels: every sample from them is transparent black.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host_api/effect_api.h"
#include "shell/pixels.h"
#include "shell/rows.h"
#include "uv_remap/pro/placement.h"
#include "uv_remap/pro/settings.h"
#include "uv_remap/texture_fetch.h"

namespace uvremap_pro {

// a / b. With whole tiles and no overlap the tile sizes are exactly 1, and a
// quotient by exactly 1 is its dividend, bit for bit: the division is skipped.
inline double Quotient(double a, double b) { return b == 1.0 ? a : a / b; }

// Tile rows and columns. Row k starts at (k * th) * (1 - overlapY) and spans
// th; the rows run from k = -1 until one starts beyond 1. Columns likewise.
// The tile-local coordinate is mirrored in odd rows (columns) when the tile
// mirror is on. A NaN coordinate matches no tile.
//
// With a positive, finite size and keep, the start grows with the index (each
// product rounds monotonically), and so does the end, start + size: the tiles
// that contain a coordinate c are one run of consecutive indices, around
// c / (size * keep). Candidates() gives a range of indices a little wider than
// that run, worked out from c, and the callers test each index in it with the
// loop's own comparisons, in ascending order: the same tiles, in the same
// order, as the walk from -1, without the walk.
struct TileAxis {
  // At most this many tiles may lie over one point (more would take an
  // overlap of nearly twice the tile or beyond).
  static constexpr double kMaxTilesOverPoint = 64.0;
  // Axes with this many tiles or fewer are walked whole, as the loop walks them.
  static constexpr std::int64_t kWalkWhole = 8;

  double size = 0.0, keep = 0.0;
  bool mirror = false;
  bool bounded = false;   // the tiles can be visited (see Make)
  std::int64_t end = 0;   // the first index whose tile starts beyond 1
  double perIndex = 0.0;  // 1 / (size * keep), for the estimate only

  static TileAxis Make(double size, double keep, bool mirror) {
    TileAxis a;
    a.size = size;
    a.keep = keep;
    a.mirror = mirror;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Zero, negative, infinite or not a number: no bounded walk.
    if (!(size > 0.0 && size < kInf && keep > 0.0 && keep < kInf)) return a;
    if (!(keep * kMaxTilesOverPoint > 1.0)) return a;
    // The tiles must end within the 32-bit index the loop counts with.
    constexpr std::int64_t kLast = std::numeric_limits<std::int32_t>::max();
    if (!a.Past(kLast)) return a;
    // The first index past 1, by halving [0, kLast]: tile 0 starts at 0.
    std::int64_t lo = 0, hi = kLast;
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (a.Past(mid))
        hi = mid;
      else
        lo = mid;
    }
    a.end = hi;
    a.perIndex = 1.0 / (size * keep);
    a.bounded = true;
    return a;
  }

  double Start(std::int64_t i) const { return (double(i) * size) * keep; }
  // Whether tile i starts beyond 1 (the loop's end).
  bool Past(std::int64_t i) const { return Start(i) > 1.0; }
  bool Contains(double start, double c) const { return c >= start && c <= start + size; }
  double Local(std::int64_t i, double start, double c) const {
    double t = Quotient(c - start, (start + size) - start);
    if ((i & 1) != 0 && mirror) t = 1.0 - t;
    return t;
  }

  // Indices first..last, ascending, that hold every tile containing c (and
  // maybe a few that don't); false when there are none. The estimate is off
  // by far less than an index; two more on each side leave room to spare.
  bool Candidates(double c, std::int64_t* first, std::int64_t* last) const {
    if (c != c) return false;
    std::int64_t lo = -1, hi = end - 1;
    if (end > kWalkWhole) {
      const double top = std::floor(c * perIndex) + 2.0;
      const double bottom = std::ceil((c - size) * perIndex) - 2.0;
      if (top < double(hi)) {
        if (top < double(lo)) return false;
        hi = static_cast<std::int64_t>(top);
      }
      if (bottom > double(lo)) {
        if (bottom > double(hi)) return false;
        lo = static_cast<std::int64_t>(bottom);
      }
    }
    *first = lo;
    *last = hi;
    return true;
  }

  // The local coordinate in the last tile that contains c; false when none does.
  bool Last(double c, double* t) const {
    std::int64_t first, last;
    if (!Candidates(c, &first, &last)) return false;
    for (std::int64_t i = last; i >= first; --i) {
      const double start = Start(i);
      if (Contains(start, c)) {
        *t = Local(i, start, c);
        return true;
      }
    }
    return false;
  }
};

// Settings of one render in the form the per-pixel flow uses them.
struct KernelSetup {
  const EffectData* e;
  const PF_LayerDef* texture;  // may be null for a hand-built record
  const PF_LayerDef* input;
  shell::GetPixelFunc getPixel;
  bool premiere;      // host is Premiere Pro: samples come from the input layer
  bool tilesBounded;  // both axes bounded (false only for settings far outside the slider ranges)
  A_long outputMode;
  double tw, th;        // width and height of one tile: 1 / tileX, 1 / tileY
  double keepX, keepY;  // 1 - overlapX, 1 - overlapY
  TileAxis rows, cols;
  bool seamX, seamY;   // seam blends switched on (Blend X, Blend Y above 0)
  double nX, mX, nmX;  // Blend X: last column N, band M, N - M
  double nY, mY, nmY;  // Blend Y: last row N, band M, N - M
  float mix;

  Placement place;  // the placement terms (placement.h)

  // Texture fetch: the texture's bounds at each depth (texture_fetch.h).
  uvremap::TexelBounds<PF_Pixel> tex8;
  uvremap::TexelBounds<PF_Pixel16> tex16;
  uvremap::TexelBounds<PF_PixelFloat> texF;
  // Premiere Pro: whether the render's reader may read the input layer.
  bool inputPixels;

  // Sample every tile that contains (U, V), also those whose sample a later
  // tile replaces outright (off in renders; see Tiles).
  bool everyTile;
};

inline void MakeKernelSetup(const RenderData* rd, KernelSetup* s) {
  const EffectData* E = rd->effectData;
  s->e = E;
  s->texture = E->texture;
  s->input = rd->input;
  s->getPixel = rd->getPixel;
  s->premiere = rd->inData != nullptr && rd->inData->appl_id == PF_APPL_ID_PREMIERE;
  s->outputMode = E->outputMode;
  s->tw = 1.0 / E->tileX;
  s->th = 1.0 / E->tileY;
  s->keepX = 1.0 - E->overlapX;
  s->keepY = 1.0 - E->overlapY;
  s->rows = TileAxis::Make(s->th, s->keepY, E->tileMirrorY != 0);
  s->cols = TileAxis::Make(s->tw, s->keepX, E->tileMirrorX != 0);
  s->tilesBounded = s->rows.bounded && s->cols.bounded;
  const double texW = s->texture ? double(s->texture->width) : 0.0;
  const double texH = s->texture ? double(s->texture->height) : 0.0;
  s->seamX = E->blendX > 0.0;
  s->nX = texW - 1.0;
  s->mX = E->blendX * s->nX * 0.5;
  s->nmX = s->nX - s->mX;
  s->seamY = E->blendY > 0.0;
  s->nY = texH - 1.0;
  s->mY = E->blendY * s->nY * 0.5;
  s->nmY = s->nY - s->mY;
  s->mix = E->mix;

  s->place = MakePlacement(E);

  s->everyTile = false;
  s->tex8 = uvremap::TexelBounds<PF_Pixel>(s->texture);
  s->tex16 = uvremap::TexelBounds<PF_Pixel16>(s->texture);
  s->texF = uvremap::TexelBounds<PF_PixelFloat>(s->texture);
  s->inputPixels = shell::ReaderFits(s->getPixel, s->input);
}

namespace kernel_detail {

// A value truncated toward zero, kept by its low bits (8 or 16).
template <class Ch>
inline Ch LowBits(std::int64_t v) {
  return static_cast<Ch>(static_cast<std::uint64_t>(v));
}
template <class Ch>
inline Ch TruncF(float v) {
  return LowBits<Ch>(shell::TruncToInt64(v));
}
template <class Ch>
inline Ch TruncD(double v) {
  return LowBits<Ch>(shell::TruncToInt64(v));
}

// Premiere Pro reads the input layer at the truncated position; a position
// outside the 32-bit range, not a number, or outside the layer reads zero, and
// so does every position of a layer the reader can't read (no pixels, or of
// another depth).
inline void FetchInput(const KernelSetup& s, double x, double y, PF_PixelFloat* out) {
  std::memset(out, 0, sizeof *out);
  if (!(x > -2147483649.0 && x < 2147483648.0 && y > -2147483649.0 && y < 2147483648.0)) return;
  const A_long ix = static_cast<A_long>(x);
  const A_long iy = static_cast<A_long>(y);
  const PF_LayerDef* in = s.input;
  if (!s.inputPixels) return;
  if (ix >= 0 && ix < in->width && iy >= 0 && iy < in->height) s.getPixel(in, ix, iy, out);
}

// Depth policies: the sample type, the fetch and the per-channel arithmetic
// of seam blend and overlap.
struct Float {
  typedef PF_PixelFloat Pixel;

  QV_FORCE_INLINE static void Fetch(const KernelSetup& s, double x, double y, Pixel* out) {
    if (s.premiere) {
      FetchInput(s, x, y, out);
      return;
    }
    uvremap::FetchTexel(s.texture, s.texF, s.e->useSubsampling != 0, x, y, out);
  }
  // S = S * wf + Sm * (1 - wf). A weight that is not finite (a seam band of
  // zero width, on a texture one pixel wide, or a texture of no size) gives
  // the zero sample, as the integer depths store it, instead of a NaN.
  static void Blend(Pixel* S, const Pixel& Sm, double w) {
    const float wf = static_cast<float>(w);
    if (!std::isfinite(wf)) {
      std::memset(S, 0, sizeof *S);
      return;
    }
    const float q = 1.0f - wf;
    S->alpha = S->alpha * wf + Sm.alpha * q;
    S->red = S->red * wf + Sm.red * q;
    S->green = S->green * wf + Sm.green * q;
    S->blue = S->blue * wf + Sm.blue * q;
  }
  // P = S * f + (1 - f) * P
  static void OverlapX(Pixel* P, const Pixel& S, float f) {
    const float g = 1.0f - f;
    P->alpha = S.alpha * f + g * P->alpha;
    P->red = S.red * f + g * P->red;
    P->green = S.green * f + g * P->green;
    P->blue = S.blue * f + g * P->blue;
  }
  // P = f * P + (1 - f) * Q
  static void OverlapY(Pixel* P, const Pixel& Q, float f) {
    const float g = 1.0f - f;
    P->alpha = f * P->alpha + g * Q.alpha;
    P->red = f * P->red + g * Q.red;
    P->green = f * P->green + g * Q.green;
    P->blue = f * P->blue + g * Q.blue;
  }
};

template <class PixelT, class Ch>
struct Int {
  typedef PixelT Pixel;

  QV_FORCE_INLINE static void Fetch(const KernelSetup& s, double x, double y, Pixel* out) {
    if constexpr (sizeof(Ch) == 1)
      uvremap::FetchTexel(s.texture, s.tex8, s.e->useSubsampling != 0, x, y, out);
    else
      uvremap::FetchTexel(s.texture, s.tex16, s.e->useSubsampling != 0, x, y, out);
  }
  // S.c = trunc(Sm.c * q + S.c * wf), q = 1 - wf
  static Ch BlendCh(Ch sm, Ch sv, float wf, float q) {
    return TruncF<Ch>(float(sm) * q + float(sv) * wf);
  }
  static void Blend(Pixel* S, const Pixel& Sm, double w) {
    const float wf = static_cast<float>(w);
    const float q = 1.0f - wf;
    S->alpha = BlendCh(Sm.alpha, S->alpha, wf, q);
    S->red = BlendCh(Sm.red, S->red, wf, q);
    S->green = BlendCh(Sm.green, S->green, wf, q);
    S->blue = BlendCh(Sm.blue, S->blue, wf, q);
  }
  // P.c = trunc(S.c * f + P.c * (1 - f))
  static void OverlapX(Pixel* P, const Pixel& S, float f) {
    const float g = 1.0f - f;
    P->alpha = TruncF<Ch>(float(S.alpha) * f + float(P->alpha) * g);
    P->red = TruncF<Ch>(float(S.red) * f + float(P->red) * g);
    P->green = TruncF<Ch>(float(S.green) * f + float(P->green) * g);
    P->blue = TruncF<Ch>(float(S.blue) * f + float(P->blue) * g);
  }
  // P.c = trunc(P.c * f + Q.c * (1 - f))
  static void OverlapY(Pixel* P, const Pixel& Q, float f) {
    const float g = 1.0f - f;
    P->alpha = TruncF<Ch>(float(P->alpha) * f + float(Q.alpha) * g);
    P->red = TruncF<Ch>(float(P->red) * f + float(Q.red) * g);
    P->green = TruncF<Ch>(float(P->green) * f + float(Q.green) * g);
    P->blue = TruncF<Ch>(float(P->blue) * f + float(Q.blue) * g);
  }
};

typedef Int<PF_Pixel, A_u_char> Int8;
typedef Int<PF_Pixel16, A_u_short> Int16;

// Phase 2: contrast, then invert.
inline void ShapeUV(const EffectData* E, double* U, double* V) {
  if (E->contrastU != 0.0) *U = contrast(*U, E->contrastU);
  if (E->contrastV != 0.0) *V = contrast(*V, E->contrastV);
  if (E->invertU) *U = 1.0 - *U;
  if (E->invertV) *V = 1.0 - *V;
}

// Phases 4 and 5 for one tile: the sample S at the tile-local (tu, tv),
// blended with the samples at the mirrored positions near the seams.
template <class D>
QV_FORCE_INLINE void SampleTile(const KernelSetup& s, double tu, double tv, typename D::Pixel* S) {
  double X = tu;
  double Y = tv;
  Place(s.place, X, Y);
  D::Fetch(s, X, Y, S);

  if (s.seamX) {
    const double M = s.mX;
    double o;
    bool blend = true;
    if (X < M)
      o = X / M;
    else if (X > s.nmX)
      o = 1.0 - (X - s.nmX) / M;
    else
      blend = false;
    if (blend && o != 1.0) {
      const double w = (o + 1.0) * 0.5;
      typename D::Pixel Sm;
      D::Fetch(s, s.nX - X, Y, &Sm);
      D::Blend(S, Sm, w);
    }
  }
  if (s.seamY) {
    const double M = s.mY;
    double o;
    bool blend = true;
    if (Y < M)
      o = Y / M;
    else if (Y > s.nmY)
      o = 1.0 - (Y - s.nmY) / M;
    else
      blend = false;
    if (blend && o != 1.0) {
      const double w = (o + 1.0) * 0.5;
      typename D::Pixel Sm;
      D::Fetch(s, X, s.nY - Y, &Sm);
      D::Blend(S, Sm, w);
    }
  }
}

// Phases 3 to 6: every tile that contains (U, V), rows and columns in
// ascending order; later tiles paint over earlier ones through the overlap.
// Without overlap a tile replaces the pixel outright (P = S), so only the last
// column of a row counts, and without either overlap only the last row too:
// the tiles it would overwrite are then not sampled at all, which leaves every
// bit as it would be. KernelSetup::everyTile turns that off (tests compare both).
template <class D>
inline void Tiles(const KernelSetup& s, double U, double V, typename D::Pixel* P) {
  typedef typename D::Pixel Pixel;
  if (!s.tilesBounded) return;
  const EffectData* E = s.e;
  const TileAxis& rows = s.rows;
  const TileAxis& cols = s.cols;
  const bool overlapX = E->overlapX > 0.0;
  const bool overlapY = E->overlapY > 0.0;

  if (!overlapX && !overlapY && !s.everyTile) {
    double tv = 0.0, tu = 0.0;
    if (!rows.Last(V, &tv) || !cols.Last(U, &tu)) return;
    SampleTile<D>(s, tu, tv, P);
    return;
  }

  std::int64_t firstK, lastK;
  if (!rows.Candidates(V, &firstK, &lastK)) return;
  std::int64_t firstJ = 0, lastJ = -1;
  if (overlapX || s.everyTile) cols.Candidates(U, &firstJ, &lastJ);
  for (std::int64_t k = firstK; k <= lastK; ++k) {
    const double startY = rows.Start(k);
    if (!rows.Contains(startY, V)) continue;
    const Pixel Q = *P;
    const double tv = rows.Local(k, startY, V);

    if (!overlapX && !s.everyTile) {
      double tu = 0.0;
      if (cols.Last(U, &tu)) SampleTile<D>(s, tu, tv, P);
    } else {
      for (std::int64_t j = firstJ; j <= lastJ; ++j) {
        const double startX = cols.Start(j);
        if (!cols.Contains(startX, U)) continue;
        const double tu = cols.Local(j, startX, U);
        Pixel S;
        SampleTile<D>(s, tu, tv, &S);
        if (overlapX) {
          float f = 1.0f;
          if (tu < E->overlapX) f = static_cast<float>(tu / E->overlapX);
          D::OverlapX(P, S, f);
        } else {
          *P = S;
        }
      }
    }

    if (overlapY) {
      float f = 1.0f;
      if (tv < E->overlapY) f = static_cast<float>(tv / E->overlapY);
      D::OverlapY(P, Q, f);
    }
  }
}

// Integer kernel body, shared by 8 and 16 bits.
template <class D, class Ch>
struct IntDepth;
template <>
struct IntDepth<Int8, A_u_char> {
  static constexpr float k = 0.003921569f;                // channel to U or V
  static constexpr double W = 255.0;                      // U or V to channel
  static constexpr double kPremul = 0.00392156862745098;  // 1 / 255
  static constexpr A_u_char white = 255;
};
template <>
struct IntDepth<Int16, A_u_short> {
  static constexpr float k = 0.000030517578125f;
  static constexpr double W = 32768.0;
  static constexpr double kPremul = 0.000030517578125;
  static constexpr A_u_short white = 32768;
};

template <class D, class Ch>
inline void ProcessInt(const KernelSetup& s, A_long x, A_long y, typename D::Pixel* P) {
  typedef IntDepth<D, Ch> K;
  const EffectData* E = s.e;
  const Ch A0 = P->alpha, R0 = P->red, G0 = P->green, B0 = P->blue;

  // Phase 1: texture view.
  if (s.outputMode == UVREMAP_MODE_TEXTURE) {
    std::memset(P, 0, sizeof *P);
    D::Fetch(s, double(x), double(y), P);  // the texture layer under every host
    return;
  }

  // Phase 2.
  double U = static_cast<double>(float(R0) * K::k);
  double V = static_cast<double>(float(G0) * K::k);
  ShapeUV(E, &U, &V);

  // UV view.
  const float m = s.mix;
  if (s.outputMode == UVREMAP_MODE_UV) {
    const double md = static_cast<double>(m);
    P->red = TruncD<Ch>(static_cast<double>((1.0f - m) * float(R0)) + (U * K::W) * md);
    P->green = TruncD<Ch>(((1.0 - V) * K::W) * md + static_cast<double>((1.0f - m) * float(G0)));
    return;
  }

  // Phases 3 to 6.
  Tiles<D>(s, U, V, P);

  // Phase 7: keep alpha and mix.
  Ch a0 = A0, r0 = R0, g0 = G0, b0 = B0;
  if (!E->keepAlpha) {
    const double a = double(A0);
    r0 = TruncD<Ch>((double(R0) * a) * K::kPremul);
    g0 = TruncD<Ch>((double(G0) * a) * K::kPremul);
    b0 = TruncD<Ch>((double(B0) * a) * K::kPremul);
    a0 = K::white;
  }
  if (m < 1.0f) {
    const float g = 1.0f - m;
    P->alpha = TruncF<Ch>(float(a0) * g + float(P->alpha) * m);
    P->red = TruncF<Ch>(float(r0) * g + float(P->red) * m);
    P->green = TruncF<Ch>(float(g0) * g + float(P->green) * m);
    P->blue = TruncF<Ch>(float(b0) * g + float(P->blue) * m);
  }
  if (E->keepAlpha) P->alpha = A0;
}

inline void ProcessFloat(const KernelSetup& s, A_long x, A_long y, PF_PixelFloat* P) {
  const EffectData* E = s.e;
  const float A0 = P->alpha, R0 = P->red, G0 = P->green, B0 = P->blue;

  // Phase 1: texture view.
  if (s.outputMode == UVREMAP_MODE_TEXTURE) {
    std::memset(P, 0, sizeof *P);
    if (s.premiere) {
      const PF_LayerDef* in = s.input;
      if (s.inputPixels && x >= 0 && x < in->width && y >= 0 && y < in->height)
        s.getPixel(in, x, y, P);
    } else {
      uvremap::FetchTexel(s.texture, s.texF, E->useSubsampling != 0, double(x), double(y), P);
    }
    return;
  }

  // Phase 2.
  double U = static_cast<double>(R0);
  double V = static_cast<double>(G0);
  ShapeUV(E, &U, &V);

  // UV view.
  const float m = s.mix;
  if (s.outputMode == UVREMAP_MODE_UV) {
    const double md = static_cast<double>(m);
    P->red = static_cast<float>(static_cast<double>((1.0f - m) * R0) + md * U);
    P->green = static_cast<float>(static_cast<double>((1.0f - m) * G0) + (1.0 - V) * md);
    return;
  }

  // Phases 3 to 6.
  Tiles<Float>(s, U, V, P);

  // Phase 7: keep alpha and mix.
  float a = A0, r = R0, g = G0, b = B0;
  if (!E->keepAlpha) {
    r = R0 * A0;
    g = G0 * A0;
    b = B0 * A0;
    a = 1.0f;
  }
  if (m < 1.0f) {
    const float n = 1.0f - m;
    P->alpha = n * a + m * P->alpha;
    P->red = n * r + m * P->red;
    P->green = n * g + m * P->green;
    P->blue = n * b + m * P->blue;
  }
  if (E->keepAlpha) P->alpha = A0;
}

}  // namespace kernel_detail

// The kernels as the shell calls them: x, y, the pixel to change in place and
// the render's record.
inline void Process(A_long x, A_long y, PF_PixelFloat* P, const RenderData* rd) {
  KernelSetup s;
  MakeKernelSetup(rd, &s);
  kernel_detail::ProcessFloat(s, x, y, P);
}

inline void ProcessPixel16(A_long x, A_long y, PF_Pixel16* P, const RenderData* rd) {
  KernelSetup s;
  MakeKernelSetup(rd, &s);
  kernel_detail::ProcessInt<kernel_detail::Int16, A_u_short>(s, x, y, P);
}

inline void ProcessPixel8(A_long x, A_long y, PF_Pixel* P, const RenderData* rd) {
  KernelSetup s;
  MakeKernelSetup(rd, &s);
  kernel_detail::ProcessInt<kernel_detail::Int8, A_u_char>(s, x, y, P);
}

// The kernels with the render's settings gathered once: the shell builds one
// per row of an iteration (once per frame in the Premiere loops) and calls it
// for every pixel of the row.
class RowContext {
 public:
  explicit RowContext(const RenderData* rd) { MakeKernelSetup(rd, &s_); }
  void Float(A_long x, A_long y, PF_PixelFloat* p) const {
    kernel_detail::ProcessFloat(s_, x, y, p);
  }
  void Pixel16(A_long x, A_long y, PF_Pixel16* p) const {
    kernel_detail::ProcessInt<kernel_detail::Int16, A_u_short>(s_, x, y, p);
  }
  void Pixel8(A_long x, A_long y, PF_Pixel* p) const {
    kernel_detail::ProcessInt<kernel_detail::Int8, A_u_char>(s_, x, y, p);
  }

 private:
  KernelSetup s_;
};

}  // namespace uvremap_pro
