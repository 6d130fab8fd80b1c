// Pages on POSIX systems: mmap / mprotect / munmap.
#include <sys/mman.h>
#include <unistd.h>

#include "host/internal.h"

namespace simhost {
namespace internal {

// sysconf returns -1 when it cannot report a size; that case and zero fall back to 4096, so the
// granularity is never zero.
size_t PageGranularity() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

void* MapPages(size_t size) {
  // Private anonymous mappings come back zero-filled, which MapPages promises; MAP_FAILED is
  // turned into null for callers.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool ProtectPages(void* p, size_t size) { return mprotect(p, size, PROT_NONE) == 0; }

void UnmapPages(void* p, size_t size) { munmap(p, size); }

}  // namespace internal
}  // namespace simhost
