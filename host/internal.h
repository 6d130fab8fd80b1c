// Pieces shared by the simulated host's sources; not part of its interface.
#pragma once

#include <cstddef>

#include "host/world.h"

namespace simhost {
namespace internal {

// The live World a world record (or a copy of it) belongs to, or null.
const World* FindWorld(const PF_LayerDef* def);

// Whole pages from the operating system (pages_posix.cpp, pages_win32.cpp).
// PageGranularity: the size every mapping and protected range is a multiple
// of (the page size; Windows' allocation granularity is coarser).
size_t PageGranularity();
// `size` bytes (a multiple of the granularity), readable, writable and zero;
// null when the system refuses.
void* MapPages(size_t size);
// Makes [p, p + size) inaccessible: any read or write there faults.
bool ProtectPages(void* p, size_t size);
void UnmapPages(void* p, size_t size);

}  // namespace internal
}  // namespace simhost
