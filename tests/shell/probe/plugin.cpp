/*
 * Expands the shell's export macro over probe::Effect, which gives the probe plug-in the entry
 * points the host calls.
 */
#include "shell/entry.h"
#include "tests/shell/probe/probe_effect.h"

QV_DEFINE_EFFECT_EXPORTS(probe::Effect);
