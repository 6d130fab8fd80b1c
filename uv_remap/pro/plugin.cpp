// The qv-Mapvex Pro plug-in file: the host's two entry points for this effect.
#include "shell/entry.h"
#include "uv_remap/pro/effect.h"

QV_DEFINE_EFFECT_EXPORTS(uvremap_pro::Effect)
