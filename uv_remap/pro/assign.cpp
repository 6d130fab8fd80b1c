#include "uv_remap/pro/effect.h"
