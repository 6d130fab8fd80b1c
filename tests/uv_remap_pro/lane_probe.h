// Lane helpers of the row kernels' units, each compiled with its unit's
// instruction-set flags (lane_probe_*.cpp), run over arrays so that a test
// built for baseline x86-64 can compare them with the scalar operations.
#pragma once

#include <cstdint>

struct LaneProbe {
  int lanes;
  // fmod(a[i], b) for i < n, `lanes` values at a time, the rest one by one.
  void (*fmod)(const double* a, int n, double b, double* out);
  // The low 32 bits of the truncation to a 64-bit integer (0 for NaN and
  // values beyond the 64-bit range).
  void (*lowBits)(const double* v, int n, std::int32_t* out);
  void (*lowBitsF)(const float* v, int n, std::int32_t* out);
  // v in every lane of a double and of a float vector (`lanes` values each).
  void (*broadcast)(double v, double* outD, float* outF);
};

extern const LaneProbe kLaneProbeBaseline;
extern const LaneProbe kLaneProbeAvx2;
extern const LaneProbe kLaneProbeAvx512;
