// An image over a buffer of its own, seen by the code under test through its
// PF_LayerDef: `width` x `height` pixels, each row followed by `padding`
// spare bytes, rows top first or, `bottom_up`, last first (rowbytes
// negative, data at the top row, which is last in memory).
//
// The padding is two pixels' worth unless given, so that a read which
// ignores rowbytes lands on the wrong row; any number of bytes may be given,
// rows that don't hold whole pixels included. Every pixel, the spare ones
// too, starts as `fill` when the padding is whole pixels (zero bytes
// otherwise). A copy has a buffer of its own, which its PF_LayerDef points at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host_api/effect_api.h"

namespace qvtest {

template <class Pixel>
struct Image {
  static constexpr A_long kPixelBytes = A_long(sizeof(Pixel));

  Image(A_long width, A_long height, A_long padding = 2 * kPixelBytes, bool bottom_up = false,
        Pixel fill = Pixel{}) {
    Make(width, height, padding, bottom_up, fill);
  }
  Image(A_long width, A_long height, Pixel fill)
      : Image(width, height, 2 * kPixelBytes, false, fill) {}

  Image(const Image& other) : px(other.px), def(other.def), stride(other.stride) { Repoint(other); }
  Image& operator=(const Image& other) {
    if (this != &other) {
      px = other.px;
      def = other.def;
      stride = other.stride;
      Repoint(other);
    }
    return *this;
  }

  // Pixel (x, y), found through def as the code under test finds it.
  Pixel& at(A_long x, A_long y) {
    return *reinterpret_cast<Pixel*>(static_cast<unsigned char*>(def.data) +
                                     std::int64_t(y) * def.rowbytes +
                                     std::int64_t(x) * kPixelBytes);
  }
  const Pixel& at(A_long x, A_long y) const { return const_cast<Image*>(this)->at(x, y); }

  // Every pixel, the spare ones too (whole-pixel padding).
  void Fill(const Pixel& p) {
    for (Pixel& q : px) q = p;
  }

  std::vector<Pixel> px;  // the buffer: rows of `stride` pixels when the padding is whole pixels
  PF_LayerDef def{};
  A_long stride = 0;  // pixels per row in px (whole-pixel padding)

 private:
  void Make(A_long width, A_long height, A_long padding, bool bottom_up, const Pixel& fill) {
    const A_long row = width * kPixelBytes + padding;
    const std::size_t bytes = std::size_t(row) * std::size_t(height);
    if (padding % kPixelBytes == 0) {
      px.assign(bytes / sizeof(Pixel), fill);
    } else {
      px.resize((bytes + sizeof(Pixel) - 1) / sizeof(Pixel));
      if (!px.empty()) std::memset(static_cast<void*>(px.data()), 0, px.size() * sizeof(Pixel));
    }
    stride = row / kPixelBytes;
    def.width = width;
    def.height = height;
    unsigned char* base = px.empty() ? nullptr : reinterpret_cast<unsigned char*>(px.data());
    if (bottom_up) {
      def.rowbytes = -row;
      def.data = base == nullptr ? nullptr : base + std::size_t(row) * std::size_t(height - 1);
    } else {
      def.rowbytes = row;
      def.data = base;
    }
  }

  // def.data at the same place in this buffer as in `other`'s (left as it
  // is when a test pointed it elsewhere, or at nothing).
  void Repoint(const Image& other) {
    if (other.def.data == nullptr || other.px.empty()) return;
    const auto* from = reinterpret_cast<const unsigned char*>(other.px.data());
    const auto* at = static_cast<const unsigned char*>(other.def.data);
    if (at < from || at >= from + other.px.size() * sizeof(Pixel)) return;
    def.data = reinterpret_cast<unsigned char*>(px.data()) + (at - from);
  }
};

}  // namespace qvtest
