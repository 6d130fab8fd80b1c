// qv-Mapvex Pro: 8-bit runs of a row through the render's table of results
// by red and green (sample_table.h), one copy per instruction set like the
// kernels it builds on (lane_kernel.h, included first).
//
// A run goes in chunks: every pixel of a chunk looks its entry up; the
// entries not yet filled are made L::N at a time by the kernel's own phases
// 2 to 6 and written to the table; then each pixel takes its result from its
// entry and its own value: a few bit operations, or keep alpha and mix (phase
// 7) where the mix is below 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_api/effect_api.h"
#include "uv_remap/pro/kernel_setup.h"
#include "uv_remap/pro/lane_kernel.h"
#include "uv_remap/pro/sample_table.h"

namespace uvremap_pro {
namespace QV_LANES {

// Whether a render with setup `s` may take its 8-bit results from a table:
// under After Effects, outside the Texture view, without overlap, with its
// tiles in tables or none (never the walk).
inline bool TableFits(const KernelSetup& s) {
  return !s.premiere && s.outputMode != kModeTexture && !s.overlapX && !s.overlapY &&
         !s.everyTile && s.tiles != TileMode::kWalk;
}

// The entries of L::N pixel words w (their red and green; the rest unused).
// Called, not inlined: filling is rare (at most once per key and render), and
// Debian's clang 14 crashes selecting AVX-512 instructions for the fill loop
// with this kernel inlined into it.
template <class L, bool kPlain>
QV_LANE_NOINLINE void MakeEntries(const KernelSetup& s, const std::uint32_t* w,
                                  std::uint64_t* entry) {
  typedef IntDepth<L, PF_Pixel> Dp;
  typedef typename L::D D;
  typedef typename L::I I;
  typedef typename L::MD MD;
  typedef typename Dp::Pix Pix;
  I words;
  std::memcpy(&words, w, sizeof words);
  const Pix P0 = Dp::Unpack(words, words);
  D U, V;
  IntUV<L, Dp, kPlain>(s, P0.r, P0.g, U, V);
  Pix S;
  MD inside = L::TrueD();
  if (!kPlain && s.outputMode == kModeUv) {
    S = P0;
    IntUvView<L, Dp>(s, U, V, S);
  } else if (kPlain || s.tiles == TileMode::kTable) {
    S = LastTileSample<L, Dp, kPlain>(s, U, V, &inside);
  } else {
    S = Dp::Zero();  // no tiles: every pixel keeps its value
    inside = L::Not(inside);
  }
  const I sw = S.a | L::Shl(S.r, 8) | L::Shl(S.g, 16) | L::Shl(S.b, 24);
  for (int i = 0; i < L::N; ++i)
    entry[i] = std::uint64_t(std::uint32_t(L::Lane(sw, i))) |
               (L::On(inside, i) ? SampleTable::kInside : 0) | SampleTable::kFilled;
}

// Fills the entries of the pixel words w[miss[0 .. count - 1]]: into the
// table, and into e[] at the same places.
template <class L, bool kPlain>
inline void FillEntries(const KernelSetup& s, const std::uint32_t* w, const int* miss, int count,
                        std::uint64_t* e) {
  std::uint64_t* table = s.table->entries;
  for (int j = 0; j < count; j += L::N) {
    std::uint32_t words[L::N];
    std::uint64_t made[L::N];
    // A last group short of L::N repeats its last pixel.
    for (int k = 0; k < L::N; ++k) words[k] = w[miss[j + k < count ? j + k : count - 1]];
    MakeEntries<L, kPlain>(s, words, made);
    for (int k = 0; k < L::N && j + k < count; ++k) {
      const int at = miss[j + k];
      e[at] = made[k];
      __atomic_store_n(&table[SampleTable::Key(w[at])], made[k], __ATOMIC_RELAXED);
    }
  }
}

// Keep alpha and mix for n pixel words w with entries e (n a multiple of
// L::N), written to px.
template <class L>
QV_LANE_INLINE void MixEntries(const KernelSetup& s, const std::uint32_t* w, const std::uint64_t* e,
                               PF_Pixel* px, int n) {
  typedef IntDepth<L, PF_Pixel> Dp;
  typedef typename L::I I;
  typedef typename Dp::Pix Pix;
  for (int i = 0; i < n; i += L::N) {
    std::uint32_t sw[L::N];
    I inside{};
    for (int k = 0; k < L::N; ++k) {
      sw[k] = std::uint32_t(e[i + k]);
      L::SetLane(inside, k, (e[i + k] & SampleTable::kInside) != 0 ? -1 : 0);
    }
    I words, samples;
    std::memcpy(&words, w + i, sizeof words);
    std::memcpy(&samples, sw, sizeof samples);
    const Pix P0 = Dp::Unpack(words, words);
    const Pix S = Dp::Unpack(samples, samples);
    const Pix P = Select<L>(L::Widen(inside != 0), S, P0);
    Dp::Store(IntKeepAlphaAndMix<L, Dp>(s, P0, P), px + i);
  }
}

// A pixel's result from its word w and its filled entry e where the mix is 1
// or the view is UV: the entry's bits, and the bits of w that the result
// keeps; w itself where no tile holds the pixel.
QV_LANE_INLINE std::uint32_t FromEntry(std::uint64_t e, std::uint32_t w, std::uint32_t keep) {
  return (e & SampleTable::kInside) != 0 ? (std::uint32_t(e) & ~keep) | (w & keep) : w;
}

// n pixels of a row from `in` to `px` (the same pixels, or apart from
// them), through the table s.table, which the render's setup fits
// (TableFits).
template <class L>
void RowTable8(const KernelSetup& s, A_long /*x*/, A_long /*y*/, const PF_Pixel* in, PF_Pixel* px,
               A_long n) {
  constexpr int kChunk = 64;
  static_assert(kChunk % L::N == 0, "whole steps per chunk");
  const SampleTable& t = *s.table;
  const auto fill = [&](const std::uint32_t* w, const int* miss, int count, std::uint64_t* e) {
    if (s.plain)
      FillEntries<L, true>(s, w, miss, count, e);
    else
      FillEntries<L, false>(s, w, miss, count, e);
  };
  const auto word = [&](A_long i) {
    std::uint32_t w;
    std::memcpy(&w, in + i, sizeof w);
    return w;
  };

  if (t.mixes) {
    // Chunks: every entry of the chunk first, then keep alpha and mix.
    for (A_long i0 = 0; i0 < n; i0 += kChunk) {
      const int m = n - i0 < kChunk ? int(n - i0) : kChunk;
      std::uint32_t w[kChunk];  // read before an in-place row writes them
      std::uint64_t e[kChunk];
      int miss[kChunk], misses = 0;
      for (int k = 0; k < m; ++k) {
        w[k] = word(i0 + k);
        e[k] = __atomic_load_n(&t.entries[SampleTable::Key(w[k])], __ATOMIC_RELAXED);
        if ((e[k] & SampleTable::kFilled) == 0) miss[misses++] = k;
      }
      if (misses > 0) fill(w, miss, misses, e);
      const int whole = m - m % L::N;
      MixEntries<L>(s, w, e, px + i0, whole);
      MixEntries<Lanes<1>>(s, w + whole, e + whole, px + i0 + whole, m - whole);
    }
    return;
  }

  // One pass: a pixel whose entry is filled is written at once; the others
  // wait (their words kept, as an in-place row may not have them later) until
  // kChunk of them are filled together.
  const std::uint32_t keep = t.keep;
  std::uint32_t w[kChunk];
  std::uint64_t e[kChunk];
  int at[kChunk], index[kChunk];
  int waiting = 0;
  const auto flush = [&] {
    for (int k = 0; k < waiting; ++k) index[k] = k;
    fill(w, index, waiting, e);
    for (int k = 0; k < waiting; ++k) {
      const std::uint32_t v = FromEntry(e[k], w[k], keep);
      std::memcpy(px + at[k], &v, sizeof v);
    }
    waiting = 0;
  };
  for (A_long i = 0; i < n; ++i) {
    const std::uint32_t v = word(i);
    const std::uint64_t entry = __atomic_load_n(&t.entries[SampleTable::Key(v)], __ATOMIC_RELAXED);
    if ((entry & SampleTable::kFilled) == 0) {
      w[waiting] = v;
      at[waiting] = int(i);
      if (++waiting == kChunk) flush();
      continue;
    }
    const std::uint32_t r = FromEntry(entry, v, keep);
    std::memcpy(px + i, &r, sizeof r);
  }
  if (waiting > 0) flush();
}

}  // namespace QV_LANES
}  // namespace uvremap_pro
