// Synthetic frames for the render tool, the benchmarks and the rendered
// tests: a smooth UV pass and a position pass of a sphere, a checker texture
// and display values for image files, for worlds of every layout the
// simulated host offers. (The frame checksum is the simulated host's:
// host/frame_checksum.h.)
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/world.h"

namespace synth {

// Sets pixel (x, y) of any layout from alpha, red, green, blue in 0..1 terms:
// 8 bits x255 and 16 bits x32768, rounded to nearest.
inline void Put(simhost::World& w, A_long x, A_long y, float a, float r, float g, float b) {
  auto to8 = [](float v) {
    return A_u_char(std::clamp(std::nearbyint(double(v) * 255.0), 0.0, 255.0));
  };
  auto to16 = [](float v) {
    return A_u_short(std::clamp(std::nearbyint(double(v) * 32768.0), 0.0, 32768.0));
  };
  switch (w.layout()) {
    case simhost::Layout::kARGB32:
      w.P8(x, y) = PF_Pixel{to8(a), to8(r), to8(g), to8(b)};
      break;
    case simhost::Layout::kARGB64:
      w.P16(x, y) = PF_Pixel16{to16(a), to16(r), to16(g), to16(b)};
      break;
    case simhost::Layout::kARGB128:
      w.PF(x, y) = PF_PixelFloat{a, r, g, b};
      break;
    case simhost::Layout::kBGRA8:
      w.B8(x, y) = simhost::BGRA8{to8(b), to8(g), to8(r), to8(a)};
      break;
    case simhost::Layout::kBGRA32f:
    case simhost::Layout::kBGRA32fLinear:
      w.BF(x, y) = simhost::BGRA32f{b, g, r, a};
      break;
    case simhost::Layout::kOther:
      break;
  }
}

// Reads pixel (x, y) of any layout as alpha, red, green, blue in 0..1 terms
// (all four 0 for a layout without pixels of its own).
inline void Get(const simhost::World& w, A_long x, A_long y, float out[4]) {
  simhost::World& m = const_cast<simhost::World&>(w);
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  switch (w.layout()) {
    case simhost::Layout::kARGB32: {
      const PF_Pixel p = m.P8(x, y);
      out[0] = p.alpha / 255.0f, out[1] = p.red / 255.0f, out[2] = p.green / 255.0f,
      out[3] = p.blue / 255.0f;
      break;
    }
    case simhost::Layout::kARGB64: {
      const PF_Pixel16 p = m.P16(x, y);
      out[0] = p.alpha / 32768.0f, out[1] = p.red / 32768.0f, out[2] = p.green / 32768.0f,
      out[3] = p.blue / 32768.0f;
      break;
    }
    case simhost::Layout::kARGB128: {
      const PF_PixelFloat p = m.PF(x, y);
      out[0] = p.alpha, out[1] = p.red, out[2] = p.green, out[3] = p.blue;
      break;
    }
    case simhost::Layout::kBGRA8: {
      const simhost::BGRA8 p = m.B8(x, y);
      out[0] = p.alpha / 255.0f, out[1] = p.red / 255.0f, out[2] = p.green / 255.0f,
      out[3] = p.blue / 255.0f;
      break;
    }
    case simhost::Layout::kBGRA32f:
    case simhost::Layout::kBGRA32fLinear: {
      const simhost::BGRA32f p = m.BF(x, y);
      out[0] = p.alpha, out[1] = p.red, out[2] = p.green, out[3] = p.blue;
      break;
    }
    case simhost::Layout::kOther:
      break;
  }
}

// The UV pass of a sphere filling 90 % of the frame's height, as a 3D package
// renders it: red = U (longitude, 0 to 1 across the visible half), green = V
// (1 at the top), alpha 1 on the sphere; the background is all zero.
inline void FillSphereUV(simhost::World& w) {
  const double cx = w.width() * 0.5, cy = w.height() * 0.5;
  const double radius = 0.45 * std::min(w.width(), w.height());
  const double pi = 3.14159265358979323846;
  for (A_long y = 0; y < w.height(); ++y)
    for (A_long x = 0; x < w.width(); ++x) {
      const double dx = (x + 0.5 - cx) / radius, dy = (y + 0.5 - cy) / radius;
      const double d2 = dx * dx + dy * dy;
      if (d2 > 1.0) {
        Put(w, x, y, 0, 0, 0, 0);
        continue;
      }
      const double z = std::sqrt(1.0 - d2);
      const float u = float(0.5 + std::atan2(dx, z) / pi);
      const float v = float(0.5 - std::asin(dy) / pi);
      Put(w, x, y, 1.0f, u, v, 0.0f);
    }
}

// The position pass of the same sphere: red, green, blue = the world x, y, z
// of the surface point seen through the pixel (x to the right, y up, z
// towards the viewer), for a sphere of radius 0.4 around (0.5, 0.5, 0.5), so
// every position lies in 0..1; alpha 1 on the sphere, the background all zero.
inline void FillSpherePosition(simhost::World& w) {
  const double cx = w.width() * 0.5, cy = w.height() * 0.5;
  const double radius = 0.45 * std::min(w.width(), w.height());
  for (A_long y = 0; y < w.height(); ++y)
    for (A_long x = 0; x < w.width(); ++x) {
      const double dx = (x + 0.5 - cx) / radius, dy = (y + 0.5 - cy) / radius;
      const double d2 = dx * dx + dy * dy;
      if (d2 > 1.0) {
        Put(w, x, y, 0, 0, 0, 0);
        continue;
      }
      const double dz = std::sqrt(1.0 - d2);
      Put(w, x, y, 1.0f, float(0.5 + 0.4 * dx), float(0.5 - 0.4 * dy), float(0.5 + 0.4 * dz));
    }
}

// A checker of `squares` x `squares` cells with gentle gradients, so that
// both the mapping and the bilinear sampling show.
inline void FillChecker(simhost::World& w, int squares = 8) {
  for (A_long y = 0; y < w.height(); ++y)
    for (A_long x = 0; x < w.width(); ++x) {
      const bool on = ((x * squares / w.width()) + (y * squares / w.height())) % 2 != 0;
      const float gx = float(x) / float(w.width()), gy = float(y) / float(w.height());
      Put(w, x, y, 1.0f, on ? 0.9f : 0.15f, 0.2f + 0.6f * gx, on ? 0.3f + 0.5f * gy : 0.7f);
    }
}

// Pixel (x, y) as display channels red, green, blue, alpha scaled to
// 0..`maxval` (255 or 65535), rounded; values outside 0..1 are clamped and a
// channel that is not a number becomes 0.
inline void DisplayRgba(const simhost::World& w, A_long x, A_long y, long maxval, unsigned out[4]) {
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  Get(w, x, y, c);
  const float scale = float(maxval);
  auto q = [&](float v) {
    return unsigned(std::isnan(v) ? 0L : std::clamp(std::lround(v * scale), 0L, maxval));
  };
  out[0] = q(c[1]), out[1] = q(c[2]), out[2] = q(c[3]), out[3] = q(c[0]);
}

}  // namespace synth
