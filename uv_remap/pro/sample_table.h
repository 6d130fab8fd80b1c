// qv-Mapvex Pro at 8 bits: one render's results by a pixel's red and green.
//
// Under After Effects, outside the Texture view and without overlap, what a
// pixel becomes before keep alpha and mix depends on its red and green alone:
// in the Final view the sample of the last tile that contains its (U, V), or
// no tile at all (the pixel keeps its value); in the UV view its new red and
// green. So a frame has at most 65,536 of them, however many pixels it has.
// The table holds them for the length of one render, filled on first use by
// whichever row needs an entry first, and shared by every row of the render,
// on any thread.
//
// An entry is one 64-bit word, 0 until filled: the 32-bit pixel word (alpha,
// red, green, blue from the low byte up) in its low half, then whether a
// tile holds the pixel (kInside) and that the entry is filled (kFilled).
// Entries are read and written as whole words with relaxed atomics: a
// reader sees either 0 or a whole entry, and every thread that fills an
// entry writes the same word, so no other ordering is needed.
//
// The table only stands where the texture lies apart from the output world:
// the render then never changes what the entries were made from.
#pragma once

#include <cstdint>

#include "host_api/effect_api.h"

namespace uvremap_pro {

struct SampleTable {
  static constexpr std::int32_t kEntries = 65536;
  static constexpr std::uint64_t kInside = std::uint64_t(1) << 32;
  static constexpr std::uint64_t kFilled = std::uint64_t(1) << 33;

  // The entry of a pixel word: its red and green.
  static std::uint32_t Key(std::uint32_t word) { return (word >> 8) & 0xFFFFu; }

  std::uint64_t* entries;  // kEntries words
  // The bits of the incoming pixel word that the result keeps where a tile
  // holds the pixel (the rest come from the entry): alpha with Keep Alpha in
  // the Final view, alpha and blue in the UV view.
  std::uint32_t keep;
  // The Final view with a mix below 1: keep alpha and mix run per pixel on
  // the incoming pixel and the entry's (phase 7 of the kernel).
  bool mixes;
};

}  // namespace uvremap_pro
