// qv-Mapvex Pro: the values of one render that the pixel kernels use, each
// formed from the settings record exactly as the per-pixel rules form it, so
// a kernel that reads them here gives the bits it would give computing them
// itself. The kernels compiled for each instruction set (lane_kernel.h) read
// its data; the baseline code in kernels.h fills it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "host_api/effect_api.h"
#include "uv_remap/pro/sample_table.h"

namespace uvremap_pro {

// The pixel reader of the render (the pixel layer's GetPixelFunc).
typedef void (*PixelReader)(const PF_LayerDef *world, A_long x, A_long y, PF_PixelFloat *out);

// Placement (transform): every term that depends only on the settings and
// the texture size.
struct Placement {
  double W, H, iW, iH;  // texture size and its reciprocals
  double ax, ay;        // anchor
  double cosA, sinA;    // rotation
  double zoomX, zoomY;
  double spanX, spanY;  // corner box extent
  double offX, offY;    // W * offsetX + topLeftX, H * offsetY + topLeftY
  double W1000, W10000, H1000, H10000;
  bool zoomXIsOne,
      zoomYIsOne;  // a quotient by exactly 1 is its dividend, bit for bit
  bool repeatX, repeatY, mirrorX, mirrorY;
};

// The tiles of one axis. Tile i starts at (i * size) * keep, with keep =
// 1 - overlap, and ends at start + size; the tile-local coordinate is
// mirrored in odd tiles when the axis mirrors. The per-pixel rule walks
// i = -1, 0, 1, ... until a tile starts beyond 1. A NaN coordinate matches no
// tile.
//
// With a positive, finite size and keep, the start grows with the index (each
// product rounds monotonically), and so does the end, start + size: the tiles
// that contain a coordinate c are one run of consecutive indices, around
// c / (size * keep). Two ways find that run with the walk's own comparisons,
// in ascending order, without the walk:
// - the table, built once per row: every tile's start, end and width (end -
//   start), formed as the walk forms them. The run is found by comparing c
//   with the table (row kernels of every width use it);
// - Candidates(): a range of indices a little wider than the run, worked out
//   from c, each index then tested. For axes with more tiles than a table
//   holds (far outside the sliders' ranges), one pixel at a time.
//
// Settings far outside the ranges would make the walk run for ages or never
// end, take its 32-bit tile index past its range, or sample a pixel many
// times over: a size or keep that is zero, negative, infinite or not a
// number, more tiles than a 32-bit index counts, or more tiles over one point
// than the Overlap slider's range gives (three; an overlap above 133.3 %).
// Such an axis is not bounded, and its tiles are skipped.
//
// The member functions are plain baseline code: the row kernels compiled for
// wider instruction sets read the table's data only.
struct TileAxis {
  // At most this many tiles may lie over one point: as many as the Overlap
  // slider allows (at 100 % a tile starts every half tile, and three meet at
  // their edges). More take an overlap above 133.3 %, which only a damaged
  // project holds, and each would be sampled for every pixel under it.
  static constexpr double kMaxTilesOverPoint = 3.0;
  // Axes with this many tiles or fewer are walked whole by Candidates.
  static constexpr std::int64_t kWalkWhole = 8;
  // Tiles a table holds.
  static constexpr int kCapacity = 64;

  double size = 0.0, keep = 0.0;
  bool mirror = false;
  bool bounded = false;   // the tiles can be visited (see Make)
  std::int64_t end = 0;   // the first index whose tile starts beyond 1
  double perIndex = 0.0;  // 1 / (size * keep), for the estimate only

  // The table of tiles -1 .. count - 2, when they fit (count > 0).
  A_long count = 0;
  A_long searchSize = 0;    // count rounded up to a power of two; entries past count are +inf
  bool unitWidths = false;  // every width is exactly 1: no division needed
  double starts[kCapacity];
  double stops[kCapacity];   // start + size
  double widths[kCapacity];  // stop - start

  static TileAxis Make(double size, double keep, bool mirror) {
    TileAxis a;
    a.Fill(size, keep, mirror);
    return a;
  }
  // Make() in place.
  void Fill(double size_, double keep_, bool mirror_) {
    size = size_;
    keep = keep_;
    mirror = mirror_;
    bounded = false;
    end = 0;
    perIndex = 0.0;
    count = 0;
    searchSize = 0;
    unitWidths = false;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Zero, negative, infinite or not a number: no bounded walk.
    if (!(size > 0.0 && size < kInf && keep > 0.0 && keep < kInf)) return;
    if (!(keep * kMaxTilesOverPoint > 1.0)) return;
    // The tiles must end within the 32-bit index the loop counts with.
    constexpr std::int64_t kLast = std::numeric_limits<std::int32_t>::max();
    if (!Past(kLast)) return;
    // The first index past 1: tile 0 starts at 0. Starts grow with the
    // index, so the first of a few indices past 1 is it; otherwise halving
    // [0, kLast] finds it.
    std::int64_t first = 1;
    while (first < kCapacity && !Past(first)) ++first;
    if (first < kCapacity) {
      end = first;
    } else {
      std::int64_t lo = 0, hi = kLast;
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (Past(mid))
          hi = mid;
        else
          lo = mid;
      }
      end = hi;
    }
    perIndex = 1.0 / (size * keep);
    bounded = true;
    Tabulate();
  }

  double Start(std::int64_t i) const { return (double(i) * size) * keep; }
  // Whether tile i starts beyond 1 (the loop's end).
  bool Past(std::int64_t i) const { return Start(i) > 1.0; }
  bool Contains(double start, double c) const { return c >= start && c <= start + size; }
  double Local(std::int64_t i, double start, double c) const {
    const double d = (start + size) - start;
    // A quotient by exactly 1 is its dividend, bit for bit.
    double t = d == 1.0 ? c - start : (c - start) / d;
    if ((i & 1) != 0 && mirror) t = 1.0 - t;
    return t;
  }

  // Indices first..last, ascending, that hold every tile containing c (and
  // maybe a few that don't); false when there are none. The estimate is off
  // by far less than an index; two more on each side leave room to spare.
  bool Candidates(double c, std::int64_t *first, std::int64_t *last) const {
    if (c != c) return false;
    std::int64_t lo = -1, hi = end - 1;
    if (end > kWalkWhole) {
      const double top = std::floor(c * perIndex) + 2.0;
      const double bottom = std::ceil((c - size) * perIndex) - 2.0;
      if (top < double(hi)) {
        if (top < double(lo)) return false;
        hi = static_cast<std::int64_t>(top);
      }
      if (bottom > double(lo)) {
        if (bottom > double(hi)) return false;
        lo = static_cast<std::int64_t>(bottom);
      }
    }
    *first = lo;
    *last = hi;
    return true;
  }

  // The local coordinate in the last tile that contains c; false when none
  // does.
  bool Last(double c, double *t) const {
    std::int64_t first, last;
    if (!Candidates(c, &first, &last)) return false;
    for (std::int64_t i = last; i >= first; --i) {
      const double start = Start(i);
      if (Contains(start, c)) {
        *t = Local(i, start, c);
        return true;
      }
    }
    return false;
  }

 private:
  // The table, when tiles -1 .. end - 1 fit it.
  void Tabulate() {
    if (end + 1 > kCapacity) return;
    unitWidths = true;
    for (std::int64_t i = -1; i < end; ++i) {
      const A_long e = A_long(i + 1);
      starts[e] = Start(i);
      stops[e] = starts[e] + size;
      widths[e] = stops[e] - starts[e];
      if (widths[e] != 1.0) unitWidths = false;
    }
    count = A_long(end + 1);
    searchSize = 1;
    while (searchSize < count) searchSize *= 2;
    for (A_long e = count; e < searchSize; ++e)
      starts[e] = stops[e] = widths[e] = std::numeric_limits<double>::infinity();
  }
};

struct TextureInfo {
  const char *data;
  A_long width, height;
  A_long rowbytes;
  // Whether the layer holds pixels of each depth: a layer of another depth
  // than the one read (rows too short for its width, or marked deep for an
  // 8-bit read), or without data, has no pixels.
  bool holds8, holds16, holdsFloat;
  double maxX, maxY;  // the fetch's bounds: x < maxX and y < maxY
  // Every pixel lies less than 2^31 bytes from data, in either direction:
  // byte offsets fit 32-bit lanes.
  bool offsets32;
  // Whether a sample's alpha is used. The Final view with Keep Alpha gives
  // every pixel its incoming alpha, and a sample's channels never mix: the
  // samples' alpha is left at 0 there, unread.
  bool alpha;
};

// How the tile stage runs for this render.
enum class TileMode : int {
  kNone,   // an axis is not bounded: tiles skipped
  kTable,  // tiles found in the tables
  kWalk,   // more tiles than a table holds: candidates per pixel, one pixel at a
           // time
};

struct KernelSetup {
  A_long outputMode;
  bool premiere;  // samples come from the input layer through the render's reader
  const PF_LayerDef *input;
  PixelReader getPixel;
  bool inputPixels;  // the reader may read the input layer (one of its depth)
  TextureInfo tex;
  bool bilinear;  // useSubsampling

  bool contrastU, contrastV;
  double curveU, curveV;  // contrast curve exponents
  bool invertU, invertV;

  TileMode tiles;
  TileAxis rows, cols;
  bool overlapX, overlapY;      // overlap switched on (above 0)
  double overlapFX, overlapFY;  // the overlap, a fraction of a tile

  Placement place;

  bool seamX, seamY;   // seam blends switched on (Blend X, Blend Y above 0)
  double nX, mX, nmX;  // Blend X: last column N, band M, N - M
  double nY, mY, nmY;  // Blend Y: last row N, band M, N - M

  bool keepAlpha;
  float mix;

  // Sample every tile that contains (U, V), also those whose sample a later
  // tile replaces outright (off in renders; tests compare both).
  bool everyTile;

  // Plain settings, for which the row kernels have a variant without the
  // tests of what they leave out: the Final view, no contrast, tiles without
  // overlap or mirror found in short tables, no repeat, no seam blends.
  bool plain;

  // At 8 bits, the render's table of results by red and green, where it has
  // one (sample_table.h); null otherwise.
  const SampleTable *table;
};

}  // namespace uvremap_pro
