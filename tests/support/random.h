// Deterministic inputs for tests that sweep many of them: xorshift64, the
// same sequence from the same seed on every platform and compiler.
#pragma once

#include <cstdint>

namespace qvtest {

struct Random {
  std::uint64_t s;  // the state: the seed, never 0

  std::uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Uniform in [0, 1), from the top 53 bits.
  double Unit() { return double(Next() >> 11) / double(1ull << 53); }
  int Below(int n) { return int(Next() % std::uint64_t(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

}  // namespace qvtest
