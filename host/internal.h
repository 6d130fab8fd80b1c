// Pieces shared by the simulated host's sources; not part of its interface.
#pragma once

#include "host/world.h"

namespace simhost {
namespace internal {

// The live World a world record (or a copy of it) belongs to, or null.
const World* FindWorld(const PF_LayerDef* def);

}  // namespace internal
}  // namespace simhost
