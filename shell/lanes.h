// Lane types for kernels written once and run on one pixel or on several
// pixels side by side.
//
// Lanes<N> bundles the value types of N pixels, one lane each:
//   D  N doubles,  F  N floats,  I  N signed 32-bit integers,
//   MD a mask per double lane, MF a mask per float or integer lane,
// with the few operations that the arithmetic operators don't cover
// (conversions, lane access, masks, truncations, table look-ups). Lanes<1>
// is the plain scalar: double, float, int32_t and bool. Lanes<2> needs only
// the x86-64 baseline (SSE2); Lanes<4> exists where the unit is compiled for
// AVX2, Lanes<8> where it is compiled for AVX-512 (F, DQ, BW, VL).
//
// Every lane of every operation does exactly what the scalar operation does
// to that lane: the same IEEE operation with the same rounding, conversions
// that round or truncate as the scalar casts do, no fused multiply-add (the
// build keeps contraction off and the units are compiled without FMA). A
// branch of scalar code becomes a mask and a select; work that is rare or has
// no vector form (a math-library call, an out-of-range truncation) runs lane
// by lane through the scalar code.
//
// One definition per instruction set: everything here lives in the namespace
// named by QV_LANES, which a unit compiled with wider instruction-set flags
// defines to a name of its own before including this header (lanes_avx2,
// lanes_avx512). Inline functions compiled with different flags must never
// share a name, or the linker could keep the wide copy for baseline callers.
// For the same reason code in these namespaces calls no inline function
// defined outside them (the math library's functions are ordinary calls).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#ifndef QV_LANES
#define QV_LANES lanes_base
#define QV_LANES_BASELINE 1  // this unit is built for baseline x86-64
#endif

namespace shell {
namespace QV_LANES {

// Truncation toward zero to a signed 64-bit integer; NaN and values beyond the
// 64-bit range give 0 (the pixel layer's TruncToInt64).
inline std::int64_t TruncToInt64(double p) {
  if (p > -9.2233720368547758e18 && p < 9.2233720368547758e18) return static_cast<std::int64_t>(p);
  return 0;
}
inline std::int64_t TruncToInt64(float p) {
  if (p > -9.2233720368547758e18f && p < 9.2233720368547758e18f)
    return static_cast<std::int64_t>(p);
  return 0;
}
// Its low 32 bits, as stored by an integer channel after its own masking.
inline std::int32_t LowBits32(double p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(TruncToInt64(p)) & 0xFFFFFFFFu));
}
inline std::int32_t LowBits32(float p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(TruncToInt64(p)) & 0xFFFFFFFFu));
}

template <int N>
struct Lanes;

// One pixel: the scalar types.
template <>
struct Lanes<1> {
  static constexpr int N = 1;
  typedef double D;
  typedef float F;
  typedef std::int32_t I;
  typedef bool MD;
  typedef bool MF;

  static D DupD(double v) { return v; }
  static F DupF(float v) { return v; }
  static I DupI(std::int32_t v) { return v; }
  static I Iota() { return 0; }
  static MD TrueD() { return true; }

  static D ToD(F v) { return static_cast<double>(v); }
  static D ToD(I v) { return static_cast<double>(v); }
  static F ToF(D v) { return static_cast<float>(v); }
  static F ToF(I v) { return static_cast<float>(v); }
  // Truncation toward zero; every lane must lie inside the 32-bit range.
  static I ToI(D v) { return static_cast<I>(v); }
  static MF Narrow(MD m) { return m; }
  static MD Widen(MF m) { return m; }

  static bool Any(bool m) { return m; }
  static bool All(bool m) { return m; }
  static bool Not(bool m) { return !m; }
  static I Select(bool m, I a, I b) { return m ? a : b; }
  static F Select(bool m, F a, F b) { return m ? a : b; }

  static double Lane(D v, int) { return v; }
  static float Lane(F v, int) { return v; }
  static std::int32_t Lane(I v, int) { return v; }
  static bool On(bool m, int) { return m; }
  static void SetLane(D& v, int, double x) { v = x; }
  static void SetLane(F& v, int, float x) { v = x; }
  static void SetLane(I& v, int, std::int32_t x) { v = x; }

  static I LowBits(D v) { return LowBits32(v); }
  static I LowBits(F v) { return LowBits32(v); }
  static D Gather(const double* table, I index) { return table[index]; }

  // The magnitude, and the magnitude of one with the sign of another.
  static D Abs(D v) { return __builtin_fabs(v); }
  static D CopySign(D magnitude, D sign) { return __builtin_copysign(magnitude, sign); }

  // Bits of 32-bit lanes, shifted left as unsigned values.
  static I Shl(I v, int s) { return static_cast<I>(static_cast<std::uint32_t>(v) << s); }
  static I Shr(I v, int s) { return static_cast<I>(static_cast<std::uint32_t>(v) >> s); }
  static F AsF(I v) {
    F f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }

  // Memory. Q holds byte offsets, one per lane.
  typedef std::int64_t Q;
  static Q RowOffsets(I y, std::int32_t rowbytes) { return std::int64_t(y) * rowbytes; }
  static Q ColumnOffsets(I x, int shift) {
    return static_cast<Q>(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)) << shift);
  }
  static I Gather32(const char* base, Q offset) {
    std::int32_t w;
    std::memcpy(&w, base + offset, sizeof w);
    return w;
  }
  // One 32-bit word (or two) per lane from consecutive memory, and back.
  static I LoadWords(const void* p) {
    std::int32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static void StoreWords(void* p, I v) { std::memcpy(p, &v, sizeof v); }
  static void LoadPairs(const void* p, I& lo, I& hi) {
    std::int32_t w[2];
    std::memcpy(w, p, sizeof w);
    lo = w[0];
    hi = w[1];
  }
  static void StorePairs(void* p, I lo, I hi) {
    const std::int32_t w[2] = {lo, hi};
    std::memcpy(p, w, sizeof w);
  }
  // Groups of four floats (one per lane) from consecutive memory, split into
  // the four values of each group, and back.
  static void LoadQuads(const void* p, F& c0, F& c1, F& c2, F& c3) {
    float q[4];
    std::memcpy(q, p, sizeof q);
    c0 = q[0];
    c1 = q[1];
    c2 = q[2];
    c3 = q[3];
  }
  static void StoreQuads(void* p, F c0, F c1, F c2, F c3) {
    const float q[4] = {c0, c1, c2, c3};
    std::memcpy(p, q, sizeof q);
  }
  static void GatherPairs(const char* base, Q offset, I& lo, I& hi) {
    LoadPairs(base + offset, lo, hi);
  }
  // The same with 32-bit offsets (I lanes).
  static I Gather32(const char* base, I offset) { return Gather32(base, Q(offset)); }
  static void GatherPairs(const char* base, I offset, I& lo, I& hi) {
    LoadPairs(base + offset, lo, hi);
  }
  static void GatherQuads(const char* base, I offset, F& c0, F& c1, F& c2, F& c3) {
    LoadQuads(base + offset, c0, c1, c2, c3);
  }
  // The group of four floats at base + offset, split.
  static void GatherQuads(const char* base, Q offset, F& c0, F& c1, F& c2, F& c3) {
    LoadQuads(base + offset, c0, c1, c2, c3);
  }
};

// N pixels in vector registers. The operations every width shares; the widths
// below add what their instruction set does better.
#define QV_LANES_COMMON(WIDTH)                                                                \
  static constexpr int N = WIDTH;                                                             \
  typedef double D __attribute__((vector_size(8 * WIDTH)));                                   \
  typedef float F __attribute__((vector_size(4 * WIDTH)));                                    \
  typedef std::int32_t I __attribute__((vector_size(4 * WIDTH)));                             \
  typedef decltype(D{} < D{}) MD;                                                             \
  typedef decltype(F{} < F{}) MF;                                                             \
  typedef std::int64_t Q __attribute__((vector_size(8 * WIDTH)));                             \
  typedef std::uint64_t UQ __attribute__((vector_size(8 * WIDTH)));                           \
  typedef std::uint32_t UI __attribute__((vector_size(4 * WIDTH)));                           \
                                                                                              \
  /* v - 0 is v for every v, the sign of a zero included (0 + v would turn */                 \
  /* -0 into +0): a plain broadcast. */                                                       \
  static D DupD(double v) { return v - D{}; }                                                 \
  static F DupF(float v) { return v - F{}; }                                                  \
  static I DupI(std::int32_t v) { return I{} + v; }                                           \
  static I Iota() {                                                                           \
    I r{};                                                                                    \
    for (int i = 0; i < N; ++i) r[i] = i;                                                     \
    return r;                                                                                 \
  }                                                                                           \
  static MD TrueD() { return D{} == D{}; }                                                    \
                                                                                              \
  static F ToF(D v) { return __builtin_convertvector(v, F); }                                 \
  static F ToF(I v) { return __builtin_convertvector(v, F); }                                 \
  static I ToI(D v) { return __builtin_convertvector(v, I); }                                 \
  static MD Not(MD m) { return ~m; }                                                          \
  static MF Not(MF m) { return ~m; }                                                          \
                                                                                              \
  static double Lane(D v, int i) { return v[i]; }                                             \
  static float Lane(F v, int i) { return v[i]; }                                              \
  static std::int32_t Lane(I v, int i) { return v[i]; }                                       \
  static bool On(MD m, int i) { return m[i] != 0; }                                           \
  static bool On(MF m, int i) { return m[i] != 0; }                                           \
  static void SetLane(D& v, int i, double x) { v[i] = x; }                                    \
  static void SetLane(F& v, int i, float x) { v[i] = x; }                                     \
  static void SetLane(I& v, int i, std::int32_t x) { v[i] = x; }                              \
                                                                                              \
  static D Abs(D v) { return (D)((UQ)v & 0x7FFFFFFFFFFFFFFFull); }                            \
  static D CopySign(D magnitude, D sign) {                                                    \
    return (D)(((UQ)magnitude & 0x7FFFFFFFFFFFFFFFull) | ((UQ)sign & 0x8000000000000000ull)); \
  }                                                                                           \
  static I Shl(I v, int s) { return (I)((UI)v << s); }                                        \
  static I Shr(I v, int s) { return (I)((UI)v >> s); }                                        \
  static F AsF(I v) { return (F)v; }                                                          \
                                                                                              \
  static Q RowOffsetsBy64(I y, std::int32_t rowbytes) {                                       \
    return __builtin_convertvector(y, Q) * std::int64_t(rowbytes);                            \
  }                                                                                           \
  /* Offsets go through memory to scalar registers: one store and N loads, */                 \
  /* cheaper than extracting lane by lane. */                                                 \
  static I Gather32By1(const char* base, I offset) {                                          \
    std::int32_t o[N], w[N];                                                                  \
    std::memcpy(o, &offset, sizeof o);                                                        \
    for (int i = 0; i < N; ++i) std::memcpy(&w[i], base + o[i], 4);                           \
    I r;                                                                                      \
    std::memcpy(&r, w, sizeof r);                                                             \
    return r;                                                                                 \
  }                                                                                           \
  static void GatherPairs(const char* base, I offset, I& lo, I& hi) {                         \
    SplitPairs(Gather64(base, offset), lo, hi);                                               \
  }                                                                                           \
  static I Gather32By1(const char* base, Q offset) {                                          \
    I r{};                                                                                    \
    for (int i = 0; i < N; ++i) {                                                             \
      std::int32_t w;                                                                         \
      std::memcpy(&w, base + offset[i], sizeof w);                                            \
      r[i] = w;                                                                               \
    }                                                                                         \
    return r;                                                                                 \
  }                                                                                           \
  static I LoadWords(const void* p) {                                                         \
    I v;                                                                                      \
    std::memcpy(&v, p, sizeof v);                                                             \
    return v;                                                                                 \
  }                                                                                           \
  static void StoreWords(void* p, I v) { std::memcpy(p, &v, sizeof v); }                      \
  static void LoadPairs(const void* p, I& lo, I& hi) {                                        \
    Q q;                                                                                      \
    std::memcpy(&q, p, sizeof q);                                                             \
    SplitPairs(q, lo, hi);                                                                    \
  }                                                                                           \
  /* The 64-bit words at base + offset, split into their 32-bit halves. */                    \
  static void GatherPairs(const char* base, Q offset, I& lo, I& hi) {                         \
    SplitPairs(Gather64(base, offset), lo, hi);                                               \
  }                                                                                           \
  static void StorePairs(void* p, I lo, I hi) {                                               \
    const UQ q =                                                                              \
        __builtin_convertvector((UI)lo, UQ) | (__builtin_convertvector((UI)hi, UQ) << 32);    \
    std::memcpy(p, &q, sizeof q);                                                             \
  }                                                                                           \
                                                                                              \
  /* Low 32 bits of the truncation: lanes inside the 32-bit range convert */                  \
  /* directly, the rest (rare) lane by lane. */                                               \
  static I LowBitsBy32(D v) {                                                                 \
    const MD in = (v > -2147483648.0) & (v < 2147483648.0);                                   \
    I r = ToI(in ? v : D{});                                                                  \
    if (!All(in))                                                                             \
      for (int i = 0; i < N; ++i)                                                             \
        if (!in[i]) r[i] = LowBits32(v[i]);                                                   \
    return r;                                                                                 \
  }                                                                                           \
  static I LowBitsBy32(F v) {                                                                 \
    const MF in = (v > -2147483648.0f) & (v < 2147483648.0f);                                 \
    I r = __builtin_convertvector(in ? v : F{}, I);                                           \
    if (!All(in))                                                                             \
      for (int i = 0; i < N; ++i)                                                             \
        if (!in[i]) r[i] = LowBits32(v[i]);                                                   \
    return r;                                                                                 \
  }

#if defined(__SSE2__)
template <>
struct Lanes<2> {
  QV_LANES_COMMON(2)

  static bool Any(MD m) { return _mm_movemask_pd((__m128d)m) != 0; }
  static bool All(MD m) { return _mm_movemask_pd((__m128d)m) == 3; }
  static bool Any(MF m) {
    std::uint64_t u;
    std::memcpy(&u, &m, sizeof u);
    return u != 0;
  }
  static bool All(MF m) {
    std::uint64_t u;
    std::memcpy(&u, &m, sizeof u);
    return u == ~std::uint64_t(0);
  }
  static I LowBits(D v) { return LowBitsBy32(v); }
  static I LowBits(F v) { return LowBitsBy32(v); }
  static D Gather(const double* table, I index) { return D{table[index[0]], table[index[1]]}; }
  static Q RowOffsets(I y, std::int32_t rowbytes) { return RowOffsetsBy64(y, rowbytes); }
  static I Gather32(const char* base, Q offset) { return Gather32By1(base, offset); }
  static I Gather32(const char* base, I offset) { return Gather32By1(base, offset); }
  // The 64-bit words at base + offset (64-bit or 32-bit offsets).
  template <class Offset>
  static Q Gather64(const char* base, Offset offset) {
    Q r{};
    for (int i = 0; i < N; ++i) {
      std::int64_t w;
      std::memcpy(&w, base + offset[i], 8);
      r[i] = w;
    }
    return r;
  }
  static void SplitPairs(Q q, I& lo, I& hi) {
    lo = (I) __builtin_convertvector((UQ)q, UI);
    hi = (I) __builtin_convertvector((UQ)q >> 32, UI);
  }
  static D ToD(F v) { return __builtin_convertvector(v, D); }
  static D ToD(I v) { return __builtin_convertvector(v, D); }
  static MF Narrow(MD m) { return __builtin_convertvector(m, MF); }
  static MD Widen(MF m) { return __builtin_convertvector(m, MD); }
  static Q ColumnOffsets(I x, int shift) { return (Q)(__builtin_convertvector(x, UQ) << shift); }
  static I Select(MF m, I a, I b) { return (a & m) | (b & ~m); }
  static F Select(MF m, F a, F b) { return (F)(((I)a & m) | ((I)b & ~m)); }
  static void LoadQuads(const void* p, F& c0, F& c1, F& c2, F& c3) {
    float q[8];
    std::memcpy(q, p, sizeof q);
    c0 = F{q[0], q[4]};
    c1 = F{q[1], q[5]};
    c2 = F{q[2], q[6]};
    c3 = F{q[3], q[7]};
  }
  static void StoreQuads(void* p, F c0, F c1, F c2, F c3) {
    const float q[8] = {c0[0], c1[0], c2[0], c3[0], c0[1], c1[1], c2[1], c3[1]};
    std::memcpy(p, q, sizeof q);
  }
  template <class Offset>
  static void GatherQuads(const char* base, Offset offset, F& c0, F& c1, F& c2, F& c3) {
    float q[8];
    std::memcpy(q, base + offset[0], 16);
    std::memcpy(q + 4, base + offset[1], 16);
    LoadQuads(q, c0, c1, c2, c3);
  }
};
#endif

#if defined(__AVX2__)
template <>
struct Lanes<4> {
  QV_LANES_COMMON(4)

  static bool Any(MD m) { return _mm256_movemask_pd((__m256d)m) != 0; }
  static bool All(MD m) { return _mm256_movemask_pd((__m256d)m) == 0xF; }
  static bool Any(MF m) { return _mm_movemask_ps((__m128)m) != 0; }
  static bool All(MF m) { return _mm_movemask_ps((__m128)m) == 0xF; }
  static I LowBits(D v) { return LowBitsBy32(v); }
  static I LowBits(F v) { return LowBitsBy32(v); }
  static D Gather(const double* table, I index) {
    return (D)_mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, (__m128i)index, (__m256d)TrueD(),
                                       8);
  }
  // y * rowbytes from the signed 32-bit halves: exact in 64 bits.
  static Q RowOffsets(I y, std::int32_t rowbytes) {
    return (Q)_mm256_mul_epi32(_mm256_cvtepi32_epi64((__m128i)y), _mm256_set1_epi64x(rowbytes));
  }
  static I Gather32(const char* base, Q offset) {
    return (I)_mm256_mask_i64gather_epi32(_mm_setzero_si128(), (const int*)base, (__m256i)offset,
                                          (__m128i)DupI(-1), 1);
  }
  static Q Gather64(const char* base, Q offset) {
    return (Q)_mm256_mask_i64gather_epi64(_mm256_setzero_si256(), (const long long*)base,
                                          (__m256i)offset, (__m256i)DupD(0.0) == 0, 1);
  }
  static I Gather32(const char* base, I offset) {
    return (I)_mm_mask_i32gather_epi32(_mm_setzero_si128(), (const int*)base, (__m128i)offset,
                                       (__m128i)DupI(-1), 1);
  }
  static Q Gather64(const char* base, I offset) {
    return (Q)_mm256_mask_i32gather_epi64(_mm256_setzero_si256(), (const long long*)base,
                                          (__m128i)offset, (__m256i)DupD(0.0) == 0, 1);
  }
  static void SplitPairs(Q q, I& lo, I& hi) {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i p = _mm256_permutevar8x32_epi32((__m256i)q, even);
    lo = (I)_mm256_castsi256_si128(p);
    hi = (I)_mm256_extracti128_si256(p, 1);
  }
  // Widening and narrowing, one instruction each.
  static D ToD(F v) { return (D)_mm256_cvtps_pd((__m128)v); }
  static D ToD(I v) { return (D)_mm256_cvtepi32_pd((__m128i)v); }
  static MD Widen(MF m) { return (MD)_mm256_cvtepi32_epi64((__m128i)m); }
  static MF Narrow(MD m) {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return (MF)_mm256_castsi256_si128(_mm256_permutevar8x32_epi32((__m256i)m, even));
  }
  static Q ColumnOffsets(I x, int shift) {
    return (Q)((UQ)_mm256_cvtepi32_epi64((__m128i)x) << shift);
  }
  static I Select(MF m, I a, I b) { return (I)_mm_blendv_epi8((__m128i)b, (__m128i)a, (__m128i)m); }
  static F Select(MF m, F a, F b) { return (F)_mm_blendv_ps((__m128)b, (__m128)a, (__m128)m); }
  // A 4 x 4 transpose.
  static void LoadQuads(const void* p, F& c0, F& c1, F& c2, F& c3) {
    const float* f = static_cast<const float*>(p);
    __m128 q0 = _mm_loadu_ps(f), q1 = _mm_loadu_ps(f + 4), q2 = _mm_loadu_ps(f + 8),
           q3 = _mm_loadu_ps(f + 12);
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    c0 = (F)q0;
    c1 = (F)q1;
    c2 = (F)q2;
    c3 = (F)q3;
  }
  static void StoreQuads(void* p, F c0, F c1, F c2, F c3) {
    float* f = static_cast<float*>(p);
    __m128 q0 = (__m128)c0, q1 = (__m128)c1, q2 = (__m128)c2, q3 = (__m128)c3;
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    _mm_storeu_ps(f, q0);
    _mm_storeu_ps(f + 4, q1);
    _mm_storeu_ps(f + 8, q2);
    _mm_storeu_ps(f + 12, q3);
  }
  template <class Offset>
  static void GatherQuads(const char* base, Offset offset, F& c0, F& c1, F& c2, F& c3) {
    decltype(+offset[0]) o[N];
    std::memcpy(o, &offset, sizeof o);
    __m128 q0 = _mm_loadu_ps((const float*)(base + o[0]));
    __m128 q1 = _mm_loadu_ps((const float*)(base + o[1]));
    __m128 q2 = _mm_loadu_ps((const float*)(base + o[2]));
    __m128 q3 = _mm_loadu_ps((const float*)(base + o[3]));
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    c0 = (F)q0;
    c1 = (F)q1;
    c2 = (F)q2;
    c3 = (F)q3;
  }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__)
template <>
struct Lanes<8> {
  QV_LANES_COMMON(8)

  static bool Any(MD m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0; }
  static bool All(MD m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) == 0xFF; }
  static bool Any(MF m) { return _mm256_movemask_ps((__m256)m) != 0; }
  static bool All(MF m) { return _mm256_movemask_ps((__m256)m) == 0xFF; }
  // Truncation to 64 bits in one instruction: NaN and out-of-range lanes give
  // the integer 0x8000000000000000, whose low 32 bits are 0, as the scalar
  // truncation's 0.
  static I LowBits(D v) {
    return (I)_mm512_maskz_cvtepi64_epi32(0xFF, _mm512_cvttpd_epi64((__m512d)v));
  }
  static I LowBits(F v) {
    return (I)_mm512_maskz_cvtepi64_epi32(0xFF, _mm512_cvttps_epi64((__m256)v));
  }
  static D Gather(const double* table, I index) {
    return (D)_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, (__m256i)index, table, 8);
  }
  static Q RowOffsets(I y, std::int32_t rowbytes) {
    return (Q)_mm512_maskz_cvtepi32_epi64(0xFF, (__m256i)y) * std::int64_t(rowbytes);
  }
  static I Gather32(const char* base, Q offset) {
    return (I)_mm512_mask_i64gather_epi32(_mm256_setzero_si256(), 0xFF, (__m512i)offset, base, 1);
  }
  static Q Gather64(const char* base, Q offset) {
    return (Q)_mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xFF, (__m512i)offset, base, 1);
  }
  static I Gather32(const char* base, I offset) {
    return (I)_mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), 0xFF, (__m256i)offset, base, 1);
  }
  static Q Gather64(const char* base, I offset) {
    return (Q)_mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, (__m256i)offset, base, 1);
  }
  static void SplitPairs(Q q, I& lo, I& hi) {
    lo = (I)_mm512_maskz_cvtepi64_epi32(0xFF, (__m512i)q);
    hi = (I)_mm512_maskz_cvtepi64_epi32(0xFF, (__m512i)((UQ)q >> 32));
  }
  // Widening and narrowing, one instruction each.
  static D ToD(F v) { return (D)_mm512_maskz_cvtps_pd(0xFF, (__m256)v); }
  static D ToD(I v) { return (D)_mm512_maskz_cvtepi32_pd(0xFF, (__m256i)v); }
  static MD Widen(MF m) { return (MD)_mm512_maskz_cvtepi32_epi64(0xFF, (__m256i)m); }
  static MF Narrow(MD m) { return (MF)_mm512_maskz_cvtepi64_epi32(0xFF, (__m512i)m); }
  static Q ColumnOffsets(I x, int shift) {
    return (Q)((UQ)_mm512_maskz_cvtepi32_epi64(0xFF, (__m256i)x) << shift);
  }
  static I Select(MF m, I a, I b) {
    return (I)_mm256_blendv_epi8((__m256i)b, (__m256i)a, (__m256i)m);
  }
  static F Select(MF m, F a, F b) { return (F)_mm256_blendv_ps((__m256)b, (__m256)a, (__m256)m); }
  // Two 4 x 4 transposes, one per 128-bit half.
  static void LoadQuads(const void* p, F& c0, F& c1, F& c2, F& c3) {
    const float* f = static_cast<const float*>(p);
    const __m256 p01 = _mm256_loadu_ps(f), p23 = _mm256_loadu_ps(f + 8);
    const __m256 p45 = _mm256_loadu_ps(f + 16), p67 = _mm256_loadu_ps(f + 24);
    // Pixels 0 and 4, 1 and 5, 2 and 6, 3 and 7 side by side.
    const __m256 q0 = _mm256_permute2f128_ps(p01, p45, 0x20);
    const __m256 q1 = _mm256_permute2f128_ps(p01, p45, 0x31);
    const __m256 q2 = _mm256_permute2f128_ps(p23, p67, 0x20);
    const __m256 q3 = _mm256_permute2f128_ps(p23, p67, 0x31);
    const __m256 t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpackhi_ps(q0, q1);
    const __m256 t2 = _mm256_unpacklo_ps(q2, q3), t3 = _mm256_unpackhi_ps(q2, q3);
    c0 = (F)_mm256_shuffle_ps(t0, t2, 0x44);
    c1 = (F)_mm256_shuffle_ps(t0, t2, 0xEE);
    c2 = (F)_mm256_shuffle_ps(t1, t3, 0x44);
    c3 = (F)_mm256_shuffle_ps(t1, t3, 0xEE);
  }
  static void StoreQuads(void* p, F c0, F c1, F c2, F c3) {
    float* f = static_cast<float*>(p);
    const __m256 t0 = _mm256_unpacklo_ps((__m256)c0, (__m256)c1);
    const __m256 t1 = _mm256_unpackhi_ps((__m256)c0, (__m256)c1);
    const __m256 t2 = _mm256_unpacklo_ps((__m256)c2, (__m256)c3);
    const __m256 t3 = _mm256_unpackhi_ps((__m256)c2, (__m256)c3);
    const __m256 q0 = _mm256_shuffle_ps(t0, t2, 0x44);  // pixels 0 and 4
    const __m256 q1 = _mm256_shuffle_ps(t0, t2, 0xEE);  // 1 and 5
    const __m256 q2 = _mm256_shuffle_ps(t1, t3, 0x44);  // 2 and 6
    const __m256 q3 = _mm256_shuffle_ps(t1, t3, 0xEE);  // 3 and 7
    _mm256_storeu_ps(f, _mm256_permute2f128_ps(q0, q1, 0x20));
    _mm256_storeu_ps(f + 8, _mm256_permute2f128_ps(q2, q3, 0x20));
    _mm256_storeu_ps(f + 16, _mm256_permute2f128_ps(q0, q1, 0x31));
    _mm256_storeu_ps(f + 24, _mm256_permute2f128_ps(q2, q3, 0x31));
  }
  template <class Offset>
  static void GatherQuads(const char* base, Offset offset, F& c0, F& c1, F& c2, F& c3) {
    decltype(+offset[0]) o[N];
    std::memcpy(o, &offset, sizeof o);
    const auto at = [&](int i) { return (const float*)(base + o[i]); };
    // Pixels 0 and 4, 1 and 5, 2 and 6, 3 and 7 side by side.
    const __m256 q0 = _mm256_loadu2_m128(at(4), at(0));
    const __m256 q1 = _mm256_loadu2_m128(at(5), at(1));
    const __m256 q2 = _mm256_loadu2_m128(at(6), at(2));
    const __m256 q3 = _mm256_loadu2_m128(at(7), at(3));
    const __m256 t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpackhi_ps(q0, q1);
    const __m256 t2 = _mm256_unpacklo_ps(q2, q3), t3 = _mm256_unpackhi_ps(q2, q3);
    c0 = (F)_mm256_shuffle_ps(t0, t2, 0x44);
    c1 = (F)_mm256_shuffle_ps(t0, t2, 0xEE);
    c2 = (F)_mm256_shuffle_ps(t1, t3, 0x44);
    c3 = (F)_mm256_shuffle_ps(t1, t3, 0xEE);
  }
};
#endif

#undef QV_LANES_COMMON

}  // namespace QV_LANES
}  // namespace shell
