// Lane helpers of the AVX2 unit (see lane_probe.h); compiled with -mavx2.
#define QV_LANES lanes_avx2
#define LANES 4
#define PROBE kLaneProbeAvx2
#include "tests/uv_remap_pro/lane_probe.inc"
