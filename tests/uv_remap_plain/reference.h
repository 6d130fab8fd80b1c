// qv-Mapvex written out step by step from the effect's documentation, apart
// from the plug-in's code, for the render tests to compare whole frames with.
// Channels are handled as (alpha, red, green, blue) arrays; a texture or
// input is reached through a small accessor so any world layout fits.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

namespace plain_reference {

struct Settings {
  double offsetX = 0, offsetY = 0;
  std::int32_t sizeX = 0, sizeY = 0;
  bool repeat = false;
  std::int32_t tileX = 1, tileY = 1;
  bool originalAlpha = true, subsampling = true;
  float mix = 1.0f;
};

// Raw channel values (A, R, G, B) of pixel (x, y), as doubles, exact.
using Source = std::function<void(int x, int y, double out[4])>;

struct Image {
  Source at;
  int width = 0, height = 0;
  bool has_pixels = true;
};

constexpr float kEight = 0.003921569f;          // 1/255 in single precision
constexpr float kSixteen = 0.000030517578125f;  // 2^-15

// Depth: 0 = float, 8 or 16.
struct Depth {
  int bits;
  float scale() const { return bits == 8 ? kEight : bits == 16 ? kSixteen : 1.0f; }
  float full() const { return bits == 8 ? 255.0f : 32768.0f; }
};

// Sampling position on the grid for pass fractions r, g.
inline void Position(const Settings& s, float r, float g, double* x, double* y) {
  double u = double(r) + s.offsetX;
  const float gv = 1.0f - g;
  double v = double(gv) + s.offsetY;
  if (s.tileX > 1) u *= double(s.tileX);
  if (s.tileY > 1) v *= double(s.tileY);
  if (s.repeat) {
    u -= std::floor(u);
    v -= std::floor(v);
  }
  *x = (double(s.sizeX) - 1.0) * u + 0.5;
  *y = (double(s.sizeY) - 1.0) * v + 0.5;
  if (*x > double(s.sizeX) - 1.5) *x = double(s.sizeX) - 1.5;
  if (*y > double(s.sizeY) - 1.5) *y = double(s.sizeY) - 1.5;
}

// After Effects fetch: raw channel values of the texel at (x, y), zero outside.
inline void FetchTexture(const Image& t, const Settings& s, Depth d, double x, double y,
                         double out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = 0.0;
  if (!t.has_pixels) return;
  if (!(x >= 0.0) || !(y >= 0.0)) return;
  if (x >= double(float(t.width)) || y >= double(float(t.height))) return;
  if (!s.subsampling) {
    t.at(int(x), int(y), out);
    return;
  }
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const int x0 = int(fx0), y0 = int(fy0);
  const int x1 = x0 + 1 < t.width - 1 ? x0 + 1 : t.width - 1;
  const int y1 = y0 + 1 < t.height - 1 ? y0 + 1 : t.height - 1;
  const double fx = x - fx0, fy = y - fy0;
  double p00[4], p10[4], p01[4], p11[4];
  t.at(x0, y0, p00);
  t.at(x1, y0, p10);
  t.at(x0, y1, p01);
  t.at(x1, y1, p11);
  for (int c = 0; c < 4; ++c) {
    const double top = p00[c] * (1.0 - fx) + p10[c] * fx;
    const double bottom = p01[c] * (1.0 - fx) + p11[c] * fx;
    const double v = top * (1.0 - fy) + bottom * fy;
    if (d.bits == 0)
      out[c] = double(float(v));
    else
      out[c] = double(std::int64_t(v) & (d.bits == 8 ? 0xFF : 0xFFFF));
  }
}

inline float Clamp(float v) {
  if (v > 1.0f) return 1.0f;
  if (!(v >= 0.0f)) return 0.0f;
  return v;
}

// The texel (fractions) shaped by original alpha and clamped.
inline void Shape(const Settings& s, float t[4], float a0) {
  if (s.originalAlpha) {
    t[1] *= t[0];
    t[2] *= t[0];
    t[3] *= t[0];
    t[0] = a0;
  }
  for (int c = 0; c < 4; ++c) t[c] = Clamp(t[c]);
}

// One After Effects pixel at depth d; `in` holds raw channel values and
// receives the result.
inline void AfterEffectsPixel(const Settings& s, const Image& texture, Depth d, double in[4]) {
  const float k = d.scale();
  float f[4];
  for (int c = 0; c < 4; ++c) f[c] = d.bits == 0 ? float(in[c]) : float(in[c]) * k;
  double x, y;
  Position(s, f[1], f[2], &x, &y);
  double raw[4];
  FetchTexture(texture, s, d, x, y, raw);
  float t[4];
  for (int c = 0; c < 4; ++c) t[c] = d.bits == 0 ? float(raw[c]) : float(raw[c]) * k;
  Shape(s, t, f[0]);
  const float m = s.mix;
  for (int c = 0; c < 4; ++c) {
    if (d.bits == 0) {
      in[c] = double((1.0f - m) * f[c] + m * t[c]);
    } else {
      const float a = (1.0f - m) * float(in[c]);
      const float b = (t[c] * d.full()) * m;
      const float sum = a + b;
      in[c] = double(std::int64_t(sum) & (d.bits == 8 ? 0xFF : 0xFFFF));
    }
  }
}

// One Premiere Pro pixel: `in` holds the float working pixel (already
// converted from BGRA); the texel is the input layer's pixel (as a float
// working pixel, from `input`) at the truncated position.
inline void PremierePixel(const Settings& s, const Image& input, float p[4]) {
  double x, y;
  Position(s, p[1], p[2], &x, &y);
  float t[4] = {0, 0, 0, 0};
  if (x > -2147483649.0 && x < 2147483648.0 && y > -2147483649.0 && y < 2147483648.0) {
    const std::int64_t ix = std::int64_t(x), iy = std::int64_t(y);
    if (ix >= 0 && ix < input.width && iy >= 0 && iy < input.height) {
      double v[4];
      input.at(int(ix), int(iy), v);
      for (int c = 0; c < 4; ++c) t[c] = float(v[c]);
    }
  }
  Shape(s, t, p[0]);
  const float m = s.mix;
  for (int c = 0; c < 4; ++c) p[c] = (1.0f - m) * p[c] + m * t[c];
}

}  // namespace plain_reference
