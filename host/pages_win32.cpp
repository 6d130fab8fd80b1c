// Pages on Windows: VirtualAlloc / VirtualProtect / VirtualFree.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/internal.h"

namespace simhost {
namespace internal {

// Returns the larger of the page size and the allocation granularity, so a size rounded to it
// suits both VirtualAlloc's reservation boundaries and VirtualProtect's page ranges.
size_t PageGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  const size_t grain = info.dwAllocationGranularity;
  return grain > page ? grain : page;
}

void* MapPages(size_t size) {
  // Reserves and commits in one call; committed pages read as zero.
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool ProtectPages(void* p, size_t size) {
  DWORD old = 0;
  return VirtualProtect(p, size, PAGE_NOACCESS, &old) != 0;
}

// MEM_RELEASE needs size zero and the base VirtualAlloc returned, so the size argument goes
// unused.
void UnmapPages(void* p, size_t /*size*/) { VirtualFree(p, 0, MEM_RELEASE); }

}  // namespace internal
}  // namespace simhost
