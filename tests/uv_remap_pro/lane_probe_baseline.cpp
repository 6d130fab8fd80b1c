// Lane helpers of the baseline unit (see lane_probe.h).
#define LANES 2
#define PROBE kLaneProbeBaseline
#include "tests/uv_remap_pro/lane_probe.inc"
