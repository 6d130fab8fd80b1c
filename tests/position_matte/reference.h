// The matte written out again step by step, one operation per line, kept
// apart from the plug-in's code, for the tests to compare against. Every step
// is single precision.
#pragma once

#include <cmath>
#include <cstdint>

namespace matte_reference {

struct Settings {
  std::int32_t lumaMode;
  float pointX, pointY, pointZ;
  float radiusX, radiusY, radiusZ;
  float falloff, hardness, mix;
  std::int32_t outputMode;
};

inline float Matte(const Settings& s, float r, float g, float b) {
  float dx = r - s.pointX;
  dx = dx / s.radiusX;
  float dy = g - s.pointY;
  dy = dy / s.radiusY;
  float dz = b - s.pointZ;
  dz = dz / s.radiusZ;
  float q = dx * dx;
  q = q + dy * dy;
  q = q + dz * dz;
  float c = 1.0f - std::sqrt(q);
  if (std::isnan(c) || c < 0.0f) c = 0.0f;
  float l = std::pow(c, s.falloff);
  if (l > 1.0f) l = 1.0f;
  if (std::isnan(l) || l < 0.0f) l = 0.0f;
  float kr = 0.299f, kg = 0.587f, kb = 0.114f;
  if (s.lumaMode == 0) {
    kr = 0.2125f;
    kg = 0.7154f;
    kb = 0.0721f;
  }
  float y = l * kr;
  y = y + l * kg;
  y = y + l * kb;
  const float h = 1.0f - s.hardness;
  float t;
  if (h > 0.0f) {
    const float e = std::log(h) / std::log(0.5f);
    t = y >= 0.5f ? 2.0f - std::pow(2.0f - 2.0f * y, e) : std::pow(2.0f * y, e);
  } else {
    t = y >= 0.5f ? 2.0f : 0.0f;
  }
  float m = t * 0.5f;
  m = m / (y + 9.99999975e-06f);
  m = m * l;
  if (m > 1.0f) m = 1.0f;
  if (std::isnan(m) || m < 0.0f) m = 0.0f;
  return m;
}

// The whole pixel, alpha, red, green, blue in and out.
struct Argb {
  float a, r, g, b;
};

inline Argb Pixel(const Settings& s, Argb p) {
  const float m = Matte(s, p.r, p.g, p.b);
  const float w = s.outputMode == 0 ? 0.0f : s.mix;
  const float u = 1.0f - w;
  return Argb{(u + w) * p.a, u * p.r + m * w, u * p.g + m * w, u * p.b + m * w};
}

// The host's integer channels to and from the working float.
inline float From8(unsigned v) { return float(v) * 0.003921569f; }
inline float From16(unsigned v) { return float(v) * (1.0f / 32768.0f); }
inline unsigned To8(float f) { return unsigned(std::int64_t(f * 255.0f)) & 0xFFu; }
inline unsigned To16(float f) { return unsigned(std::int64_t(f * 32768.0f)) & 0xFFFFu; }

}  // namespace matte_reference
