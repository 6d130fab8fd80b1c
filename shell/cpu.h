// Which vector instruction sets the processor offers and the operating system
// supports, asked once by the kernels that have code paths for them.
//
// An instruction set counts only when both hold: the processor reports it
// (CPUID), and the operating system saves and restores its registers across
// context switches (XGETBV, after CPUID says the OS has enabled XSAVE). A
// system that leaves the wider registers off (for instance one that enables
// the 512-bit state only on demand) gets the narrower path.
//
// The checks are plain code compiled for baseline x86-64, safe to run on any
// x86-64 processor.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#define QV_CPU_X86_64 1
#endif

namespace shell {

// Vector paths a kernel can take, narrowest first.
enum class SimdLevel : int {
  kBaseline = 0,  // x86-64 baseline (SSE2): two double lanes
  kAvx2 = 1,      // AVX2 (no fused multiply-add needed): four double lanes
  kAvx512 = 2,    // AVX-512 F, DQ, BW and VL: eight double lanes
};

namespace cpu_detail {

#if defined(QV_CPU_X86_64)
struct CpuidRegs {
  std::uint32_t a, b, c, d;
};

inline bool Cpuid(std::uint32_t leaf, std::uint32_t sub, CpuidRegs* r) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr)) < leaf) return false;
  __cpuid_count(leaf, sub, a, b, c, d);
  r->a = a;
  r->b = b;
  r->c = c;
  r->d = d;
  return true;
}

// XCR0: the register states the operating system saves. Only valid after
// CPUID reported OSXSAVE.
inline std::uint64_t Xcr0() {
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
  return (std::uint64_t(hi) << 32) | lo;
}
#endif

}  // namespace cpu_detail

// The widest level this machine can run.
inline SimdLevel DetectSimdLevel() {
#if defined(QV_CPU_X86_64)
  using cpu_detail::CpuidRegs;
  CpuidRegs l1{}, l7{};
  if (!cpu_detail::Cpuid(1, 0, &l1)) return SimdLevel::kBaseline;
  const bool osxsave = (l1.c >> 27) & 1u;
  const bool avx = (l1.c >> 28) & 1u;
  if (!osxsave || !avx) return SimdLevel::kBaseline;
  const std::uint64_t xcr0 = cpu_detail::Xcr0();
  const bool ymmSaved = (xcr0 & 0x6u) == 0x6u;    // SSE and AVX state
  const bool zmmSaved = (xcr0 & 0xE6u) == 0xE6u;  // plus opmask and both ZMM halves
  if (!ymmSaved || !cpu_detail::Cpuid(7, 0, &l7)) return SimdLevel::kBaseline;
  const bool avx2 = (l7.b >> 5) & 1u;
  if (!avx2) return SimdLevel::kBaseline;
  const bool avx512 = ((l7.b >> 16) & 1u) &&  // F
                      ((l7.b >> 17) & 1u) &&  // DQ
                      ((l7.b >> 30) & 1u) &&  // BW
                      ((l7.b >> 31) & 1u);    // VL
  if (avx512 && zmmSaved) return SimdLevel::kAvx512;
  return SimdLevel::kAvx2;
#else
  return SimdLevel::kBaseline;
#endif
}

}  // namespace shell
