// Lane helpers of the AVX-512 unit (see lane_probe.h); compiled with its flags.
#define QV_LANES lanes_avx512
#define LANES 8
#define PROBE kLaneProbeAvx512
#include "tests/uv_remap_pro/lane_probe.inc"
