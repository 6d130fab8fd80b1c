/*
 * Expands the shell's export macro over texture_probe::Effect to give the texture probe its entry
 * points.
 */
#include "shell/entry.h"
#include "tests/shell/probe/texture_probe.h"

QV_DEFINE_EFFECT_EXPORTS(texture_probe::Effect);
