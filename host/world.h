// A pixel buffer the simulated host owns and hands to plug-ins as a
// PF_LayerDef ("world"). Every layout the effects meet is available, with any
// row stride: tight, padded, or negative (data then points at the first row,
// which is the last one in memory).
//
// Where the pixels lie decides what a stray access does (see Placement): by
// default they sit between two margins of a sentinel, so that a test can tell
// whether anything was written outside the pixels; placed against guard pages
// instead, any read or write past either end of the buffer faults at once,
// with or without a sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host_api/effect_api.h"

namespace simhost {

// Memory layouts of a world's pixels.
enum class Layout {
  kARGB32,         // PF_Pixel, 4 bytes         (PF_PixelFormat_ARGB32)
  kARGB64,         // PF_Pixel16, 8 bytes       (PF_PixelFormat_ARGB64)
  kARGB128,        // PF_PixelFloat, 16 bytes   (PF_PixelFormat_ARGB128)
  kBGRA8,          // B, G, R, A bytes          (PrPixelFormat_BGRA_4444_8u)
  kBGRA32f,        // B, G, R, A floats         (PrPixelFormat_BGRA_4444_32f)
  kBGRA32fLinear,  // B, G, R, A floats         (PrPixelFormat_BGRA_4444_32f_Linear)
  kOther,          // 8-byte pixels of a format no effect handles (GPU / 16-bit BGRA)
};

// Bytes per pixel of a layout.
int PixelSize(Layout layout);

// Where a world's pixel block lies in memory. The block runs from the first
// byte of the first row in memory to the last byte of the last row.
enum class Placement {
  // Inside one heap block, between margins that hold a sentinel (every row's
  // padding does too): a stray write shows in GuardsIntact, a stray read
  // passes unnoticed.
  kMargins,
  // Between two ranges of inaccessible pages, the block's last byte flush
  // against the range after it: a read or write one byte past the end faults.
  // The block ends with the last row's last pixel (that row has no padding);
  // the bytes from the page boundary before it to its start hold the sentinel.
  kFlushEnd,
  // The same, the block's first byte flush against the range before it: a
  // read or write one byte before the start faults; the bytes after the
  // block's end up to the next page hold the sentinel.
  kFlushStart,
};

// world_flags bit the host sets on worlds of 16-bit channels.
constexpr A_long kWorldFlagDeep = 1;

// What the host answers when a plug-in asks a world's pixel format. After
// Effects' "PF World Suite" answers `ae`, Premiere's "PF Pixel Format Suite"
// answers `pr`. Defaults per layout:
//   kARGB32/64/128     ae = PF_PixelFormat_ARGB32/64/128, pr = PF_PixelFormat_INVALID
//   kBGRA8, kBGRA32f*  ae = PF_PixelFormat_INVALID,      pr = the matching Pr format
//   kOther             ae = PF_PixelFormat_GPU_BGRA128,  pr = PrPixelFormat_BGRA_4444_16u
struct ReportedFormats {
  PF_PixelFormat ae;
  PrPixelFormat pr;
};
ReportedFormats DefaultFormats(Layout layout);

// Byte layouts of the Premiere Pro BGRA pixels (memory order).
struct BGRA8 {
  A_u_char blue, green, red, alpha;
};
struct BGRA32f {
  float blue, green, red, alpha;
};

class World {
 public:
  // `padding` extra bytes at the end of every row (a multiple of the channel
  // size keeps every row's channels aligned); `negative_rowbytes` stores the
  // rows bottom-up (rowbytes < 0). Pixels start zeroed; against guard pages
  // they cost address space only until written, so a world of 2^24 pixels
  // is cheap. A world of zero width or height has null data with margins,
  // and data pointing at the inaccessible pages against guard pages.
  World(A_long width, A_long height, Layout layout, A_long padding = 0,
        bool negative_rowbytes = false, Placement placement = Placement::kMargins);
  ~World();
  World(const World& other);  // deep copy, same geometry
  World& operator=(const World& other);
  World(World&&) = delete;

  // The world as the host hands it over. `def()->reserved0` identifies the
  // world to the host's pixel-format queries (copies of the record work too).
  PF_LayerDef* def() { return &def_; }
  const PF_LayerDef* def() const { return &def_; }

  Layout layout() const { return layout_; }
  A_long width() const { return def_.width; }
  A_long height() const { return def_.height; }
  A_long rowbytes() const { return def_.rowbytes; }
  int pixel_size() const { return PixelSize(layout_); }
  A_long padding() const { return padding_; }
  Placement placement() const { return placement_; }

  void SetExtentHint(const PF_LRect& r) { def_.extent_hint = r; }
  void SetReportedFormats(const ReportedFormats& f) { formats_ = f; }
  const ReportedFormats& reported_formats() const { return formats_; }

  // Typed access to pixel (x, y); sizeof(P) must equal the pixel size.
  template <class P>
  P& At(A_long x, A_long y) {
    static_assert(sizeof(P) == 4 || sizeof(P) == 8 || sizeof(P) == 16, "pixel type");
    return *reinterpret_cast<P*>(PixelAddress(x, y, sizeof(P)));
  }
  template <class P>
  const P& At(A_long x, A_long y) const {
    return *reinterpret_cast<const P*>(const_cast<World*>(this)->PixelAddress(x, y, sizeof(P)));
  }
  PF_Pixel& P8(A_long x, A_long y) { return At<PF_Pixel>(x, y); }
  PF_Pixel16& P16(A_long x, A_long y) { return At<PF_Pixel16>(x, y); }
  PF_PixelFloat& PF(A_long x, A_long y) { return At<PF_PixelFloat>(x, y); }
  BGRA8& B8(A_long x, A_long y) { return At<BGRA8>(x, y); }
  BGRA32f& BF(A_long x, A_long y) { return At<BGRA32f>(x, y); }

  // Fill helpers.
  void FillBytes(A_u_char value);  // every pixel byte (never the padding)
  // Every pixel set to `v` (alpha, red, green, blue in 0..1 terms) converted
  // to the layout: 8 bits x255 and 16 bits x32768, rounded to nearest.
  void Fill(const PF_PixelFloat& v);
  // A pattern in which every pixel names its coordinates, so a wrong source
  // pixel is visible in any output: channels (in A, R, G, B terms)
  //   8 bits  : A = 255,   R = x & 255,   G = y & 255,   B = (x*7 + y*13 + seed) & 255
  //   16 bits : A = 32768, R = x*37 & 0x7FFF, G = y*41 & 0x7FFF, B = (x+y*3+seed) & 0x7FFF
  //   float   : A = 1,     R = x/64,      G = y/64,      B = (x + 2y + seed)/128
  // BGRA layouts store the same channels in their own order.
  void FillCoords(int seed = 0);

  // Pixel bytes of both worlds equal (same geometry and layout required).
  bool PixelsEqual(const World& other) const;

  // Whether every accessible byte outside the pixels (margins or the slack
  // next to a guard page, and every row's padding) still holds the sentinel.
  bool GuardsIntact() const;

 private:
  char* PixelAddress(A_long x, A_long y, size_t size);
  void Allocate();
  void Release();

  PF_LayerDef def_{};
  Layout layout_;
  A_long padding_;
  bool negative_;
  Placement placement_;
  ReportedFormats formats_;
  std::vector<unsigned char> heap_;  // kMargins: margin | rows | margin
  unsigned char* map_ = nullptr;     // guard pages: guard | open pages | guard
  size_t map_size_ = 0;
  unsigned char* open_ = nullptr;  // the accessible bytes around the block
  size_t open_size_ = 0;
  size_t block_offset_ = 0;  // the pixel block within them
  size_t block_size_ = 0;
};

}  // namespace simhost
