// qv-Mapvex Pro written out step by step from the effect's rules, apart from
// the kernels, for the tests to prove the kernels' shortcuts with: no
// per-render setup, no skipped divisions, every tile sampled in turn, the
// scalar samplers of the pixel layer (the float one written out here, with
// the rule for two NaNs). The settings come as the settings record holds
// them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "shell/pixels.h"
#include "uv_remap/pro/settings.h"

namespace pro_reference {

using uvremap_pro::EffectData;
using uvremap_pro::RenderData;

// Placement, step by step.
inline void Transform(double& x, double& y, const EffectData& E) {
  const double W = double(E.texture->width), H = double(E.texture->height);
  // The reciprocals are multiplied rather than divided by; a 0 size gives infinite reciprocals and
  // positions that are not finite.
  const double iW = 1.0 / W, iH = 1.0 / H;
  x = W * x;
  y = H * y;
  // Moves the anchor to the origin so that the rotation and zoom below turn about it.
  x = x - E.anchorX;
  y = y - E.anchorY;
  // The anchor is added last here but first for y; both groupings are kept as written, since
  // regrouping changes the last bit. With the default cos 1, sin -0 and zoom 1, x2 is x plus
  // anchorX again.
  const double x2 = (E.angleCos * x - E.angleSin * y) / E.zoomX + E.anchorX;
  const double y2 = E.anchorY + (E.angleCos * y + E.angleSin * x) / E.zoomY;
  x = iW * x2;
  y = iH * y2;
  // The unit position is stretched over the span between the two corners: with corners 8 and 40, u
  // 0.5 gives 16 before the corner is added.
  x = double(E.bottomRightX - E.topLeftX) * x;
  y = double(E.bottomRightY - E.topLeftY) * y;
  // The offset is in texture widths, so offsetX 0.25 on a 64-wide texture adds 16.
  x = (W * E.offsetX + E.topLeftX) + x;
  y = (H * E.offsetY + E.topLeftY) + y;
  // Only cells inside the 32-bit range count as odd; 2147483648.25 falls outside and is treated as
  // even. t is made positive before this check, so a negative remainder never occurs.
  const auto odd = [](double t) {
    return t > -2147483649.0 && t < 2147483648.0 && std::int32_t(t) % 2 == 1;
  };
  if (E.repeatX) {
    if (E.mirrorX) {
      double t = iW * x;
      // Cells at or below zero are renumbered by 1 - t, and NaN stays NaN and so counts as even.
      // For x = -16 on width 64, t = -0.25 becomes 1.25, which is odd, fmod gives 48, and the
      // mirror gives 16.
      if (!(t > 0)) t = 1 - t;
      x = std::fmod(W * 1000 + x, W);
      if (odd(t)) x = W - x;
    }
    // The final fold runs after the mirror as well, so X always ends below W; the 10000-width bias
    // means x below -10000 W stays negative, since fmod keeps the sign.
    x = std::fmod(W * 10000 + x, W);
  }
  if (E.repeatY) {
    if (E.mirrorY) {
      double t = iH * y;
      if (!(t > 0)) t = 1 - t;
      // With the mirror, Y gets no final fold, so H itself can come out: y = 0 gives t = 1, which
      // is odd, and then H - 0.
      y = std::fmod(H * 1000 + y, H);
      if (odd(t)) y = H - y;
    } else {
      y = std::fmod(H * 10000 + y, H);
    }
  }
}

// Half the absolute strength is clamped to the range from the float value 1e-5 up to 1 minus it. A
// non-negative p raises to k = 1/(1-c), and a negative p to k = 1-c. For a = 0.25 and p = 0.5: c =
// 0.25, k = 4/3, and 0.5^(4/3)*0.5 gives about 0.1984.
inline double Contrast(double a, double p) {
  const double eps = double(0.00001f);
  double d = std::fabs(p) * 0.5;
  const double m = std::max(eps, d);
  const double c = m > 1 - eps ? 1 - eps : eps > d ? eps : d;
  const double e = p >= 0 ? 1 - c : 1 / (1 - c);
  const double k = 1 / e;
  // Values above 0.5 mirror the curve about its middle; a = 0.5 takes the second branch and gives
  // exactly 0.5 for any k.
  return a > 0.5 ? 1 - std::pow((1 - a) * 2, k) * 0.5 : std::pow(a * 2, k) * 0.5;
}

// Where two NaNs meet in one addition or multiplication, the first
// operand's comes out, quieted (x86's rule for its first source operand);
// where one operand is a NaN, that one. The compiler may swap the operands of
// + and *, so the rule is spelt out wherever two NaNs can meet.
template <class T>
T Quiet(T v) {
  // Setting the top mantissa bit (bit 22 of a float, bit 51 of a double) quiets a NaN and keeps
  // the rest of its bits.
  typedef std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> Bits;
  Bits b;
  std::memcpy(&b, &v, sizeof b);
  b |= Bits(1) << (sizeof(T) == 4 ? 22 : 51);
  std::memcpy(&v, &b, sizeof v);
  return v;
}
template <class T>
T Add(T a, T b) {
  // Only a is checked: if b alone is a NaN, the plain sum already yields it.
  return std::isnan(a) ? Quiet(a) : a + b;
}
template <class T>
T Mul(T a, T b) {
  return std::isnan(a) ? Quiet(a) : a * b;
}

// The float bilinear sample, corners clamped to the last column and row:
// (p00 (1 - fx) + p10 fx) (1 - fy) + (p01 (1 - fx) + p11 fx) fy.
inline void BilinearFloat(const PF_LayerDef* t, double x, double y, PF_PixelFloat* out) {
  // The callers pass x and y in [0, size), so x0 and y0 lie inside the texture; x1 and y1 are
  // clamped, so at 3.5 on width 4 both columns are column 3.
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const A_long x0 = A_long(fx0), y0 = A_long(fy0);
  const A_long x1 = std::min(x0 + 1, t->width - 1), y1 = std::min(y0 + 1, t->height - 1);
  const double fx = x - fx0, fy = y - fy0, gx = 1 - fx, gy = 1 - fy;
  const PF_PixelFloat p00 = *shell::PixelAt<const PF_PixelFloat>(t, x0, y0);
  const PF_PixelFloat p10 = *shell::PixelAt<const PF_PixelFloat>(t, x1, y0);
  const PF_PixelFloat p01 = *shell::PixelAt<const PF_PixelFloat>(t, x0, y1);
  const PF_PixelFloat p11 = *shell::PixelAt<const PF_PixelFloat>(t, x1, y1);
  const auto lerp = [&](float PF_PixelFloat::*c) {
    const double top = Add(double(p00.*c) * gx, double(p10.*c) * fx);
    const double bottom = Add(double(p01.*c) * gx, double(p11.*c) * fx);
    // Each row is interpolated in double and narrowed to float only once, at the end.
    return float(Add(top * gy, bottom * fy));
  };
  out->alpha = lerp(&PF_PixelFloat::alpha);
  out->red = lerp(&PF_PixelFloat::red);
  out->green = lerp(&PF_PixelFloat::green);
  out->blue = lerp(&PF_PixelFloat::blue);
}

// The texture fetch rule, with the pixel layer's scalar samplers.
template <class Pixel>
void Fetch(const EffectData& E, double x, double y, Pixel* out,
           void (*bilinear)(const PF_LayerDef*, double, double, Pixel*)) {
  // Zeroing first makes every early return give a zero pixel.
  std::memset(out, 0, sizeof *out);
  const PF_LayerDef* t = E.texture;
  if (t == nullptr || t->data == nullptr) return;
  // The negated comparisons also reject NaN, -0.0 passes as >= 0, and the size is rounded through
  // float before the compare.
  if (!(x >= 0) || !(y >= 0) || x >= double(float(t->width)) || y >= double(float(t->height)))
    return;
  if (E.useSubsampling)
    bilinear(t, x, y, out);
  else
    *out = *shell::PixelAt<const Pixel>(t, A_long(x), A_long(y));
}

// Premiere Pro: the input layer at the truncated position, nearest.
inline void FetchInput(const RenderData& rd, double x, double y, PF_PixelFloat* out) {
  std::memset(out, 0, sizeof *out);
  if (!(x > -2147483649.0 && x < 2147483648.0 && y > -2147483649.0 && y < 2147483648.0)) return;
  // The range check comes first so that the conversion to A_long is defined; truncation toward
  // zero sends -0.5 to column 0.
  const A_long ix = A_long(x), iy = A_long(y);
  if (ix >= 0 && ix < rd.input->width && iy >= 0 && iy < rd.input->height)
    rd.getPixel(rd.input, ix, iy, out);
}

// The depth-specific arithmetic.
struct FloatOps {
  typedef PF_PixelFloat Pixel;
  static void Sample(const RenderData& rd, double x, double y, Pixel* out) {
    if (rd.inData->appl_id == PF_APPL_ID_PREMIERE)
      FetchInput(rd, x, y, out);
    else
      Fetch<Pixel>(*rd.effectData, x, y, out, BilinearFloat);
  }
  static void Blend(Pixel* S, const Pixel& Sm, double w) {
    const float wf = float(w);
    // A seam band of no width: the zero sample, as the integer depths store it.
    if (!std::isfinite(wf)) {
      *S = Pixel{0, 0, 0, 0};
      return;
    }
    S->alpha = Add(S->alpha * wf, Sm.alpha * (1 - wf));
    S->red = Add(S->red * wf, Sm.red * (1 - wf));
    S->green = Add(S->green * wf, Sm.green * (1 - wf));
    S->blue = Add(S->blue * wf, Sm.blue * (1 - wf));
  }
  static void OverlapX(Pixel* P, const Pixel& S, float f) {
    P->alpha = Add(S.alpha * f, (1 - f) * P->alpha);
    P->red = Add(S.red * f, (1 - f) * P->red);
    P->green = Add(S.green * f, (1 - f) * P->green);
    P->blue = Add(S.blue * f, (1 - f) * P->blue);
  }
  static void OverlapY(Pixel* P, const Pixel& Q, float f) {
    P->alpha = Add(f * P->alpha, (1 - f) * Q.alpha);
    P->red = Add(f * P->red, (1 - f) * Q.red);
    P->green = Add(f * P->green, (1 - f) * Q.green);
    P->blue = Add(f * P->blue, (1 - f) * Q.blue);
  }
};

template <class PixelT, class Ch, void (*Bil)(const PF_LayerDef*, double, double, PixelT*)>
struct IntOps {
  typedef PixelT Pixel;
  // The value is truncated to an integer and then narrowed to Ch, keeping its low bits.
  static Ch Store(float v) { return Ch(std::uint64_t(shell::TruncToInt64(v))); }
  static void Sample(const RenderData& rd, double x, double y, Pixel* out) {
    Fetch<Pixel>(*rd.effectData, x, y, out, Bil);
  }
  static void Blend(Pixel* S, const Pixel& Sm, double w) {
    // Unlike the float Blend, the sum here takes the Sm term first.
    const float wf = float(w), q = 1 - wf;
    S->alpha = Store(float(Sm.alpha) * q + float(S->alpha) * wf);
    S->red = Store(float(Sm.red) * q + float(S->red) * wf);
    S->green = Store(float(Sm.green) * q + float(S->green) * wf);
    S->blue = Store(float(Sm.blue) * q + float(S->blue) * wf);
  }
  static void OverlapX(Pixel* P, const Pixel& S, float f) {
    P->alpha = Store(float(S.alpha) * f + float(P->alpha) * (1 - f));
    P->red = Store(float(S.red) * f + float(P->red) * (1 - f));
    P->green = Store(float(S.green) * f + float(P->green) * (1 - f));
    P->blue = Store(float(S.blue) * f + float(P->blue) * (1 - f));
  }
  static void OverlapY(Pixel* P, const Pixel& Q, float f) {
    P->alpha = Store(float(P->alpha) * f + float(Q.alpha) * (1 - f));
    P->red = Store(float(P->red) * f + float(Q.red) * (1 - f));
    P->green = Store(float(P->green) * f + float(Q.green) * (1 - f));
    P->blue = Store(float(P->blue) * f + float(Q.blue) * (1 - f));
  }
};
typedef IntOps<PF_Pixel, A_u_char, shell::bilinear8> Ops8;
typedef IntOps<PF_Pixel16, A_u_short, shell::bilinear16> Ops16;

// Phases 3 to 6: every tile in turn.
template <class Ops>
void Tiles(const RenderData& rd, double U, double V, typename Ops::Pixel* P) {
  const EffectData& E = *rd.effectData;
  // Tile sizes as fractions of the unit square; each row k starts at k*th*(1 - overlapY), and the
  // loops stop once a start passes 1.
  const double tw = 1 / E.tileX, th = 1 / E.tileY;
  for (int k = -1;; ++k) {
    // Q is the pixel as it stood before row k, for the vertical overlap below.
    const typename Ops::Pixel Q = *P;
    const double startY = (k * th) * (1 - E.overlapY);
    if (startY > 1) break;
    // With tileY 2 and no overlap, V = 0.25 matches only k = 0, where tv = 0.5. A NaN skips every
    // row and leaves P as it was.
    if (std::isnan(V) || V < startY || V > startY + th) continue;
    double tv = (V - startY) / ((startY + th) - startY);
    // k % 2 is -1 for k = -1, so that row counts as odd and is mirrored too.
    if (k % 2 != 0 && E.tileMirrorY) tv = 1 - tv;
    for (int j = -1;; ++j) {
      const double startX = (j * tw) * (1 - E.overlapX);
      if (startX > 1) break;
      if (std::isnan(U) || U < startX || U > startX + tw) continue;
      double tu = (U - startX) / ((startX + tw) - startX);
      if (j % 2 != 0 && E.tileMirrorX) tu = 1 - tu;

      double X = tu, Y = tv;
      Transform(X, Y, E);
      typename Ops::Pixel S, Sm;
      Ops::Sample(rd, X, Y, &S);
      if (E.blendX > 0) {
        // The band half-width is M = blendX*(width-1)/2. The weight (o+1)/2 mixes in the sample at
        // the mirrored position N - X, half and half at the edge; for example N = 99 and blendX
        // 0.2 give M = 9.9, and X = 0 gives a weight of 0.5.
        const double N = double(E.texture->width) - 1, M = E.blendX * N * 0.5;
        double o = 1;
        if (X < M)
          o = X / M;
        else if (X > N - M)
          o = 1 - (X - (N - M)) / M;
        if (o != 1) {
          Ops::Sample(rd, N - X, Y, &Sm);
          Ops::Blend(&S, Sm, (o + 1) * 0.5);
        }
      }
      if (E.blendY > 0) {
        const double N = double(E.texture->height) - 1, M = E.blendY * N * 0.5;
        double o = 1;
        if (Y < M)
          o = Y / M;
        else if (Y > N - M)
          o = 1 - (Y - (N - M)) / M;
        if (o != 1) {
          Ops::Sample(rd, X, N - Y, &Sm);
          Ops::Blend(&S, Sm, (o + 1) * 0.5);
        }
      }
      if (E.overlapX > 0) {
        float f = 1;
        // Over the first overlapX of a tile, the new sample fades in over what earlier tiles left
        // in P.
        if (tu < E.overlapX) f = float(tu / E.overlapX);
        Ops::OverlapX(P, S, f);
      } else {
        *P = S;
      }
    }
    if (E.overlapY > 0) {
      float f = 1;
      // Over the first overlapY of a row, the row's result fades in over Q.
      if (tv < E.overlapY) f = float(tv / E.overlapY);
      Ops::OverlapY(P, Q, f);
    }
  }
}

inline void ProcessFloat(A_long x, A_long y, PF_PixelFloat* P, const RenderData& rd) {
  const EffectData& E = *rd.effectData;
  const float A0 = P->alpha, R0 = P->red, G0 = P->green, B0 = P->blue;
  // Mode 1 shows the texture, or the input in Premiere, at the pixel's own position.
  if (E.outputMode == 1) {
    *P = PF_PixelFloat{0, 0, 0, 0};
    if (rd.inData->appl_id != PF_APPL_ID_PREMIERE)
      Fetch<PF_PixelFloat>(E, x, y, P, BilinearFloat);
    else if (x >= 0 && x < rd.input->width && y >= 0 && y < rd.input->height)
      rd.getPixel(rd.input, x, y, P);
    return;
  }
  double U = R0, V = G0;
  if (E.contrastU != 0) U = Contrast(U, E.contrastU);
  if (E.contrastV != 0) V = Contrast(V, E.contrastV);
  if (E.invertU) U = 1 - U;
  if (E.invertV) V = 1 - V;
  const float m = E.mix;
  // Mode 0 writes the adjusted coordinates into red and 1 - V into green, mixed with the original
  // values by mix.
  if (E.outputMode == 0) {
    P->red = float(Add(double(Mul(1 - m, R0)), Mul(double(m), U)));
    P->green = float(Add(double(Mul(1 - m, G0)), Mul(1 - V, double(m))));
    return;
  }
  Tiles<FloatOps>(rd, U, V, P);
  float a = A0, r = R0, g = G0, b = B0;
  // Without keepAlpha, the original colour is premultiplied and its alpha set to 1 before the mix.
  if (!E.keepAlpha) r = Mul(R0, A0), g = Mul(G0, A0), b = Mul(B0, A0), a = 1;
  if (m < 1) {
    P->red = Add((1 - m) * r, m * P->red);
    P->green = Add((1 - m) * g, m * P->green);
    P->blue = Add((1 - m) * b, m * P->blue);
    P->alpha = Add((1 - m) * a, m * P->alpha);
  }
  if (E.keepAlpha) P->alpha = A0;
}

template <class Ops, class Ch>
void ProcessInt(A_long x, A_long y, typename Ops::Pixel* P, const RenderData& rd, float k,
                double Wd, double kp, Ch white) {
  const EffectData& E = *rd.effectData;
  const Ch A0 = P->alpha, R0 = P->red, G0 = P->green, B0 = P->blue;
  if (E.outputMode == 1) {
    Ops::Sample(rd, double(x), double(y), P);
    return;
  }
  double U = double(float(R0) * k), V = double(float(G0) * k);
  if (E.contrastU != 0) U = Contrast(U, E.contrastU);
  if (E.contrastV != 0) V = Contrast(V, E.contrastV);
  if (E.invertU) U = 1 - U;
  if (E.invertV) V = 1 - V;
  const float m = E.mix;
  const auto trunc = [](double v) { return Ch(std::uint64_t(shell::TruncToInt64(v))); };
  if (E.outputMode == 0) {
    P->red = trunc(double((1 - m) * float(R0)) + (U * Wd) * m);
    P->green = trunc(((1 - V) * Wd) * m + double((1 - m) * float(G0)));
    return;
  }
  Tiles<Ops>(rd, U, V, P);
  Ch c[4] = {A0, R0, G0, B0};
  if (!E.keepAlpha) {
    c[0] = white;
    // Premultiplies the original colour by its alpha in double, then truncates.
    c[1] = trunc((double(R0) * double(A0)) * kp);
    c[2] = trunc((double(G0) * double(A0)) * kp);
    c[3] = trunc((double(B0) * double(A0)) * kp);
  }
  if (m < 1) {
    P->alpha = Ops::Store(float(c[0]) * (1 - m) + float(P->alpha) * m);
    P->red = Ops::Store(float(c[1]) * (1 - m) + float(P->red) * m);
    P->green = Ops::Store(float(c[2]) * (1 - m) + float(P->green) * m);
    P->blue = Ops::Store(float(c[3]) * (1 - m) + float(P->blue) * m);
  }
  if (E.keepAlpha) P->alpha = A0;
}

}  // namespace pro_reference
