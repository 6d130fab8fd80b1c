// The benchmark's UV passes beside the sphere (tools/synthetic.h): two frames
// whose neighbouring pixels don't repeat, so that no shortcut for repeated
// pixels can hide the cost of a sample. Both are deterministic: the same
// pixels on every run and machine. And the share of a frame's pixels that
// the row kernels' repeated-pixel shortcut takes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/world.h"
#include "tools/synthetic.h"

namespace bench {

// The bytes of pixel (x, y).
inline const unsigned char* PixelBytes(const simhost::World& w, A_long x, A_long y) {
  return static_cast<const unsigned char*>(w.def()->data) + std::ptrdiff_t(y) * w.rowbytes() +
         std::ptrdiff_t(x) * w.pixel_size();
}

inline bool SameAsLeft(const simhost::World& w, A_long x, A_long y) {
  return x > 0 &&
         std::memcmp(PixelBytes(w, x, y), PixelBytes(w, x - 1, y), size_t(w.pixel_size())) == 0;
}

// A uniform value in [-1, 1) for (x, y, draw, channel): splitmix64 of the four.
inline double Noise(A_long x, A_long y, int draw, int channel) {
  std::uint64_t z = (std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y)) ^
                    (std::uint64_t(draw) << 8 | std::uint64_t(channel)) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return double(z >> 11) * 0x1p-52 - 1.0;
}

// A gradient with noise: U rises from 0.02 to 0.98 across the frame, V falls
// from 0.98 to 0.02 down it, each with up to +-2/255 of noise per pixel;
// alpha 1, blue 0. A pixel whose bytes would equal its left neighbour's (at
// 8 bits now and then) draws its noise again, so that no pixel repeats
// the one before it in its row at any depth.
inline void FillNoiseGradient(simhost::World& w) {
  const double W = w.width(), H = w.height(), amplitude = 2.0 / 255.0;
  for (A_long y = 0; y < w.height(); ++y)
    for (A_long x = 0; x < w.width(); ++x) {
      const double u = 0.02 + 0.96 * (x + 0.5) / W, v = 0.98 - 0.96 * (y + 0.5) / H;
      for (int draw = 0;; ++draw) {
        synth::Put(w, x, y, 1.0f, float(u + amplitude * Noise(x, y, draw, 0)),
                   float(v + amplitude * Noise(x, y, draw, 1)), 0.0f);
        if (!SameAsLeft(w, x, y)) break;
      }
    }
}

// A textured plane filling the frame, turned 30 degrees and scaled 0.7: the
// pixel's position from the frame's centre, in frame widths (so that the
// texture keeps its proportions), turned by 30 degrees and scaled by 0.7
// about UV (0.5, 0.5); then a sine warp of 2 % of the texture, two periods
// across it (U moves with V's sine and V with U's). U and V stay within
// 0.08..0.92, the texture's edges out of the picture. Alpha 1, blue 0.
inline void FillTurnedPlane(simhost::World& w) {
  const double W = w.width(), H = w.height();
  const double pi = 3.14159265358979323846, turn = 30.0 * pi / 180.0;
  const double c = std::cos(turn), s = std::sin(turn);
  for (A_long y = 0; y < w.height(); ++y)
    for (A_long x = 0; x < w.width(); ++x) {
      const double px = (x + 0.5 - 0.5 * W) / W, py = (0.5 * H - (y + 0.5)) / W;
      const double u = 0.5 + 0.7 * (c * px - s * py), v = 0.5 + 0.7 * (s * px + c * py);
      synth::Put(w, x, y, 1.0f, float(u + 0.02 * std::sin(4.0 * pi * v)),
                 float(v + 0.02 * std::sin(4.0 * pi * u)), 0.0f);
    }
}

// The share (0..1) of the pixels that the row kernels' shortcut for repeated
// pixels takes when they render every row of `w` as one run, `lanes` pixels
// at a time: a group of `lanes` pixels whose bytes all equal those of the
// last pixel rendered before it in the row takes that pixel's result; any
// other group is rendered, its last pixel then being the one to compare
// with; the row's last pixels short of a group are rendered one by one.
inline double RepeatShare(const simhost::World& w, int lanes) {
  const size_t size = size_t(w.pixel_size());
  long long taken = 0;
  for (A_long y = 0; y < w.height(); ++y) {
    const unsigned char* last = nullptr;  // the last pixel rendered
    for (A_long i = 0; w.width() - i >= lanes; i += lanes) {
      bool same = last != nullptr;
      for (int k = 0; same && k < lanes; ++k)
        same = std::memcmp(PixelBytes(w, i + k, y), last, size) == 0;
      if (same)
        taken += lanes;
      else
        last = PixelBytes(w, i + lanes - 1, y);
    }
  }
  const double pixels = double(w.width()) * double(w.height());
  return pixels > 0 ? double(taken) / pixels : 0.0;
}

}  // namespace bench
