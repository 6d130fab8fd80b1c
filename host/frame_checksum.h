// The checksum that pins a rendered frame: FNV-1a 64 over the pixel bytes of
// every row, top row first, row padding excluded. Tests pin frames with it
// and qv_render prints it, so one frame gives one number everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/world.h"

namespace simhost {

inline std::uint64_t FrameChecksum(const World& w) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  if (w.def()->data == nullptr) return h;
  const std::size_t row_bytes = std::size_t(w.width()) * std::size_t(w.pixel_size());
  for (A_long y = 0; y < w.height(); ++y) {
    const unsigned char* p =
        static_cast<const unsigned char*>(w.def()->data) + std::int64_t(y) * w.rowbytes();
    for (std::size_t i = 0; i < row_bytes; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

}  // namespace simhost
