// qv-Mapvex Pro: the values of one render that the pixel kernels use, each
// formed from the settings record exactly as the per-pixel rules form it, so
// a kernel that reads them here gives the bits it would give computing them
// itself. Plain data only: the kernels compiled for each instruction set
// (lane_kernel.h) read it; the baseline code in kernels.h fills it.
#pragma once

#include <cstdint>

#include "host_api/effect_api.h"

namespace uvremap_pro {

// The pixel reader of the render (the pixel layer's GetPixelFunc).
typedef void (*PixelReader)(const PF_LayerDef* world, A_long x, A_long y, PF_PixelFloat* out);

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
  bool zoomXIsOne, zoomYIsOne;  // a quotient by exactly 1 is its dividend, bit for bit
  bool repeatX, repeatY, mirrorX, mirrorY;
};

// The tiles of one axis. Tile i starts at (i * size) * keep and ends at
// start + size; the per-pixel rule walks i = -1, 0, 1, ... until a tile
// starts beyond 1. The table holds those tiles, each start, end and width
// (end - start) formed as the walk forms them, so the tiles that contain a
// coordinate are found by comparing with the table instead of walking.
// Starts and ends never decrease with i, so the tiles containing c are the
// run from the first tile whose end is not below c to the last tile whose
// start is not above c.
struct TileAxis {
  static constexpr int kCapacity = 64;
  double size;  // 1 / tiles
  double keep;  // 1 - overlap
  bool mirror;  // odd tiles mirrored
  bool overlap;
  double overlapF;  // the overlap as a fraction of a tile
  // The table, when it was built (the tiles fit and the walk ends).
  A_long count;        // tiles -1 .. count - 2
  A_long searchSize;   // count rounded up to a power of two; entries past count are +inf
  bool unitWidths;     // every width is exactly 1: no division needed
  double start[kCapacity];
  double end[kCapacity];
  double width[kCapacity];
};

struct TextureInfo {
  const char* data;  // null: no pixels to read
  A_long width, height;
  A_long rowbytes;
  double maxX, maxY;  // the fetch's bounds: x < maxX and y < maxY
};

// How the tile stage runs for this render.
enum class TileMode : int {
  kNone,   // no tile loop can end (a tile size or overlap outside every range): tiles skipped
  kTable,  // tiles found in the tables
  kWalk,   // more tiles than a table holds: the per-pixel walk
};

struct KernelSetup {
  A_long outputMode;
  bool premiere;  // samples come from the input layer through the render's reader
  const PF_LayerDef* input;
  PixelReader getPixel;
  TextureInfo tex;
  bool bilinear;  // useSubsampling

  bool contrastU, contrastV;
  double curveU, curveV;  // contrast curve exponents
  bool invertU, invertV;

  TileMode tiles;
  TileAxis rows, cols;

  Placement place;

  bool blendX, blendY;  // seam blends switched on
  double nX, mX, nmX;   // Blend X: last column N, band M, N - M
  double nY, mY, nmY;   // Blend Y: last row N, band M, N - M

  bool keepAlpha;
  float mix;

  // Sample every tile that contains (U, V), also those whose sample a later
  // tile replaces outright (off in renders; tests compare both).
  bool everyTile;
};

}  // namespace uvremap_pro
