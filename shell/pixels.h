// Pixel access layer: conversions between the host's pixel layouts and the
// float working pixel, pixel readers, nearest fetches and bilinear samplers,
// and the depth checks their callers make. No routine tests its coordinates;
// callers keep them inside the world.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host_api/effect_api.h"

// Forces a small per-pixel step inline into its caller's loop: as a call it
// cuts the loop into pieces the processor can't overlap across pixels.
#if defined(__GNUC__) || defined(__clang__)
#define QV_FORCE_INLINE inline __attribute__((always_inline))
#else
#define QV_FORCE_INLINE inline
#endif

namespace shell {

// Premiere Pro BGRA layouts.
struct PixelBGRA8 {
  A_u_char blue, green, red, alpha;
};
struct PixelBGRA32f {
  PF_FpShort blue, green, red, alpha;
};
static_assert(sizeof(PixelBGRA8) == 4, "8-bit BGRA is four bytes");
static_assert(sizeof(PixelBGRA32f) == 16, "float BGRA is sixteen bytes");

constexpr float k8 = 0.003921569f;         // nearest float to 1/255
constexpr float k16 = 0.000030517578125f;  // 2^-15

// Address of pixel (x, y): data + y * rowbytes + x * size, in 64-bit arithmetic.
template <class Pixel>
inline Pixel* PixelAt(const PF_LayerDef* world, A_long x, A_long y) {
  char* base = static_cast<char*>(world->data);
  const std::int64_t offset = std::int64_t(y) * std::int64_t(world->rowbytes) +
                              std::int64_t(x) * std::int64_t(sizeof(Pixel));
  return reinterpret_cast<Pixel*>(base + offset);
}

// Truncation toward zero to a signed 64-bit integer; NaN and products beyond
// the 64-bit range give 0.
inline std::int64_t TruncToInt64(float p) {
  if (p > -9.2233720368547758e18f && p < 9.2233720368547758e18f)
    return static_cast<std::int64_t>(p);
  return 0;
}
inline std::int64_t TruncToInt64(double p) {
  if (p > -9.2233720368547758e18 && p < 9.2233720368547758e18) return static_cast<std::int64_t>(p);
  return 0;
}

// Float channel to integer channel: one single-precision product, truncation
// toward zero, the low 8 or 16 bits.
inline A_u_char FloatTo8(float c) {
  const float p = c * 255.0f;
  return static_cast<A_u_char>(static_cast<std::uint64_t>(TruncToInt64(p)) & 0xFFu);
}
inline A_u_short FloatTo16(float c) {
  const float p = c * 32768.0f;
  return static_cast<A_u_short>(static_cast<std::uint64_t>(TruncToInt64(p)) & 0xFFFFu);
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------
inline void ToFloatFloat(const PF_PixelFloat* in, PF_PixelFloat* out) { *out = *in; }

inline void ToFloatFloat_BGRA(const PixelBGRA32f* in, PF_PixelFloat* out) {
  const PixelBGRA32f p = *in;
  out->alpha = p.alpha;
  out->red = p.red;
  out->green = p.green;
  out->blue = p.blue;
}

inline void ToFloat8(const PF_Pixel* in, PF_PixelFloat* out) {
  const PF_Pixel p = *in;
  out->alpha = float(p.alpha) * k8;
  out->red = float(p.red) * k8;
  out->green = float(p.green) * k8;
  out->blue = float(p.blue) * k8;
}

inline void ToFloat8_BGRA(const PixelBGRA8* in, PF_PixelFloat* out) {
  const PixelBGRA8 p = *in;
  out->alpha = float(p.alpha) * k8;
  out->red = float(p.red) * k8;
  out->green = float(p.green) * k8;
  out->blue = float(p.blue) * k8;
}

inline void ToFloat16(const PF_Pixel16* in, PF_PixelFloat* out) {
  const PF_Pixel16 p = *in;
  out->alpha = float(p.alpha) * k16;
  out->red = float(p.red) * k16;
  out->green = float(p.green) * k16;
  out->blue = float(p.blue) * k16;
}

inline void FromFloatFloat_BGRA(const PF_PixelFloat* in, PixelBGRA32f* out) {
  const PF_PixelFloat p = *in;
  out->blue = p.blue;
  out->green = p.green;
  out->red = p.red;
  out->alpha = p.alpha;
}

inline void FromFloat8(const PF_PixelFloat* in, PF_Pixel* out) {
  const PF_PixelFloat p = *in;
  PF_Pixel r;
  r.alpha = FloatTo8(p.alpha);
  r.red = FloatTo8(p.red);
  r.green = FloatTo8(p.green);
  r.blue = FloatTo8(p.blue);
  *out = r;
}

inline void FromFloat8_BGRA(const PF_PixelFloat* in, PixelBGRA8* out) {
  const PF_PixelFloat p = *in;
  PixelBGRA8 r;
  r.blue = FloatTo8(p.blue);
  r.green = FloatTo8(p.green);
  r.red = FloatTo8(p.red);
  r.alpha = FloatTo8(p.alpha);
  *out = r;
}

inline void FromFloat16(const PF_PixelFloat* in, PF_Pixel16* out) {
  const PF_PixelFloat p = *in;
  PF_Pixel16 r;
  r.alpha = FloatTo16(p.alpha);
  r.red = FloatTo16(p.red);
  r.green = FloatTo16(p.green);
  r.blue = FloatTo16(p.blue);
  *out = r;
}

// ---------------------------------------------------------------------------
// Readers: the pixel at integer (x, y) as a float working pixel.
// ---------------------------------------------------------------------------
typedef void (*GetPixelFunc)(const PF_LayerDef* world, A_long x, A_long y, PF_PixelFloat* out);

inline void GetPixelFloat(const PF_LayerDef* world, A_long x, A_long y, PF_PixelFloat* out) {
  ToFloatFloat(PixelAt<const PF_PixelFloat>(world, x, y), out);
}
inline void GetPixelFloat_BGRA(const PF_LayerDef* world, A_long x, A_long y, PF_PixelFloat* out) {
  ToFloatFloat_BGRA(PixelAt<const PixelBGRA32f>(world, x, y), out);
}
inline void GetPixel16(const PF_LayerDef* world, A_long x, A_long y, PF_PixelFloat* out) {
  ToFloat16(PixelAt<const PF_Pixel16>(world, x, y), out);
}
inline void GetPixel8(const PF_LayerDef* world, A_long x, A_long y, PF_PixelFloat* out) {
  ToFloat8(PixelAt<const PF_Pixel>(world, x, y), out);
}
inline void GetPixel8_BGRA(const PF_LayerDef* world, A_long x, A_long y, PF_PixelFloat* out) {
  ToFloat8_BGRA(PixelAt<const PixelBGRA8>(world, x, y), out);
}

// ---------------------------------------------------------------------------
// Depth checks: whether a world can be read with pixels of a given size.
// ---------------------------------------------------------------------------

// Bit of world_flags by which a host marks a world of 16-bit pixels.
constexpr A_long kWorldFlagDeep = 1;

// Whether `world` has pixels that can be read as pixels of `pixelSize` bytes:
// data is set, every row (|rowbytes| bytes from the next) has room for
// `width` of them, and, for 4-byte pixels, the host has not marked the world
// deep. Callers treat a world that fails as a world without pixels.
//
// This is the second line of defence. The render driver asks the host the
// format of every layer it reads and hands a layer on without data unless
// the host names the render's format or, without an answer, the layer's
// flags prove pixels of the size the render reads (ProvenPixelSize; see
// shell/do_render.h). Geometry alone can't tell depths apart: a world of
// smaller pixels whose rows are padded to the width in larger ones passes,
// though its last row may end with its own pixels, and a world of larger
// pixels passes and would be read at the wrong depth.
inline bool HoldsPixelsOf(const PF_LayerDef* world, std::int64_t pixelSize) {
  if (world == nullptr || world->data == nullptr) return false;
  const std::int64_t rb = world->rowbytes;
  const std::int64_t stride = rb < 0 ? -rb : rb;
  if (stride < std::int64_t(world->width) * pixelSize) return false;
  if (pixelSize == 4 && (world->world_flags & kWorldFlagDeep) != 0) return false;
  return true;
}
template <class Pixel>
inline bool HoldsPixels(const PF_LayerDef* world) {
  return HoldsPixelsOf(world, std::int64_t(sizeof(Pixel)));
}

// The size of pixel that a world's flags prove without its format: 8 bytes
// for a world the host marks deep (16-bit channels), else 4, the smallest
// pixel of any format. Only a world whose rows hold `width` pixels of this
// size (HoldsPixelsOf) can be read with them; larger pixels can't be told
// from padding.
inline std::int64_t ProvenPixelSize(const PF_LayerDef* world) {
  return (world->world_flags & kWorldFlagDeep) != 0 ? 8 : 4;
}

// Bytes per pixel that one of the readers above reads; 0 for any other function.
inline std::int64_t ReaderPixelSize(GetPixelFunc reader) {
  if (reader == GetPixel8 || reader == GetPixel8_BGRA) return 4;
  if (reader == GetPixel16) return 8;
  if (reader == GetPixelFloat || reader == GetPixelFloat_BGRA) return 16;
  return 0;
}

// Whether `reader` may read `world`: a reader of this layer, and a world that
// holds pixels of the size it reads.
inline bool ReaderFits(GetPixelFunc reader, const PF_LayerDef* world) {
  const std::int64_t size = ReaderPixelSize(reader);
  return size != 0 && HoldsPixelsOf(world, size);
}

// ---------------------------------------------------------------------------
// Nearest fetches: the pixel at (x, y), unconverted.
// ---------------------------------------------------------------------------
inline void nearest8(const PF_LayerDef* world, A_long x, A_long y, PF_Pixel* out) {
  *out = *PixelAt<const PF_Pixel>(world, x, y);
}
inline void nearest16(const PF_LayerDef* world, A_long x, A_long y, PF_Pixel16* out) {
  *out = *PixelAt<const PF_Pixel16>(world, x, y);
}

// ---------------------------------------------------------------------------
// Bilinear samplers. The right and bottom neighbours are clamped to the last
// column and row; there is no clamp at the low end. Integer results truncate
// toward zero and keep their low bits.
// ---------------------------------------------------------------------------
namespace detail {

inline double Bilerp(double p00, double p10, double p01, double p11, double fx, double fy) {
  const double gx = 1.0 - fx;
  const double gy = 1.0 - fy;
  return (p00 * gx + p10 * fx) * gy + (p01 * gx + p11 * fx) * fy;
}

template <class Pixel>
struct Corners {
  Pixel p00, p10, p01, p11;
  double fx, fy;
};

template <class Pixel>
inline Corners<Pixel> FetchCorners(const PF_LayerDef* world, double x, double y) {
  const double fx0 = std::floor(x);
  const double fy0 = std::floor(y);
  const A_long x0 = static_cast<A_long>(fx0);
  const A_long y0 = static_cast<A_long>(fy0);
  A_long x1 = x0 + 1;
  if (world->width - 1 < x1) x1 = world->width - 1;
  A_long y1 = y0 + 1;
  if (world->height - 1 < y1) y1 = world->height - 1;
  Corners<Pixel> c;
  c.fx = x - fx0;
  c.fy = y - fy0;
  c.p00 = *PixelAt<const Pixel>(world, x0, y0);
  c.p10 = *PixelAt<const Pixel>(world, x1, y0);
  c.p01 = *PixelAt<const Pixel>(world, x0, y1);
  c.p11 = *PixelAt<const Pixel>(world, x1, y1);
  return c;
}

}  // namespace detail

inline void bilinear8(const PF_LayerDef* world, double x, double y, PF_Pixel* out) {
  const auto c = detail::FetchCorners<PF_Pixel>(world, x, y);
  auto ch = [&](A_u_char PF_Pixel::*m) {
    const double v = detail::Bilerp(c.p00.*m, c.p10.*m, c.p01.*m, c.p11.*m, c.fx, c.fy);
    return static_cast<A_u_char>(static_cast<std::uint64_t>(TruncToInt64(v)) & 0xFFu);
  };
  PF_Pixel r;
  r.alpha = ch(&PF_Pixel::alpha);
  r.red = ch(&PF_Pixel::red);
  r.green = ch(&PF_Pixel::green);
  r.blue = ch(&PF_Pixel::blue);
  *out = r;
}

inline void bilinear16(const PF_LayerDef* world, double x, double y, PF_Pixel16* out) {
  const auto c = detail::FetchCorners<PF_Pixel16>(world, x, y);
  auto ch = [&](A_u_short PF_Pixel16::*m) {
    const double v = detail::Bilerp(c.p00.*m, c.p10.*m, c.p01.*m, c.p11.*m, c.fx, c.fy);
    return static_cast<A_u_short>(static_cast<std::uint64_t>(TruncToInt64(v)) & 0xFFFFu);
  };
  PF_Pixel16 r;
  r.alpha = ch(&PF_Pixel16::alpha);
  r.red = ch(&PF_Pixel16::red);
  r.green = ch(&PF_Pixel16::green);
  r.blue = ch(&PF_Pixel16::blue);
  *out = r;
}

inline void bilinear_Float(const PF_LayerDef* world, double x, double y, PF_PixelFloat* out) {
  const auto c = detail::FetchCorners<PF_PixelFloat>(world, x, y);
  auto ch = [&](PF_FpShort PF_PixelFloat::*m) {
    return static_cast<float>(detail::Bilerp(c.p00.*m, c.p10.*m, c.p01.*m, c.p11.*m, c.fx, c.fy));
  };
  PF_PixelFloat r;
  r.alpha = ch(&PF_PixelFloat::alpha);
  r.red = ch(&PF_PixelFloat::red);
  r.green = ch(&PF_PixelFloat::green);
  r.blue = ch(&PF_PixelFloat::blue);
  *out = r;
}

}  // namespace shell
