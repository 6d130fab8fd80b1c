// Host-side sampling and pixel writers for the five pixel layouts the shell
// handles. A sampling wrapper asks the host's sampling suites for a subpixel
// sample at a fractional position and returns it as a float working pixel; a
// writer stores a float working pixel into a world at integer coordinates in
// the world's own layout. Writers test no bounds: callers keep
// 0 <= x < width and 0 <= y < height.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_api/suite_handler.h"
#include "shell/pixels.h"

namespace shell {

// A position in pixels as the host's 16.16 fixed point: x * 65536 in single
// precision, widened to double, +0.5 for x >= 0 (-0.0 included) and -0.5
// otherwise, truncated toward zero. Values beyond the 32-bit range saturate
// to INT32_MIN / INT32_MAX (infinities too); NaN gives 0.
inline PF_Fixed ToHostFixed(float x) {
  const float scaled = x * 65536.0f;
  const double d = double(scaled) + (x >= 0.0f ? 0.5 : -0.5);
  if (d != d) return 0;
  if (d >= 2147483648.0) return INT32_MAX;
  if (d <= -2147483649.0) return INT32_MIN;
  return static_cast<PF_Fixed>(d);
}

namespace detail {

// A sampling block with every field zero except the world to sample.
inline PF_SampPB SampleBlock(PF_LayerDef* world) {
  PF_SampPB pb;
  std::memset(&pb, 0, sizeof(pb));
  pb.src = world;
  return pb;
}

// One subpixel sample from the host into `dest`: the suite through a suite
// handler (a suite the host can't supply raises PF_Err_BAD_CALLBACK_PARAM,
// and the handler gives back what it took on the way out), the position in
// 16.16 fixed point, a block naming the world. The host's result is not
// examined.
template <class Suite, class Dest, class RenderData>
void SampleFromHost(RenderData* renderData, PF_LayerDef* world, float x, float y,
                    const Suite* (AEGP_SuiteHandler::*get)(),
                    PF_Err (*Suite::*subpixel)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*,
                                               Dest*),
                    Dest* dest) {
  AEGP_SuiteHandler suites(renderData->inData->pica_basicP);
  const Suite* suite = (suites.*get)();
  const PF_Fixed fx = ToHostFixed(x);
  const PF_Fixed fy = ToHostFixed(y);
  const PF_SampPB pb = SampleBlock(world);
  (suite->*subpixel)(renderData->inData->effect_ref, fx, fy, &pb, dest);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Sampling wrappers. The local pixels start cleared, so a failed sample reads
// as transparent black (HostSampleFloat samples into `out` itself and leaves
// it as the host left it).
// ---------------------------------------------------------------------------
template <class RenderData>
void HostSampleFloat(RenderData* renderData, PF_LayerDef* world, float x, float y,
                     PF_PixelFloat* out) {
  detail::SampleFromHost(renderData, world, x, y, &AEGP_SuiteHandler::SamplingFloatSuite1,
                         &PF_SamplingFloatSuite1::subpixel_sample_float, out);
}

template <class RenderData>
void HostSampleFloat_BGRA(RenderData* renderData, PF_LayerDef* world, float x, float y,
                          PF_PixelFloat* out) {
  PF_PixelFloat local;
  std::memset(&local, 0, sizeof(local));
  detail::SampleFromHost(renderData, world, x, y, &AEGP_SuiteHandler::SamplingFloatSuite1,
                         &PF_SamplingFloatSuite1::subpixel_sample_float, &local);
  PixelBGRA32f lanes;  // the host's four lanes, in memory order B, G, R, A
  std::memcpy(&lanes, &local, sizeof(lanes));
  ToFloatFloat_BGRA(&lanes, out);
}

template <class RenderData>
void HostSample16(RenderData* renderData, PF_LayerDef* world, float x, float y,
                  PF_PixelFloat* out) {
  PF_Pixel16 local;
  std::memset(&local, 0, sizeof(local));
  detail::SampleFromHost(renderData, world, x, y, &AEGP_SuiteHandler::Sampling16Suite1,
                         &PF_Sampling16Suite1::subpixel_sample16, &local);
  ToFloat16(&local, out);
}

template <class RenderData>
void HostSample8(RenderData* renderData, PF_LayerDef* world, float x, float y, PF_PixelFloat* out) {
  PF_Pixel local;
  std::memset(&local, 0, sizeof(local));
  detail::SampleFromHost(renderData, world, x, y, &AEGP_SuiteHandler::Sampling8Suite1,
                         &PF_Sampling8Suite1::subpixel_sample, &local);
  ToFloat8(&local, out);
}

template <class RenderData>
void HostSample8_BGRA(RenderData* renderData, PF_LayerDef* world, float x, float y,
                      PF_PixelFloat* out) {
  PF_Pixel local;
  std::memset(&local, 0, sizeof(local));
  detail::SampleFromHost(renderData, world, x, y, &AEGP_SuiteHandler::Sampling8Suite1,
                         &PF_Sampling8Suite1::subpixel_sample, &local);
  PixelBGRA8 bytes;  // the same four bytes read as B, G, R, A
  std::memcpy(&bytes, &local, sizeof(bytes));
  ToFloat8_BGRA(&bytes, out);
}

// ---------------------------------------------------------------------------
// Pixel writers: the pixel is converted and assembled first, then stored
// with one write of its full size. Nothing of the world is read.
// ---------------------------------------------------------------------------
inline void SetPixelFloat(PF_LayerDef* world, A_long x, A_long y, const PF_PixelFloat* pixel) {
  const PF_PixelFloat p = *pixel;
  std::memcpy(PixelAt<PF_PixelFloat>(world, x, y), &p, sizeof(p));
}

inline void SetPixelFloat_BGRA(PF_LayerDef* world, A_long x, A_long y, const PF_PixelFloat* pixel) {
  PixelBGRA32f p;
  FromFloatFloat_BGRA(pixel, &p);
  std::memcpy(PixelAt<PixelBGRA32f>(world, x, y), &p, sizeof(p));
}

inline void SetPixel16(PF_LayerDef* world, A_long x, A_long y, const PF_PixelFloat* pixel) {
  PF_Pixel16 p;
  FromFloat16(pixel, &p);
  std::uint64_t word;
  std::memcpy(&word, &p, sizeof(word));
  std::memcpy(PixelAt<PF_Pixel16>(world, x, y), &word, sizeof(word));
}

inline void SetPixel8(PF_LayerDef* world, A_long x, A_long y, const PF_PixelFloat* pixel) {
  PF_Pixel p;
  FromFloat8(pixel, &p);
  std::uint32_t word;
  std::memcpy(&word, &p, sizeof(word));
  std::memcpy(PixelAt<PF_Pixel>(world, x, y), &word, sizeof(word));
}

inline void SetPixel8_BGRA(PF_LayerDef* world, A_long x, A_long y, const PF_PixelFloat* pixel) {
  PixelBGRA8 p;
  FromFloat8_BGRA(pixel, &p);
  std::uint32_t word;
  std::memcpy(&word, &p, sizeof(word));
  std::memcpy(PixelAt<PixelBGRA8>(world, x, y), &word, sizeof(word));
}

}  // namespace shell
