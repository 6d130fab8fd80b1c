// The qv-Kovril plug-in file: the shell's exports instantiated for the matte.
#include "position_matte/effect.h"
#include "shell/entry.h"

QV_DEFINE_EFFECT_EXPORTS(matte::Effect)
