// qv-Mapvex Pro pixel kernels, written once over a lane type (shell/lanes.h):
// Lanes<1> renders one pixel, the wider lane types render 2, 4 or 8
// neighbouring pixels of a row at once, each lane doing exactly what the
// one-pixel kernel does to its pixel.
//
// The flow is the same at every depth:
//   1. output views: Texture shows the texture (or, under Premiere Pro, the
//      input) at the pixel's own position; UV shows the shaped U and V;
//   2. contrast and invert of U and V;
//   3. the tiles that contain (U, V), found in the render's tile tables;
//   4. placement and sampling;
//   5. seam blends with the sample at the mirrored position;
//   6. overlap of neighbouring tiles;
//   7. keep alpha and mix with the incoming pixel.
// Each step keeps its precision (single or double), its order of terms and
// its truncation, and integer results are stored by their low 8 or 16 bits,
// never clamped. Where two NaNs meet in one addition or multiplication, the
// first operand's as written comes out (AddInOrder, MulInOrder). A branch of
// the per-pixel rules is a per-lane mask here: lanes a branch doesn't concern
// compute along and keep their own values, a sample is read only for lanes
// that need it, and the math library (pow, fmod) is called per lane, on that
// lane's value.
//
// Shortcuts, each giving the bits of the plain rules:
// - values that depend only on the settings (tile sizes and starts, seam
//   bands, placement terms, texture bounds, contrast exponents) come from
//   the render's KernelSetup;
// - without overlap a tile replaces the pixel outright, so only the last
//   tile that contains (U, V) is sampled;
// - divisions by exactly 1 are skipped (a quotient by 1 is its dividend);
// - the floor of a bilinear position is its truncation (the fetch has
//   already kept the position at or above 0 and inside the 32-bit range),
//   with the sign of a zero kept;
// - in the Final view with Keep Alpha the samples' alpha, which the pixel's
//   own alpha replaces, is not formed (TextureInfo::alpha);
// - at float, a bilinear sample whose two columns are neighbours in every
//   lane reads both corners of a row at once (FloatDepth::GatherNeighbours);
// - under After Effects, outside the Texture view, a pixel's result depends
//   on its value alone: N pixels holding the bytes of the last pixel
//   rendered before them take its result (RunRow; compared in registers,
//   and less and less often along a row where repeats don't come). At 8 bits
//   without overlap it depends on red and green alone, and a render may take
//   results from a table of them instead (table_rows.h).
// Guards where the plain rules would go wrong:
// - tile settings far outside the sliders' ranges, with which the walk would
//   run for ages, never end or overflow its 32-bit index (TileAxis), skip
//   the tiles: the pixel keeps its incoming value;
// - a seam band of zero width (a texture one pixel wide) gives the float
//   kernel the zero sample, as the integer kernels' truncation of a NaN does;
// - a texture side longer than single precision holds exactly is compared
//   with the size itself where single precision would round it up;
// - a texture layer whose pixels are not of the kernel's depth, and under
//   Premiere Pro an input layer the render's reader can't read, have no
//   pixels: every sample from them is transparent black.
//
// Everything here is in the namespace QV_LANES (shell/lanes.h): one copy per
// instruction set. It calls no inline function from outside that namespace.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host_api/effect_api.h"
#include "shell/lanes.h"
#include "shell/pixels.h"
#include "uv_remap/pro/kernel_setup.h"
#include "uv_remap/pro/row_kernels.h"

#if defined(__GNUC__) || defined(__clang__)
#define QV_LANE_INLINE inline __attribute__((always_inline))
#define QV_LANE_NOINLINE __attribute__((noinline))
#else
#define QV_LANE_INLINE inline
#define QV_LANE_NOINLINE
#endif

namespace uvremap_pro {
namespace QV_LANES {

using shell::QV_LANES::Lanes;
using shell::QV_LANES::LowBits32;

constexpr A_long kModeUv = 0;
constexpr A_long kModeTexture = 1;

// Tables this long or shorter are searched by comparing with every entry;
// longer ones by halving.
constexpr A_long kLinearTiles = 8;

// ---------------------------------------------------------------------------
// Placement and contrast
// ---------------------------------------------------------------------------

// The cell of a mirrored repeat is t truncated to a 32-bit integer; a t
// outside the 32-bit range (or not a number) counts as an even cell.
template <class L>
QV_LANE_INLINE typename L::MD OddCell(typename L::D t) {
  typedef typename L::D D;
  typedef typename L::MD MD;
  const MD in = (t > -2147483649.0) & (t < 2147483648.0);
  const typename L::I ti = L::ToI(in ? t : D{});
  // ti % 2 == 1: positive and odd.
  return in & L::Widen(((ti & 1) != 0) & (ti > 0));
}

// fmod(a, b) for the lanes in `on` (the others keep a), with b the texture
// side W or H and invB = 1 / b.
//
// fmod's result is exact: a - n b with n the quotient truncated toward zero,
// always representable, so any correct way of reaching it gives the math
// library's bits. Where b is a whole number from 1 to 2^31 - 1 (a texture
// side) and |a| < 2^52, the lanes reach it in a few exact operations:
//   m = |a|; q = m / b rounded to a whole number, n or n + 1 (the product by
//   the reciprocal is off by far less than 1, and the sum with 2^52 rounds
//   it to a whole number);
//   r = m - q b: q b is a whole number below 2^53, exact, and the difference
//   of two numbers within a factor of two of each other is exact; r lies
//   within one b of the result m - n b, which is representable, so adding or
//   subtracting b once lands on it exactly;
//   the result takes the sign of a (also when it is 0).
// Every other lane (|a| of 2^52 or more, not a number, infinite, or a side
// outside that range) calls the math library's fmod.
template <class L>
QV_LANE_INLINE typename L::D FmodLanes(typename L::D a, double b, double invB, typename L::MD on) {
  typedef typename L::D D;
  typedef typename L::MD MD;
  constexpr double k52 = 4503599627370496.0;  // 2^52
  MD exact = L::Not(L::TrueD());
  if (b >= 1.0 && b <= 2147483647.0 && double(std::int64_t(b)) == b) {
    const D m = L::Abs(a);
    exact = on & (m < k52);
    if (L::Any(exact)) {
      const D q = (m * invB + k52) - k52;
      D r = m - q * b;
      r = (r < 0.0) ? r + b : r;
      r = (r >= b) ? r - b : r;
      a = exact ? L::CopySign(r, a) : a;
    }
  }
  const MD rest = on & L::Not(exact);
  if (L::Any(rest))
    for (int i = 0; i < L::N; ++i)
      if (L::On(rest, i)) L::SetLane(a, i, __builtin_fmod(L::Lane(a, i), b));
  return a;
}

// Turns tile-local coordinates (x, y), nominally 0 to 1, into a position in
// the texture's pixels: anchor, angle, zoom, corners, offset, then the repeat
// and mirror folds. `on`: the lanes whose positions are used (the others
// skip the math-library calls).
template <class L, bool kPlain = false>
QV_LANE_INLINE void Place(const Placement& p, typename L::D& x, typename L::D& y,
                          typename L::MD on) {
  typedef typename L::D D;
  typedef typename L::MD MD;
  const D px = p.W * x - p.ax;
  const D py = p.H * y - p.ay;
  D rx = p.cosA * px - p.sinA * py;
  D ry = p.cosA * py + p.sinA * px;
  if (!p.zoomXIsOne) rx = rx / p.zoomX;
  if (!p.zoomYIsOne) ry = ry / p.zoomY;
  rx = rx + p.ax;
  ry = p.ay + ry;
  x = p.iW * rx;
  y = p.iH * ry;
  x = p.spanX * x;
  y = p.spanY * y;
  x = p.offX + x;
  y = p.offY + y;
  if (!kPlain && p.repeatX) {
    if (p.mirrorX) {
      D t = p.iW * x;
      t = (t > 0.0) ? t : 1.0 - t;
      x = FmodLanes<L>(p.W1000 + x, p.W, p.iW, on);
      const MD odd = OddCell<L>(t);
      x = odd ? p.W - x : x;
    }
    x = FmodLanes<L>(p.W10000 + x, p.W, p.iW, on);
  }
  if (!kPlain && p.repeatY) {
    if (p.mirrorY) {
      // No second fold here: a mirrored Y may come out as exactly H.
      D t = p.iH * y;
      t = (t > 0.0) ? t : 1.0 - t;
      y = FmodLanes<L>(p.H1000 + y, p.H, p.iH, on);
      const MD odd = OddCell<L>(t);
      y = odd ? p.H - y : y;
    } else {
      y = FmodLanes<L>(p.H10000 + y, p.H, p.iH, on);
    }
  }
}

// The contrast curve's exponent k for the setting p (-1 to 1).
inline double ContrastExponent(double p) {
  constexpr double eps = static_cast<double>(0.00001f);  // 9.999999747378752e-06
  constexpr double hi = 1.0 - eps;                       // 0.9999900000002526
  const double d = __builtin_fabs(p) * 0.5;
  const double m = eps < d ? d : eps;
  const double c = m > hi ? hi : (eps > d ? eps : d);
  const double e = p >= 0.0 ? 1.0 - c : 1.0 / (1.0 - c);
  return 1.0 / e;
}

// The S-shaped curve with exponent k applied to a: pow lane by lane.
template <class L>
QV_LANE_INLINE typename L::D ContrastCurve(typename L::D a, double k) {
  typedef typename L::D D;
  const typename L::MD upper = a > 0.5;
  const D base = upper ? (1.0 - a) * 2.0 : a * 2.0;
  D r = base;
  for (int i = 0; i < L::N; ++i) L::SetLane(r, i, __builtin_pow(L::Lane(base, i), k));
  // h is r * 0.5 as it stands: otherwise GCC forms r * -0.5 once for both
  // arms and negates it for the lower one, which turns the sign of a NaN
  // (pow's result for a negative coordinate).
  D h = r * 0.5;
  __asm__("" : "+x"(h));
  return upper ? 1.0 - h : h;
}

// ---------------------------------------------------------------------------
// Two NaNs in one operation
// ---------------------------------------------------------------------------

// a + b and a * b giving a's NaN, quieted, where both are NaNs: the first
// operand's as written, which is what x86 gives for its first source
// operand. The compiler swaps the operands of an addition or multiplication
// as suits it, differently in each unit, so the order is kept by hand: where
// a is a NaN, b is replaced by a, and a + a (a's NaN whichever way round) is
// the result. Where only one operand is a NaN, the result is that one's in
// any order.
template <class V>
QV_LANE_INLINE V FirstNaN(V a, V b) {
  return (a != a) ? a : b;
}
template <class V>
QV_LANE_INLINE V AddInOrder(V a, V b) {
  return a + FirstNaN(a, b);
}
template <class V>
QV_LANE_INLINE V MulInOrder(V a, V b) {
  return a * FirstNaN(a, b);
}

// ---------------------------------------------------------------------------
// Pixels of N lanes, channel by channel
// ---------------------------------------------------------------------------

template <class L>
struct PixF {
  typename L::F a, r, g, b;
};
template <class L>
struct PixI {
  typename L::I a, r, g, b;  // channel values (the low 8 or 16 bits)
};

template <class L>
QV_LANE_INLINE PixF<L> Select(typename L::MD m, const PixF<L>& x, const PixF<L>& y) {
  const typename L::MF n = L::Narrow(m);
  return PixF<L>{L::Select(n, x.a, y.a), L::Select(n, x.r, y.r), L::Select(n, x.g, y.g),
                 L::Select(n, x.b, y.b)};
}
template <class L>
QV_LANE_INLINE PixI<L> Select(typename L::MD m, const PixI<L>& x, const PixI<L>& y) {
  const typename L::MF n = L::Narrow(m);
  return PixI<L>{L::Select(n, x.a, y.a), L::Select(n, x.r, y.r), L::Select(n, x.g, y.g),
                 L::Select(n, x.b, y.b)};
}

// Address of the pixel (x, y) of a texture: data + y * rowbytes + x * size,
// in 64-bit arithmetic.
QV_LANE_INLINE const char* Texel(const TextureInfo& t, std::int32_t x, std::int32_t y,
                                 std::int64_t size) {
  return t.data + (std::int64_t(y) * std::int64_t(t.rowbytes) + std::int64_t(x) * size);
}

// One bilinear weight per channel: (p00 (1 - fx) + p10 fx) (1 - fy) +
// (p01 (1 - fx) + p11 fx) fy.
template <class L>
struct Weights {
  typename L::D fx, fy, gx, gy;
  QV_LANE_INLINE typename L::D Mix(typename L::D p00, typename L::D p10, typename L::D p01,
                                   typename L::D p11) const {
    return (p00 * gx + p10 * fx) * gy + (p01 * gx + p11 * fx) * fy;
  }
  // Mix() where texels may be NaNs (float textures): the first of two NaNs
  // in a sum comes out. The weights are finite; a product holds one NaN at
  // most.
  QV_LANE_INLINE typename L::D MixInOrder(typename L::D p00, typename L::D p10, typename L::D p01,
                                          typename L::D p11) const {
    return AddInOrder(AddInOrder(p00 * gx, p10 * fx) * gy, AddInOrder(p01 * gx, p11 * fx) * fy);
  }
};

// Corners of the bilinear sample at (x, y), every lane at or above 0 and
// inside the texture: the columns x0 = floor(x) and x1 = x0 + 1 (at most the
// last column), the rows likewise, and the weights.
template <class L>
struct Corners {
  typename L::I x0, x1, y0, y1;
  Weights<L> w;
};
template <class L>
QV_LANE_INLINE Corners<L> CornersAt(const TextureInfo& t, typename L::D x, typename L::D y) {
  typedef typename L::D D;
  typedef typename L::I I;
  Corners<L> c;
  c.x0 = L::ToI(x);
  c.y0 = L::ToI(y);
  // floor(x) for x >= 0, keeping the sign of a zero as floor does.
  D fx0 = L::ToD(c.x0);
  D fy0 = L::ToD(c.y0);
  fx0 = (x == 0.0) ? x : fx0;
  fy0 = (y == 0.0) ? y : fy0;
  const I lastX = L::DupI(t.width - 1), lastY = L::DupI(t.height - 1);
  c.x1 = c.x0 + 1;
  c.x1 = L::Select(lastX < c.x1, lastX, c.x1);
  c.y1 = c.y0 + 1;
  c.y1 = L::Select(lastY < c.y1, lastY, c.y1);
  c.w.fx = x - fx0;
  c.w.fy = y - fy0;
  c.w.gx = 1.0 - c.w.fx;
  c.w.gy = 1.0 - c.w.fy;
  return c;
}

// The lanes of a fetch at (x, y) that read the texture: those in `on` whose
// position lies inside it (bounds as the fetch rule compares them; a
// position that is not a number is outside).
template <class L>
QV_LANE_INLINE typename L::MD TexelInside(const TextureInfo& t, typename L::D x, typename L::D y,
                                          typename L::MD on) {
  return on & (x >= 0.0) & (y >= 0.0) & (x < t.maxX) & (y < t.maxY);
}

// Byte offsets of texels from the texture's data: 64-bit lanes in general,
// 32-bit lanes (cheaper to form and to gather with) where every texel lies
// within 2^31 bytes of the data.
template <class L>
struct Offsets64 {
  typedef typename L::Q T;
  QV_LANE_INLINE static T Row(typename L::I y, std::int32_t rowbytes) {
    return L::RowOffsets(y, rowbytes);
  }
  QV_LANE_INLINE static T Column(typename L::I x, int shift) { return L::ColumnOffsets(x, shift); }
};
template <class L>
struct Offsets32 {
  typedef typename L::I T;
  QV_LANE_INLINE static T Row(typename L::I y, std::int32_t rowbytes) { return y * rowbytes; }
  QV_LANE_INLINE static T Column(typename L::I x, int shift) { return L::Shl(x, shift); }
};

// ---------------------------------------------------------------------------
// Depths: the sample type, its fetch and the per-channel arithmetic of seam
// blend and overlap, with loads and stores of N neighbouring pixels.
// ---------------------------------------------------------------------------

template <class L>
struct FloatDepth {
  typedef PF_PixelFloat Pixel;
  typedef PixF<L> Pix;
  typedef typename L::D D;
  typedef typename L::F F;
  typedef typename L::I I;
  typedef typename L::MD MD;
  typedef typename L::MF MF;

  QV_LANE_INLINE static Pix Zero() { return Pix{F{}, F{}, F{}, F{}}; }

  QV_LANE_INLINE static void SetPixel(Pix& p, int i, const PF_PixelFloat& v) {
    L::SetLane(p.a, i, v.alpha);
    L::SetLane(p.r, i, v.red);
    L::SetLane(p.g, i, v.green);
    L::SetLane(p.b, i, v.blue);
  }
  // The pixels at base + offset, one per lane.
  template <class Offset>
  QV_LANE_INLINE static Pix Gather(const char* base, Offset offset) {
    Pix p;
    L::GatherQuads(base, offset, p.a, p.r, p.g, p.b);
    return p;
  }
  // The pixels at base + offset and the pixels just after them, one pair
  // per lane: with AVX2, four reads of 32 bytes in place of eight of 16.
  template <class Offset>
  QV_LANE_INLINE static void GatherNeighbours(const char* base, Offset offset, Pix& p, Pix& q) {
#if defined(__AVX2__)
    if constexpr (L::N == 4) {
      decltype(+offset[0]) o[4];
      std::memcpy(o, &offset, sizeof o);
      const auto at = [&](int i) { return _mm256_loadu_ps((const float*)(base + o[i])); };
      const __m256 q0 = at(0), q1 = at(1), q2 = at(2), q3 = at(3);
      // Per 128-bit half (first pixels, then second pixels) a 4 x 4 transpose.
      const __m256 t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpackhi_ps(q0, q1);
      const __m256 t2 = _mm256_unpacklo_ps(q2, q3), t3 = _mm256_unpackhi_ps(q2, q3);
      const __m256 a = _mm256_shuffle_ps(t0, t2, 0x44), r = _mm256_shuffle_ps(t0, t2, 0xEE);
      const __m256 g = _mm256_shuffle_ps(t1, t3, 0x44), b = _mm256_shuffle_ps(t1, t3, 0xEE);
      p = Pix{(F)_mm256_castps256_ps128(a), (F)_mm256_castps256_ps128(r),
              (F)_mm256_castps256_ps128(g), (F)_mm256_castps256_ps128(b)};
      q = Pix{(F)_mm256_extractf128_ps(a, 1), (F)_mm256_extractf128_ps(r, 1),
              (F)_mm256_extractf128_ps(g, 1), (F)_mm256_extractf128_ps(b, 1)};
      return;
    }
#endif
    p = Gather(base, offset);
    q = Gather(base + sizeof(Pixel), offset);
  }
  QV_LANE_INLINE static Pix Load(const Pixel* px) {
    Pix p;
    L::LoadQuads(px, p.a, p.r, p.g, p.b);
    return p;
  }
  QV_LANE_INLINE static void Store(const Pix& p, Pixel* px) {
    L::StoreQuads(px, p.a, p.r, p.g, p.b);
  }
  // Store, giving the last of the pixels from the registers rather than
  // reading it back just after the store.
  QV_LANE_INLINE static Pixel StoreLast(const Pix& p, Pixel* px) {
    Store(p, px);
    constexpr int k = L::N - 1;
    return Pixel{L::Lane(p.a, k), L::Lane(p.r, k), L::Lane(p.g, k), L::Lane(p.b, k)};
  }

  // The texture layer (subsample_Float) for the lanes in `on`; 0 elsewhere.
  QV_LANE_INLINE static Pix SampleTexture(const TextureInfo& t, bool bilinear, D x, D y, MD on) {
    if (!t.holdsFloat) return Zero();
    const MD in = TexelInside<L>(t, x, y, on);
    if (!L::Any(in)) return Zero();
    const D xs = in ? x : D{};
    const D ys = in ? y : D{};
    const Pix r = t.offsets32 ? SampleAt<Offsets32<L>>(t, bilinear, xs, ys)
                              : SampleAt<Offsets64<L>>(t, bilinear, xs, ys);
    return Select<L>(in, r, Zero());
  }
  template <class O>
  QV_LANE_INLINE static Pix SampleAt(const TextureInfo& t, bool bilinear, D xs, D ys) {
    if (!bilinear) return Gather(t.data, O::Row(L::ToI(ys), t.rowbytes) + O::Column(L::ToI(xs), 4));
    const Corners<L> c = CornersAt<L>(t, xs, ys);
    const typename O::T row0 = O::Row(c.y0, t.rowbytes), row1 = O::Row(c.y1, t.rowbytes);
    const typename O::T col0 = O::Column(c.x0, 4);
    Pix p00, p10, p01, p11;
    if (L::All(c.x1 != c.x0)) {
      // Every lane's two columns are neighbours: one read of both per row.
      GatherNeighbours(t.data, row0 + col0, p00, p10);
      GatherNeighbours(t.data, row1 + col0, p01, p11);
    } else {
      const typename O::T col1 = O::Column(c.x1, 4);
      p00 = Gather(t.data, row0 + col0);
      p10 = Gather(t.data, row0 + col1);
      p01 = Gather(t.data, row1 + col0);
      p11 = Gather(t.data, row1 + col1);
    }
    const Weights<L>& w = c.w;
    Pix r;
    const auto mix = [&w](F c00, F c10, F c01, F c11) {
      return L::ToF(w.MixInOrder(L::ToD(c00), L::ToD(c10), L::ToD(c01), L::ToD(c11)));
    };
    r.a = !t.alpha ? F{} : mix(p00.a, p10.a, p01.a, p11.a);
    r.r = mix(p00.r, p10.r, p01.r, p11.r);
    r.g = mix(p00.g, p10.g, p01.g, p11.g);
    r.b = mix(p00.b, p10.b, p01.b, p11.b);
    return r;
  }

  // Premiere Pro: the input layer through the render's reader, at the
  // truncated position; a position outside the 32-bit range, not a number,
  // or outside the layer reads 0, and so does every position of a layer the
  // reader can't read (no pixels, or of another depth).
  QV_LANE_INLINE static Pix FetchInput(const KernelSetup& s, D x, D y, MD on) {
    const MD range =
        on & (x > -2147483649.0) & (x < 2147483648.0) & (y > -2147483649.0) & (y < 2147483648.0);
    const PF_LayerDef* in = s.input;
    if (!s.inputPixels || !L::Any(range)) return Zero();
    const I ix = L::ToI(range ? x : D{}), iy = L::ToI(range ? y : D{});
    const MF inside =
        L::Narrow(range) & (ix >= 0) & (ix < in->width) & (iy >= 0) & (iy < in->height);
    return Read(s, inside, ix, iy);
  }
  // The reader's pixels at (x, y) for the lanes in `on`, 0 in the others:
  // every read through the render's reader, one after the other.
  QV_LANE_INLINE static Pix Read(const KernelSetup& s, MF on, I x, I y) {
    if (!L::Any(on)) return Zero();
    PF_PixelFloat px[L::N];
    std::memset(px, 0, sizeof px);
    std::int32_t xs[L::N], ys[L::N];
    std::memcpy(xs, &x, sizeof xs);
    std::memcpy(ys, &y, sizeof ys);
    for (int i = 0; i < L::N; ++i)
      if (L::On(on, i)) s.getPixel(s.input, xs[i], ys[i], &px[i]);
    Pix r;
    L::LoadQuads(px, r.a, r.r, r.g, r.b);
    return r;
  }

  QV_LANE_INLINE static Pix Fetch(const KernelSetup& s, D x, D y, MD on) {
    return s.premiere ? FetchInput(s, x, y, on) : SampleTexture(s.tex, s.bilinear, x, y, on);
  }

  // S = S * wf + Sm * (1 - wf). A weight that is not finite (a seam band of
  // zero width, on a texture one pixel wide, or a texture of no size) gives
  // the zero sample, as the integer depths store it, instead of a NaN.
  QV_LANE_INLINE static Pix Blend(const Pix& S, const Pix& Sm, D w) {
    const F wf = L::ToF(w);
    const MF finite = (wf - wf) == 0.0f;
    const F q = 1.0f - wf;
    const Pix b{AddInOrder(S.a * wf, Sm.a * q), AddInOrder(S.r * wf, Sm.r * q),
                AddInOrder(S.g * wf, Sm.g * q), AddInOrder(S.b * wf, Sm.b * q)};
    return Pix{L::Select(finite, b.a, F{}), L::Select(finite, b.r, F{}),
               L::Select(finite, b.g, F{}), L::Select(finite, b.b, F{})};
  }
  // P = S * f + (1 - f) * P
  QV_LANE_INLINE static Pix OverlapX(const Pix& P, const Pix& S, F f) {
    const F g = 1.0f - f;
    return Pix{AddInOrder(S.a * f, g * P.a), AddInOrder(S.r * f, g * P.r),
               AddInOrder(S.g * f, g * P.g), AddInOrder(S.b * f, g * P.b)};
  }
  // P = f * P + (1 - f) * Q
  QV_LANE_INLINE static Pix OverlapY(const Pix& P, const Pix& Q, F f) {
    const F g = 1.0f - f;
    return Pix{AddInOrder(f * P.a, g * Q.a), AddInOrder(f * P.r, g * Q.r),
               AddInOrder(f * P.g, g * Q.g), AddInOrder(f * P.b, g * Q.b)};
  }
};

// 8-bit (PF_Pixel) and 16-bit (PF_Pixel16) pixels, held as their channel
// values in 32-bit lanes.
template <class L, class PixelT>
struct IntDepth {
  typedef PixelT Pixel;
  typedef PixI<L> Pix;
  typedef typename L::D D;
  typedef typename L::F F;
  typedef typename L::I I;
  typedef typename L::MD MD;
  typedef typename L::MF MF;

  static constexpr bool k8 = sizeof(Pixel) == 4;
  static constexpr std::int32_t kMask = k8 ? 0xFF : 0xFFFF;
  // channel to U or V (single precision), U or V to channel, premultiplication
  static constexpr float kToUnit = k8 ? 0.003921569f : 0.000030517578125f;
  static constexpr double kFromUnit = k8 ? 255.0 : 32768.0;
  static constexpr double kPremul = k8 ? 0.00392156862745098 : 0.000030517578125;
  static constexpr std::int32_t kWhite = k8 ? 255 : 32768;

  QV_LANE_INLINE static Pix Zero() { return Pix{I{}, I{}, I{}, I{}}; }

  // Pixels from their 32-bit words (one per 8-bit pixel, two per 16-bit
  // pixel), and back.
  QV_LANE_INLINE static Pix Unpack(I lo, I hi) {
    if constexpr (k8)
      return Pix{lo & 0xFF, (lo >> 8) & 0xFF, (lo >> 16) & 0xFF, L::Shr(lo, 24)};
    else
      return Pix{lo & 0xFFFF, L::Shr(lo, 16), hi & 0xFFFF, L::Shr(hi, 16)};
  }
  // The pixels at base + offset, one per lane.
  template <class Offset>
  QV_LANE_INLINE static Pix Gather(const char* base, Offset offset) {
    I lo, hi;
    if constexpr (k8) {
      lo = hi = L::Gather32(base, offset);
    } else {
      L::GatherPairs(base, offset, lo, hi);
    }
    return Unpack(lo, hi);
  }
  QV_LANE_INLINE static Pix Load(const Pixel* px) {
    I lo, hi;
    if constexpr (k8) {
      lo = hi = L::LoadWords(px);
    } else {
      L::LoadPairs(px, lo, hi);
    }
    return Unpack(lo, hi);
  }
  QV_LANE_INLINE static void Store(const Pix& p, Pixel* px) { StoreLast(p, px); }
  // Store, giving the last of the pixels from the registers rather than
  // reading it back just after the store.
  QV_LANE_INLINE static Pixel StoreLast(const Pix& p, Pixel* px) {
    constexpr int k = L::N - 1;
    Pixel last;
    if constexpr (k8) {
      const I w = p.a | L::Shl(p.r, 8) | L::Shl(p.g, 16) | L::Shl(p.b, 24);
      L::StoreWords(px, w);
      const std::int32_t v = L::Lane(w, k);
      std::memcpy(&last, &v, sizeof last);
    } else {
      const I lo = p.a | L::Shl(p.r, 16), hi = p.g | L::Shl(p.b, 16);
      L::StorePairs(px, lo, hi);
      const std::int32_t v[2] = {L::Lane(lo, k), L::Lane(hi, k)};
      std::memcpy(&last, v, sizeof last);
    }
    return last;
  }

  // Truncation toward zero, kept by its low 8 or 16 bits.
  QV_LANE_INLINE static I Trunc(D v) { return L::LowBits(v) & kMask; }
  QV_LANE_INLINE static I Trunc(F v) { return L::LowBits(v) & kMask; }

  // subsample8 / subsample16 for the lanes in `on`; 0 elsewhere.
  QV_LANE_INLINE static Pix SampleTexture(const TextureInfo& t, bool bilinear, D x, D y, MD on) {
    if (!(k8 ? t.holds8 : t.holds16)) return Zero();
    const MD in = TexelInside<L>(t, x, y, on);
    if (!L::Any(in)) return Zero();
    const D xs = in ? x : D{};
    const D ys = in ? y : D{};
    const Pix r = t.offsets32 ? SampleAt<Offsets32<L>>(t, bilinear, xs, ys)
                              : SampleAt<Offsets64<L>>(t, bilinear, xs, ys);
    return Select<L>(in, r, Zero());
  }
  template <class O>
  QV_LANE_INLINE static Pix SampleAt(const TextureInfo& t, bool bilinear, D xs, D ys) {
    constexpr int shift = k8 ? 2 : 3;
    if (!bilinear)
      return Gather(t.data, O::Row(L::ToI(ys), t.rowbytes) + O::Column(L::ToI(xs), shift));
    const Corners<L> c = CornersAt<L>(t, xs, ys);
    const typename O::T row0 = O::Row(c.y0, t.rowbytes), row1 = O::Row(c.y1, t.rowbytes);
    const typename O::T col0 = O::Column(c.x0, shift), col1 = O::Column(c.x1, shift);
    const Pix p00 = Gather(t.data, row0 + col0), p10 = Gather(t.data, row0 + col1);
    const Pix p01 = Gather(t.data, row1 + col0), p11 = Gather(t.data, row1 + col1);
    // Weights within 0 and 1 keep every value inside the channel's range:
    // the truncation needs no range check.
    const Weights<L>& w = c.w;
    Pix r;
    r.a = !t.alpha
              ? I{}
              : L::ToI(w.Mix(L::ToD(p00.a), L::ToD(p10.a), L::ToD(p01.a), L::ToD(p11.a))) & kMask;
    r.r = L::ToI(w.Mix(L::ToD(p00.r), L::ToD(p10.r), L::ToD(p01.r), L::ToD(p11.r))) & kMask;
    r.g = L::ToI(w.Mix(L::ToD(p00.g), L::ToD(p10.g), L::ToD(p01.g), L::ToD(p11.g))) & kMask;
    r.b = L::ToI(w.Mix(L::ToD(p00.b), L::ToD(p10.b), L::ToD(p01.b), L::ToD(p11.b))) & kMask;
    return r;
  }
  // The texture layer under every host.
  QV_LANE_INLINE static Pix Fetch(const KernelSetup& s, D x, D y, MD on) {
    return SampleTexture(s.tex, s.bilinear, x, y, on);
  }

  // S.c = trunc(Sm.c * q + S.c * wf), q = 1 - wf
  QV_LANE_INLINE static Pix Blend(const Pix& S, const Pix& Sm, D w) {
    const F wf = L::ToF(w);
    const F q = 1.0f - wf;
    return Pix{
        Trunc(L::ToF(Sm.a) * q + L::ToF(S.a) * wf), Trunc(L::ToF(Sm.r) * q + L::ToF(S.r) * wf),
        Trunc(L::ToF(Sm.g) * q + L::ToF(S.g) * wf), Trunc(L::ToF(Sm.b) * q + L::ToF(S.b) * wf)};
  }
  // P.c = trunc(S.c * f + P.c * (1 - f))
  QV_LANE_INLINE static Pix OverlapX(const Pix& P, const Pix& S, F f) {
    const F g = 1.0f - f;
    return Pix{Trunc(L::ToF(S.a) * f + L::ToF(P.a) * g), Trunc(L::ToF(S.r) * f + L::ToF(P.r) * g),
               Trunc(L::ToF(S.g) * f + L::ToF(P.g) * g), Trunc(L::ToF(S.b) * f + L::ToF(P.b) * g)};
  }
  // P.c = trunc(P.c * f + Q.c * (1 - f))
  QV_LANE_INLINE static Pix OverlapY(const Pix& P, const Pix& Q, F f) {
    const F g = 1.0f - f;
    return Pix{Trunc(L::ToF(P.a) * f + L::ToF(Q.a) * g), Trunc(L::ToF(P.r) * f + L::ToF(Q.r) * g),
               Trunc(L::ToF(P.g) * f + L::ToF(Q.g) * g), Trunc(L::ToF(P.b) * f + L::ToF(Q.b) * g)};
  }
};

// ---------------------------------------------------------------------------
// Phases 3 to 6: tiles
// ---------------------------------------------------------------------------

// How many table entries are at most c (strict: below c). NaN counts none.
template <class L>
QV_LANE_INLINE typename L::I CountUpTo(const TileAxis& a, const double* table, typename L::D c,
                                       bool strict) {
  typedef typename L::I I;
  typedef typename L::MD MD;
  if (a.count <= kLinearTiles) {
    I n = L::DupI(0);
    for (A_long e = 0; e < a.count; ++e) {
      const MD hit = strict ? (table[e] < c) : (table[e] <= c);
      n = L::Select(L::Narrow(hit), n + 1, n);
    }
    return n;
  }
  // Halving over the table padded with +inf to a power of two.
  I pos = L::DupI(0);
  for (A_long step = a.searchSize / 2; step >= 1; step /= 2) {
    const typename L::D v = L::Gather(table, pos + (step - 1));
    const MD hit = strict ? (v < c) : (v <= c);
    pos = L::Select(L::Narrow(hit), pos + step, pos);
  }
  const typename L::D v = L::Gather(table, pos);
  const MD hit = strict ? (v < c) : (v <= c);
  pos = L::Select(L::Narrow(hit), pos + 1, pos);
  const I count = L::DupI(a.count);
  return L::Select(pos > count, count, pos);
}

// A tile of an axis per lane: its table entry, start and width.
template <class L>
struct TileAt {
  typename L::I entry;  // table index; the tile's own index is entry - 1
  typename L::D start, width;
};

// The last of the first K table entries whose start is at or below c: the
// entries whose start is at or below c come first, so the count of them
// names it. Its end and width are formed from its start as the table forms
// them.
template <int K, class L, bool kPlain>
QV_LANE_INLINE TileAt<L> LastOfFirst(const TileAxis& a, typename L::D c, typename L::MD* found) {
  typedef typename L::D D;
  typedef typename L::MD MD;
  TileAt<L> t;
  t.start = D{};
  if (!kPlain && a.mirror) {
    D n = D{};
#pragma GCC unroll 8
    for (int e = 0; e < K; ++e) {
      const MD hit = a.starts[e] <= c;
      n = n + (hit ? L::DupD(1.0) : D{});
      t.start = hit ? L::DupD(a.starts[e]) : t.start;
    }
    t.entry = L::ToI(n) - 1;
  } else {
#pragma GCC unroll 8
    for (int e = 0; e < K; ++e) t.start = (a.starts[e] <= c) ? L::DupD(a.starts[e]) : t.start;
    t.entry = L::DupI(0);
  }
  const D end = t.start + a.size;
  t.width = end - t.start;
  *found = (a.starts[0] <= c) & (c <= end);
  return t;
}

// The last tile whose start is not beyond c, and whether it contains c.
template <class L, bool kPlain = false>
QV_LANE_INLINE TileAt<L> LastTile(const TileAxis& a, typename L::D c, typename L::MD* found) {
  typedef typename L::I I;
  typedef typename L::MD MD;
  static_assert(kLinearTiles == 8, "a case per table length below");
  switch (a.count) {
    case 1:
      return LastOfFirst<1, L, kPlain>(a, c, found);
    case 2:
      return LastOfFirst<2, L, kPlain>(a, c, found);
    case 3:
      return LastOfFirst<3, L, kPlain>(a, c, found);
    case 4:
      return LastOfFirst<4, L, kPlain>(a, c, found);
    case 5:
      return LastOfFirst<5, L, kPlain>(a, c, found);
    case 6:
      return LastOfFirst<6, L, kPlain>(a, c, found);
    case 7:
      return LastOfFirst<7, L, kPlain>(a, c, found);
    case 8:
      return LastOfFirst<8, L, kPlain>(a, c, found);
    default:
      break;
  }
  // Longer tables: halving (never for plain settings).
  TileAt<L> t;
  const I n = CountUpTo<L>(a, a.starts, c, false);
  const MD any = L::Widen(n > 0);
  t.entry = L::Select(n > 0, n - 1, L::DupI(0));
  t.start = L::Gather(a.starts, t.entry);
  t.width = L::Gather(a.widths, t.entry);
  *found = any & (c <= L::Gather(a.stops, t.entry));
  return t;
}

template <class L>
QV_LANE_INLINE TileAt<L> TileOf(const TileAxis& a, typename L::I entry) {
  return TileAt<L>{entry, L::Gather(a.starts, entry), L::Gather(a.widths, entry)};
}

// The coordinate local to the tile: (c - start) / (end - start), mirrored in
// odd tiles when the axis mirrors.
template <class L, bool kPlain = false>
QV_LANE_INLINE typename L::D Local(const TileAxis& a, const TileAt<L>& t, typename L::D c) {
  typename L::D local = c - t.start;
  if (!a.unitWidths) local = local / t.width;
  if (!kPlain && a.mirror) {
    // Tile index entry - 1 is odd where the entry is even.
    const typename L::MD odd = L::Widen((t.entry & 1) == 0);
    local = odd ? 1.0 - local : local;
  }
  return local;
}

// Phases 4 and 5 for one tile: the sample S at the tile-local (tu, tv),
// blended with the samples at the mirrored positions near the seams; for
// the lanes in `on` (0 in the others).
template <class L, class Dp, bool kPlain>
QV_LANE_INLINE typename Dp::Pix SampleTileBody(const KernelSetup& s, typename L::D tu,
                                               typename L::D tv, typename L::MD on) {
  typedef typename L::D D;
  typedef typename L::MD MD;
  typedef typename Dp::Pix Pix;
  D X = tu;
  D Y = tv;
  Place<L, kPlain>(s.place, X, Y, on);
  Pix S = Dp::Fetch(s, X, Y, on);

  if (!kPlain && s.seamX) {
    const double M = s.mX;
    const MD low = X < M;
    const MD high = L::Not(low) & (X > s.nmX);
    const D o = low ? X / M : 1.0 - (X - s.nmX) / M;
    const MD blend = on & (low | high) & (o != 1.0);
    if (L::Any(blend)) {
      const D w = (o + 1.0) * 0.5;
      const Pix Sm = Dp::Fetch(s, s.nX - X, Y, blend);
      S = Select<L>(blend, Dp::Blend(S, Sm, w), S);
    }
  }
  if (!kPlain && s.seamY) {
    const double M = s.mY;
    const MD low = Y < M;
    const MD high = L::Not(low) & (Y > s.nmY);
    const D o = low ? Y / M : 1.0 - (Y - s.nmY) / M;
    const MD blend = on & (low | high) & (o != 1.0);
    if (L::Any(blend)) {
      const D w = (o + 1.0) * 0.5;
      const Pix Sm = Dp::Fetch(s, X, s.nY - Y, blend);
      S = Select<L>(blend, Dp::Blend(S, Sm, w), S);
    }
  }
  return S;
}

// Plain settings sample a tile at one place in the kernel: inline there.
// Other settings sample tiles at several places, each sample with up to
// three fetches: one copy of that code, called.
template <class L, class Dp>
QV_LANE_NOINLINE typename Dp::Pix SampleTileCalled(const KernelSetup& s, typename L::D tu,
                                                   typename L::D tv, typename L::MD on) {
  return SampleTileBody<L, Dp, false>(s, tu, tv, on);
}
template <class L, class Dp, bool kPlain = false>
QV_LANE_INLINE typename Dp::Pix SampleTile(const KernelSetup& s, typename L::D tu, typename L::D tv,
                                           typename L::MD on) {
  if constexpr (kPlain)
    return SampleTileBody<L, Dp, true>(s, tu, tv, on);
  else
    return SampleTileCalled<L, Dp>(s, tu, tv, on);
}

// The overlap weight f: 1, or the local coordinate over the overlap
// (divided in double, narrowed) where the coordinate lies below it.
template <class L>
QV_LANE_INLINE typename L::F OverlapWeight(typename L::D t, double overlap) {
  return L::Select(L::Narrow(t < overlap), L::ToF(t / overlap), L::DupF(1.0f));
}

#if defined(QV_LANES_BASELINE)
// One pixel, on axes with more tiles than a table holds: each axis gives a
// few candidate indices around the coordinate (TileAxis::Candidates), each
// tested with the walk's own comparisons, in ascending order. Baseline code
// only: the row kernels of the wider units hand such renders to the
// baseline ones.
template <class Dp>
inline void CandidateTiles(const KernelSetup& s, double U, double V, typename Dp::Pix& P) {
  typedef Lanes<1> L;
  typedef typename Dp::Pix Pix;
  const TileAxis& rows = s.rows;
  const TileAxis& cols = s.cols;
  const bool overlapX = s.overlapX, overlapY = s.overlapY;
  if (!overlapX && !overlapY && !s.everyTile) {
    double tv = 0.0, tu = 0.0;
    if (!rows.Last(V, &tv) || !cols.Last(U, &tu)) return;
    P = SampleTile<L, Dp>(s, tu, tv, true);
    return;
  }
  std::int64_t firstK, lastK;
  if (!rows.Candidates(V, &firstK, &lastK)) return;
  std::int64_t firstJ = 0, lastJ = -1;
  if (overlapX || s.everyTile) cols.Candidates(U, &firstJ, &lastJ);
  for (std::int64_t k = firstK; k <= lastK; ++k) {
    const double startY = rows.Start(k);
    if (!rows.Contains(startY, V)) continue;
    const Pix Q = P;
    const double tv = rows.Local(k, startY, V);
    if (!overlapX && !s.everyTile) {
      double tu = 0.0;
      if (cols.Last(U, &tu)) P = SampleTile<L, Dp>(s, tu, tv, true);
    } else {
      for (std::int64_t j = firstJ; j <= lastJ; ++j) {
        const double startX = cols.Start(j);
        if (!cols.Contains(startX, U)) continue;
        const double tu = cols.Local(j, startX, U);
        const Pix S = SampleTile<L, Dp>(s, tu, tv, true);
        P = overlapX ? Dp::OverlapX(P, S, OverlapWeight<L>(tu, s.overlapFX)) : S;
      }
    }
    if (overlapY) P = Dp::OverlapY(P, Q, OverlapWeight<L>(tv, s.overlapFY));
  }
}
#endif

// Phases 3 to 6 without overlap (tables only, not the walk): the sample of
// the last tile that contains (U, V), for the lanes it gives `on`; the other
// lanes lie in no tile and keep their pixel.
template <class L, class Dp, bool kPlain>
QV_LANE_INLINE typename Dp::Pix LastTileSample(const KernelSetup& s, typename L::D U,
                                               typename L::D V, typename L::MD* on) {
  typedef typename L::D D;
  typedef typename L::MD MD;
  MD inRow, inColumn;
  const TileAt<L> row = LastTile<L, kPlain>(s.rows, V, &inRow);
  const TileAt<L> col = LastTile<L, kPlain>(s.cols, U, &inColumn);
  *on = inRow & inColumn;
  if (!L::Any(*on)) return Dp::Zero();
  const D tv = Local<L, kPlain>(s.rows, row, V);
  const D tu = Local<L, kPlain>(s.cols, col, U);
  return SampleTile<L, Dp, kPlain>(s, tu, tv, *on);
}

// Every tile that contains (U, V), rows and columns in ascending order;
// later tiles paint over earlier ones through the overlap. Without overlap a
// tile replaces the pixel outright (P = S), so only the last column of a row
// counts, and without either overlap only the last row too: the tiles it
// would overwrite are not sampled at all, which leaves every bit as it would
// be. A pixel that no tile contains keeps its value.
template <class L, class Dp, bool kPlain = false>
QV_LANE_INLINE void Tiles(const KernelSetup& s, typename L::D U, typename L::D V,
                          typename Dp::Pix& P) {
  typedef typename L::D D;
  typedef typename L::I I;
  typedef typename L::MD MD;
  typedef typename L::MF MF;
  typedef typename Dp::Pix Pix;
  if (!kPlain && s.tiles == TileMode::kNone) return;
#if defined(QV_LANES_BASELINE)
  if constexpr (L::N == 1) {
    if (s.tiles == TileMode::kWalk) {
      CandidateTiles<Dp>(s, U, V, P);
      return;
    }
  }
#endif
  const bool overlapX = s.overlapX, overlapY = s.overlapY;
  const bool lastColumn = !overlapX && !s.everyTile;

  if (kPlain || (lastColumn && !overlapY)) {
    MD on;
    const Pix S = LastTileSample<L, Dp, kPlain>(s, U, V, &on);
    if (L::Any(on)) P = Select<L>(on, S, P);
    return;
  }

  // Rows (and columns) lo .. hi contain the coordinate: lo is the number of
  // tiles that end below it, hi the last tile that starts at or below it.
  const I rowLo = CountUpTo<L>(s.rows, s.rows.stops, V, true);
  const I rowHi = CountUpTo<L>(s.rows, s.rows.starts, V, false) - 1;
  I colLo = L::DupI(0), colHi = L::DupI(-1);
  MD inLast = L::Not(L::TrueD());
  TileAt<L> last{};
  if (lastColumn) {
    last = LastTile<L>(s.cols, U, &inLast);
  } else {
    colLo = CountUpTo<L>(s.cols, s.cols.stops, U, true);
    colHi = CountUpTo<L>(s.cols, s.cols.starts, U, false) - 1;
  }
  for (A_long k = 0;; ++k) {
    const I row = rowLo + k;
    const MF rowOn = row <= rowHi;
    if (!L::Any(rowOn)) break;
    const MD rowOnD = L::Widen(rowOn);
    const Pix Q = P;
    const D tv = Local<L>(s.rows, TileOf<L>(s.rows, L::Select(rowOn, row, L::DupI(0))), V);
    if (lastColumn) {
      const MD on = rowOnD & inLast;
      if (L::Any(on)) {
        const D tu = Local<L>(s.cols, last, U);
        P = Select<L>(on, SampleTile<L, Dp>(s, tu, tv, on), P);
      }
    } else {
      for (A_long j = 0;; ++j) {
        const I col = colLo + j;
        const MF colOn = rowOn & (col <= colHi);
        if (!L::Any(colOn)) break;
        const MD on = L::Widen(colOn);
        const D tu = Local<L>(s.cols, TileOf<L>(s.cols, L::Select(colOn, col, L::DupI(0))), U);
        const Pix S = SampleTile<L, Dp>(s, tu, tv, on);
        const Pix next = overlapX ? Dp::OverlapX(P, S, OverlapWeight<L>(tu, s.overlapFX)) : S;
        P = Select<L>(on, next, P);
      }
    }
    if (overlapY) P = Select<L>(rowOnD, Dp::OverlapY(P, Q, OverlapWeight<L>(tv, s.overlapFY)), P);
  }
}

// Phase 2: contrast, then invert.
template <class L, bool kPlain = false>
QV_LANE_INLINE void ShapeUV(const KernelSetup& s, typename L::D& U, typename L::D& V) {
  if (!kPlain && s.contrastU) U = ContrastCurve<L>(U, s.curveU);
  if (!kPlain && s.contrastV) V = ContrastCurve<L>(V, s.curveV);
  if (s.invertU) U = 1.0 - U;
  if (s.invertV) V = 1.0 - V;
}

// ---------------------------------------------------------------------------
// The kernels: N neighbouring pixels of a row, starting at column x, read
// from `in` and written to `px` (the same pixels, or apart from them)
// ---------------------------------------------------------------------------

// The float kernel on N pixels P0 (as they arrive), giving what they become.
template <class L, bool kPlain = false>
QV_LANE_INLINE PixF<L> RenderFloat(const KernelSetup& s, A_long x, A_long y, const PixF<L>& P0) {
  typedef FloatDepth<L> Dp;
  typedef typename L::D D;
  typedef typename L::F F;
  typedef typename L::I I;
  typedef typename Dp::Pix Pix;

  // Phase 1: texture view.
  if (!kPlain && s.outputMode == kModeTexture) {
    const I xs = L::DupI(x) + L::Iota();
    if (s.premiere) {
      // The input layer itself, through the render's reader.
      const PF_LayerDef* layer = s.input;
      if (!s.inputPixels || y < 0 || y >= layer->height) return Dp::Zero();
      return Dp::Read(s, (xs >= 0) & (xs < layer->width), xs, L::DupI(y));
    }
    return Dp::SampleTexture(s.tex, s.bilinear, L::ToD(xs), L::DupD(double(y)), L::TrueD());
  }

  // Phase 2.
  D U = L::ToD(P0.r);
  D V = L::ToD(P0.g);
  ShapeUV<L, kPlain>(s, U, V);

  // UV view.
  const float m = s.mix;
  Pix P = P0;
  if (!kPlain && s.outputMode == kModeUv) {
    // Mix may be a NaN (a damaged project): where it is, n is one too, and
    // the first term's NaN comes out.
    const D md = L::DupD(static_cast<double>(m));
    const F n = L::DupF(1.0f - m);
    P.r = L::ToF(AddInOrder(L::ToD(MulInOrder(n, P0.r)), md * U));
    P.g = L::ToF(AddInOrder(L::ToD(MulInOrder(n, P0.g)), (1.0 - V) * md));
    return P;
  }

  // Phases 3 to 6.
  Tiles<L, Dp, kPlain>(s, U, V, P);

  // Phase 7: keep alpha and mix.
  F a = P0.a, r = P0.r, g = P0.g, b = P0.b;
  if (!s.keepAlpha) {
    r = MulInOrder(P0.r, P0.a);
    g = MulInOrder(P0.g, P0.a);
    b = MulInOrder(P0.b, P0.a);
    a = L::DupF(1.0f);
  }
  if (m < 1.0f) {
    const float n = 1.0f - m;
    P.a = AddInOrder(n * a, m * P.a);
    P.r = AddInOrder(n * r, m * P.r);
    P.g = AddInOrder(n * g, m * P.g);
    P.b = AddInOrder(n * b, m * P.b);
  }
  if (s.keepAlpha) P.a = P0.a;
  return P;
}

template <class L, bool kPlain = false>
QV_LANE_INLINE void KernelFloat(const KernelSetup& s, A_long x, A_long y, const PF_PixelFloat* in,
                                PF_PixelFloat* px) {
  typedef FloatDepth<L> Dp;
  Dp::Store(RenderFloat<L, kPlain>(s, x, y, Dp::Load(in)), px);
}

// Premiere Pro's BGRA pixels through the float kernel, converted there and
// back as the pixel layer converts them: 8-bit channels times the single-
// precision 1/255 on the way in; on the way out times 255 in single
// precision, truncated toward zero and kept by the low 8 bits. Float
// channels move unchanged. In memory a pixel holds blue, green, red, alpha.
template <class L, bool kPlain = false>
QV_LANE_INLINE void KernelBgra8(const KernelSetup& s, A_long x, A_long y, const void* in,
                                void* px) {
  typedef typename L::I I;
  typedef typename L::F F;
  constexpr float k8 = 0.003921569f;
  const I w = L::LoadWords(in);
  const PixF<L> P0{L::ToF(L::Shr(w, 24)) * k8, L::ToF((w >> 16) & 0xFF) * k8,
                   L::ToF((w >> 8) & 0xFF) * k8, L::ToF(w & 0xFF) * k8};
  const PixF<L> P = RenderFloat<L, kPlain>(s, x, y, P0);
  const auto to8 = [](F c) { return L::LowBits(c * 255.0f) & 0xFF; };
  L::StoreWords(px, to8(P.b) | L::Shl(to8(P.g), 8) | L::Shl(to8(P.r), 16) | L::Shl(to8(P.a), 24));
}
template <class L, bool kPlain = false>
QV_LANE_INLINE void KernelBgraFloat(const KernelSetup& s, A_long x, A_long y, const void* in,
                                    void* px) {
  PixF<L> P0;
  L::LoadQuads(in, P0.b, P0.g, P0.r, P0.a);
  const PixF<L> P = RenderFloat<L, kPlain>(s, x, y, P0);
  L::StoreQuads(px, P.b, P.g, P.r, P.a);
}

// Phase 2 at 8 or 16 bits: U and V of the channels red and green, shaped.
template <class L, class Dp, bool kPlain>
QV_LANE_INLINE void IntUV(const KernelSetup& s, typename L::I red, typename L::I green,
                          typename L::D& U, typename L::D& V) {
  U = L::ToD(L::ToF(red) * Dp::kToUnit);
  V = L::ToD(L::ToF(green) * Dp::kToUnit);
  ShapeUV<L, kPlain>(s, U, V);
}

// The UV view at 8 or 16 bits: P's red and green (as they arrive) become the
// shaped U and V, mixed.
template <class L, class Dp>
QV_LANE_INLINE void IntUvView(const KernelSetup& s, typename L::D U, typename L::D V,
                              typename Dp::Pix& P) {
  const float m = s.mix;
  const double md = static_cast<double>(m);
  const typename L::I r0 = P.r, g0 = P.g;
  P.r = Dp::Trunc(L::ToD((1.0f - m) * L::ToF(r0)) + (U * Dp::kFromUnit) * md);
  P.g = Dp::Trunc(((1.0 - V) * Dp::kFromUnit) * md + L::ToD((1.0f - m) * L::ToF(g0)));
}

// Phase 7 at 8 or 16 bits: the pixels P0 (as they arrived) kept or
// premultiplied, and mixed with P.
template <class L, class Dp>
QV_LANE_INLINE typename Dp::Pix IntKeepAlphaAndMix(const KernelSetup& s, const typename Dp::Pix& P0,
                                                   typename Dp::Pix P) {
  typedef typename L::D D;
  typedef typename L::I I;
  const float m = s.mix;
  I a0 = P0.a, r0 = P0.r, g0 = P0.g, b0 = P0.b;
  if (!s.keepAlpha) {
    const D a = L::ToD(P0.a);
    r0 = Dp::Trunc((L::ToD(P0.r) * a) * Dp::kPremul);
    g0 = Dp::Trunc((L::ToD(P0.g) * a) * Dp::kPremul);
    b0 = Dp::Trunc((L::ToD(P0.b) * a) * Dp::kPremul);
    a0 = L::DupI(Dp::kWhite);
  }
  if (m < 1.0f) {
    const float g = 1.0f - m;
    P.a = Dp::Trunc(L::ToF(a0) * g + L::ToF(P.a) * m);
    P.r = Dp::Trunc(L::ToF(r0) * g + L::ToF(P.r) * m);
    P.g = Dp::Trunc(L::ToF(g0) * g + L::ToF(P.g) * m);
    P.b = Dp::Trunc(L::ToF(b0) * g + L::ToF(P.b) * m);
  }
  if (s.keepAlpha) P.a = P0.a;
  return P;
}

// The 8- or 16-bit kernel on N pixels P0 (as they arrive), giving what they
// become.
template <class L, class PixelT, bool kPlain = false>
QV_LANE_INLINE PixI<L> RenderInt(const KernelSetup& s, A_long x, A_long y, const PixI<L>& P0) {
  typedef IntDepth<L, PixelT> Dp;
  typedef typename L::D D;
  typedef typename L::I I;
  typedef typename Dp::Pix Pix;

  // Phase 1: texture view (the texture layer under every host).
  if (!kPlain && s.outputMode == kModeTexture) {
    const I xs = L::DupI(x) + L::Iota();
    return Dp::Fetch(s, L::ToD(xs), L::DupD(double(y)), L::TrueD());
  }

  // Phase 2.
  D U, V;
  IntUV<L, Dp, kPlain>(s, P0.r, P0.g, U, V);

  // UV view.
  Pix P = P0;
  if (!kPlain && s.outputMode == kModeUv) {
    IntUvView<L, Dp>(s, U, V, P);
    return P;
  }

  // Phases 3 to 6.
  Tiles<L, Dp, kPlain>(s, U, V, P);

  // Phase 7.
  return IntKeepAlphaAndMix<L, Dp>(s, P0, P);
}

template <class L, class PixelT, bool kPlain = false>
QV_LANE_INLINE void KernelInt(const KernelSetup& s, A_long x, A_long y, const PixelT* in,
                              PixelT* px) {
  typedef IntDepth<L, PixelT> Dp;
  Dp::Store(RenderInt<L, PixelT, kPlain>(s, x, y, Dp::Load(in)), px);
}

// ---------------------------------------------------------------------------
// Runs of a row: n pixels from column x, read from `in` and written to `px`
// (the same pixels, or apart from them), L::N at a time, the rest one by one.
// Renders whose tiles need candidates per pixel (TileMode::kWalk, far outside
// the sliders' ranges) go one pixel at a time through the baseline kernels.
// ---------------------------------------------------------------------------

// One pixel with the general kernel, for the ends of runs: one copy per
// depth, called.
template <class PixelT>
inline QV_LANE_NOINLINE void IntOne(const KernelSetup& s, A_long x, A_long y, const PixelT* in,
                                    PixelT* px) {
  KernelInt<Lanes<1>>(s, x, y, in, px);
}
inline QV_LANE_NOINLINE void FloatOne(const KernelSetup& s, A_long x, A_long y,
                                      const PF_PixelFloat* in, PF_PixelFloat* px) {
  KernelFloat<Lanes<1>>(s, x, y, in, px);
}
inline QV_LANE_NOINLINE void Bgra8One(const KernelSetup& s, A_long x, A_long y, const void* in,
                                      void* px) {
  KernelBgra8<Lanes<1>>(s, x, y, in, px);
}
inline QV_LANE_NOINLINE void BgraFloatOne(const KernelSetup& s, A_long x, A_long y, const void* in,
                                          void* px) {
  KernelBgraFloat<Lanes<1>>(s, x, y, in, px);
}

// Whether the n pixels at p all hold the bytes of `last`: compared as
// 32- or 64-bit words in registers.
template <int n, class Pixel>
QV_LANE_INLINE bool AllHold(const Pixel* p, const Pixel& last) {
  typedef typename std::conditional<sizeof(Pixel) % 8 == 0, std::uint64_t, std::uint32_t>::type W;
  constexpr int kWords = int(sizeof(Pixel) / sizeof(W));
  static_assert(kWords * sizeof(W) == sizeof(Pixel), "pixels of whole words");
  W want[kWords], diff = 0;
  std::memcpy(want, &last, sizeof want);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < kWords; ++k) {
      W w;
      std::memcpy(&w, reinterpret_cast<const char*>(p + i) + k * sizeof(W), sizeof w);
      diff |= w ^ want[k];
    }
  return diff == 0;
}

// Whether a pixel's result depends on its own value alone: outside the
// Texture view (which reads the texture at the pixel's own position), and
// under After Effects (under Premiere Pro every sample is read through the
// render's reader, pixel by pixel).
inline bool ResultOfValueAlone(const KernelSetup& s) {
  return s.outputMode != kModeTexture && !s.premiere;
}

// After a comparison that finds no repeat, the next comparison waits 1, 3,
// 7 and then 15 steps: on content that doesn't repeat the comparisons soon
// cost next to nothing, and a flat area (a background again at the other
// side of an object) is still found within 16 steps.
constexpr int kRepeatWaitMost = 15;

// A run of n pixels from `in` to `px`: step(i, plain) renders L::N pixels
// from the i-th with the variant for plain settings or the general one and
// gives the last of them, one(i) renders the i-th pixel alone, and walk()
// renders the whole run with the baseline kernels. Where `repeat` holds
// (ResultOfValueAlone), L::N pixels that hold the bytes of the last pixel
// rendered before them take its result: a background or a flat area costs a
// comparison per pixel.
template <class L, class Pixel, class Step, class One, class Walk>
QV_LANE_INLINE void RunRow(const KernelSetup& s, const Pixel* in, Pixel* px, A_long n, bool repeat,
                           Step step, One one, Walk walk) {
  if (s.tiles == TileMode::kWalk) {
#if defined(QV_LANES_BASELINE)
    (void)walk;
    for (A_long i = 0; i < n; ++i) one(i);
#else
    walk();
#endif
    return;
  }
  A_long i = 0;
  // lastIn and lastOut hold the last pixel of the step just before, kept
  // only where the next step is compared with it.
  bool have = false;
  int wait = 0;  // steps between a comparison that finds no repeat and the next
  int skip = 0;  // steps still to render before the next comparison
  Pixel lastIn{}, lastOut{};
  const auto steps = [&](auto plain) {
    while (n - i >= L::N) {
      if (have) {
        if (AllHold<L::N>(in + i, lastIn)) {
          for (int k = 0; k < L::N; ++k) px[i + k] = lastOut;
          wait = 0;
          i += L::N;
          continue;
        }
        wait = wait < kRepeatWaitMost ? 2 * wait + 1 : kRepeatWaitMost;
        skip = wait;
        have = false;
      }
      // Steps that no comparison follows: those to wait, or every one where
      // nothing repeats (steps that give no pixel never repeat one).
      constexpr bool kGives = !std::is_void<decltype(step(i, plain))>::value;
      for (A_long k = kGives && repeat ? skip : n / L::N; k > 0 && n - i >= L::N; --k, i += L::N)
        step(i, plain);
      skip = 0;
      if constexpr (kGives) {
        if (repeat && n - i >= L::N) {
          lastIn = in[i + L::N - 1];  // read before an in-place step writes it
          lastOut = step(i, plain);
          have = true;
          i += L::N;
        }
      }
    }
  };
  if (s.plain)
    steps(std::true_type{});
  else
    steps(std::false_type{});
  for (; i < n; ++i) one(i);
}

template <class L>
void RowFloat(const KernelSetup& s, A_long x, A_long y, const PF_PixelFloat* in, PF_PixelFloat* px,
              A_long n) {
  RunRow<L>(
      s, in, px, n, ResultOfValueAlone(s),
      [&](A_long i, auto plain) {
        typedef FloatDepth<L> Dp;
        return Dp::StoreLast(RenderFloat<L, decltype(plain)::value>(s, x + i, y, Dp::Load(in + i)),
                             px + i);
      },
      [&](A_long i) { FloatOne(s, x + i, y, in + i, px + i); },
      [&] { kRowKernelsBaseline.rowFloat(s, x, y, in, px, n); });
}

template <class L>
void Row16(const KernelSetup& s, A_long x, A_long y, const PF_Pixel16* in, PF_Pixel16* px,
           A_long n) {
  RunRow<L>(
      s, in, px, n, ResultOfValueAlone(s),
      [&](A_long i, auto plain) {
        typedef IntDepth<L, PF_Pixel16> Dp;
        return Dp::StoreLast(
            RenderInt<L, PF_Pixel16, decltype(plain)::value>(s, x + i, y, Dp::Load(in + i)),
            px + i);
      },
      [&](A_long i) { IntOne(s, x + i, y, in + i, px + i); },
      [&] { kRowKernelsBaseline.row16(s, x, y, in, px, n); });
}

template <class L>
void Row8(const KernelSetup& s, A_long x, A_long y, const PF_Pixel* in, PF_Pixel* px, A_long n) {
  RunRow<L>(
      s, in, px, n, ResultOfValueAlone(s),
      [&](A_long i, auto plain) {
        typedef IntDepth<L, PF_Pixel> Dp;
        return Dp::StoreLast(
            RenderInt<L, PF_Pixel, decltype(plain)::value>(s, x + i, y, Dp::Load(in + i)), px + i);
      },
      [&](A_long i) { IntOne(s, x + i, y, in + i, px + i); },
      [&] { kRowKernelsBaseline.row8(s, x, y, in, px, n); });
}

// Premiere Pro BGRA rows: `in` and `px` point to n pixels of 4 (8-bit) or
// 16 (float) bytes each, every one rendered.
template <class L>
void RowBgra8(const KernelSetup& s, A_long x, A_long y, const void* in, void* px, A_long n) {
  const char* src = static_cast<const char*>(in);
  char* dst = static_cast<char*>(px);
  RunRow<L>(
      s, static_cast<const shell::PixelBGRA8*>(in), static_cast<shell::PixelBGRA8*>(px), n, false,
      [&](A_long i, auto plain) {
        KernelBgra8<L, decltype(plain)::value>(s, x + i, y, src + 4 * i, dst + 4 * i);
      },
      [&](A_long i) { Bgra8One(s, x + i, y, src + 4 * i, dst + 4 * i); },
      [&] { kRowKernelsBaseline.rowBgra8(s, x, y, in, px, n); });
}
template <class L>
void RowBgraFloat(const KernelSetup& s, A_long x, A_long y, const void* in, void* px, A_long n) {
  const char* src = static_cast<const char*>(in);
  char* dst = static_cast<char*>(px);
  RunRow<L>(
      s, static_cast<const shell::PixelBGRA32f*>(in), static_cast<shell::PixelBGRA32f*>(px), n,
      false,
      [&](A_long i, auto plain) {
        KernelBgraFloat<L, decltype(plain)::value>(s, x + i, y, src + 16 * i, dst + 16 * i);
      },
      [&](A_long i) { BgraFloatOne(s, x + i, y, src + 16 * i, dst + 16 * i); },
      [&] { kRowKernelsBaseline.rowBgraFloat(s, x, y, in, px, n); });
}

}  // namespace QV_LANES
}  // namespace uvremap_pro
