// The choice of the row kernels' instruction set (see row_kernels.h).
#include "uv_remap/pro/row_kernels.h"

#include <atomic>

namespace uvremap_pro {

namespace {

// -1 until the first render asks; then the level in use.
std::atomic<int> g_level{-1};

shell::SimdLevel Detected() {
  static const shell::SimdLevel level = shell::DetectSimdLevel();
  return level;
}

}  // namespace

const RowKernels& RowKernelsOf(shell::SimdLevel level) {
  switch (level) {
    case shell::SimdLevel::kAvx512:
      return kRowKernelsAvx512;
    case shell::SimdLevel::kAvx2:
      return kRowKernelsAvx2;
    case shell::SimdLevel::kBaseline:
      break;
  }
  return kRowKernelsBaseline;
}

shell::SimdLevel ActiveKernelLevel() {
  int level = g_level.load(std::memory_order_relaxed);
  if (level < 0) {
    level = static_cast<int>(Detected());
    int unset = -1;
    // Another thread may have chosen first; its choice stands.
    if (!g_level.compare_exchange_strong(unset, level, std::memory_order_relaxed)) level = unset;
  }
  return static_cast<shell::SimdLevel>(level);
}

const RowKernels& ActiveRowKernels() { return RowKernelsOf(ActiveKernelLevel()); }

bool UseKernelLevel(shell::SimdLevel level) {
  if (static_cast<int>(level) > static_cast<int>(Detected())) return false;
  g_level.store(static_cast<int>(level), std::memory_order_relaxed);
  return true;
}

}  // namespace uvremap_pro
