// The qv-Mapvex plug-in file: the shell's exports instantiated for the plain
// edition.
#include "shell/entry.h"
#include "uv_remap/plain/effect.h"

QV_DEFINE_EFFECT_EXPORTS(uvremap_plain::Effect)
