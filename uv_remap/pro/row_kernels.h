// qv-Mapvex Pro: the kernels over runs of a row, one set per instruction
// set, and the choice among them.
//
// Each set is the same source (lane_kernel.h) compiled in a unit of its own
// with its own flags: rows_baseline.cpp for baseline x86-64 (two pixels at a
// time), rows_avx2.cpp with -mavx2 (four), rows_avx512.cpp with AVX-512
// (eight); every set finishes a run one pixel at a time. All of them give the
// same bits. Renders take the widest set the machine runs, chosen once by CPU
// detection (shell/cpu.h); tests and benchmarks may choose another.
#pragma once

#include "host_api/effect_api.h"
#include "shell/cpu.h"
#include "uv_remap/pro/kernel_setup.h"

namespace uvremap_pro {

// n pixels of a row from column x, read from `in` and written to `out`: the
// same pixels (in place), or pixels apart from them.
struct RowKernels {
  void (*rowFloat)(const KernelSetup& s, A_long x, A_long y, const PF_PixelFloat* in,
                   PF_PixelFloat* out, A_long n);
  void (*row16)(const KernelSetup& s, A_long x, A_long y, const PF_Pixel16* in, PF_Pixel16* out,
                A_long n);
  void (*row8)(const KernelSetup& s, A_long x, A_long y, const PF_Pixel* in, PF_Pixel* out,
               A_long n);
  // Premiere Pro: 8-bit and float BGRA pixels through the float kernel.
  void (*rowBgra8)(const KernelSetup& s, A_long x, A_long y, const void* in, void* out, A_long n);
  void (*rowBgraFloat)(const KernelSetup& s, A_long x, A_long y, const void* in, void* out,
                       A_long n);
  // 8-bit pixels through the render's table of results (s.table, whose
  // settings TableFits).
  void (*rowTable8)(const KernelSetup& s, A_long x, A_long y, const PF_Pixel* in, PF_Pixel* out,
                    A_long n);
};

extern const RowKernels kRowKernelsBaseline;
extern const RowKernels kRowKernelsAvx2;
extern const RowKernels kRowKernelsAvx512;

// The set of a level (whether or not this machine can run it).
const RowKernels& RowKernelsOf(shell::SimdLevel level);

// The set renders use: the widest level this machine runs, unless
// UseKernelLevel chose another.
const RowKernels& ActiveRowKernels();
shell::SimdLevel ActiveKernelLevel();

// Makes renders use `level`. A level wider than the machine runs is refused
// (false, nothing changed).
bool UseKernelLevel(shell::SimdLevel level);

}  // namespace uvremap_pro
