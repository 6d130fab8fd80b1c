// Bit comparisons: the kernels' results are compared with their references
// to the bit, so -0 against +0 and NaN payloads count as differences.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qvtest {

inline std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline std::uint64_t Bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

inline float FloatFromBits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Whether two values hold the same bytes (a float, a pixel, a record).
template <class T>
bool SameBits(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable<T>::value, "compared byte for byte");
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace qvtest
