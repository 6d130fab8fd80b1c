// Worlds: pixel blocks between sentinel margins or guard pages, with row
// padding.
#include "host/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "host/internal.h"

namespace simhost {

namespace {

// Bytes of sentinel on each side of a heap block (Placement::kMargins). The sentinel byte also
// fills row padding and any unused tail of a guarded mapping, and GuardsIntact looks for exactly
// this value.
constexpr size_t kMargin = 64;
constexpr unsigned char kSentinel = 0xA5;
// Inaccessible bytes on each side of a guarded block: far more than one row
// or pixel past either end, so a near miss always lands in them.
constexpr size_t kGuardBytes = 64 * 1024;

// Rounds n up to a multiple of `to`: RoundUp(5000, 4096) = (5000 + 4095) / 4096 * 4096 = 8192.
size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Computed once and rounded to whole pages, since ProtectPages works on page ranges.
size_t GuardSize() {
  static const size_t guard = RoundUp(kGuardBytes, internal::PageGranularity());
  return guard;
}

// Guarded mappings of released worlds, kept for the next world of the same
// size: mapping, protecting and unmapping pages for every small world costs
// more than rendering it.
constexpr size_t kSpareMappings = 32;
// GiveBackMapping keeps a released mapping only if its accessible part (mapping size minus both
// guards) is at most this many bytes.
constexpr size_t kSpareLargest = size_t(1) << 20;  // accessible bytes
struct Spare {
  unsigned char* map;
  size_t size;
};
// Function-local statics, so the pool and its lock exist as soon as any world is made.
std::mutex& SpareMutex() {
  static std::mutex m;
  return m;
}
// Allocated and never deleted, so a world released during static destruction still finds the pool.
std::vector<Spare>& Spares() {
  static auto* spares = new std::vector<Spare>();  // kept to the end of the process
  return *spares;
}

// `size` bytes whose first and last GuardSize() bytes are inaccessible;
// *reused says whether the bytes between held an earlier world's.
unsigned char* TakeMapping(size_t size, bool* reused) {
  {
    // The lock covers only the search; mapping and protecting fresh pages happen outside it.
    std::lock_guard<std::mutex> lock(SpareMutex());
    std::vector<Spare>& spares = Spares();
    for (size_t i = 0; i < spares.size(); ++i) {
      // Only an exact size match will do: the guards sit at both ends of the mapping, so a larger
      // one would misplace them.
      if (spares[i].size != size) continue;
      unsigned char* map = spares[i].map;
      // Removes the entry by moving the last one into its slot; the pool's order does not matter.
      spares[i] = spares.back();
      spares.pop_back();
      *reused = true;
      return map;
    }
  }
  *reused = false;
  // A null mapping means the system refused the pages.
  auto* map = static_cast<unsigned char*>(internal::MapPages(size));
  if (map == nullptr) throw std::bad_alloc();
  const size_t guard = GuardSize();
  // Both guard ranges must be protected. If either fails, the whole mapping is unmapped before
  // throwing, so nothing is left mapped.
  if (!internal::ProtectPages(map, guard) || !internal::ProtectPages(map + size - guard, guard)) {
    internal::UnmapPages(map, size);
    throw std::runtime_error("cannot protect a world's guard pages");
  }
  return map;
}

void GiveBackMapping(unsigned char* map, size_t size) {
  // If the accessible size is too large or the pool already holds kSpareMappings entries, the
  // pages are unmapped at once.
  if (size - 2 * GuardSize() <= kSpareLargest) {
    std::lock_guard<std::mutex> lock(SpareMutex());
    if (Spares().size() < kSpareMappings) {
      Spares().push_back(Spare{map, size});
      return;
    }
  }
  internal::UnmapPages(map, size);
}

// Addresses of every live World. FindWorld uses it to tell a layer record that one of these worlds
// owns from any other.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<const World*>& Registry() {
  static std::unordered_set<const World*> r;
  return r;
}

A_u_char To8(float v) {
  const double s = std::nearbyint(double(v) * 255.0);
  return static_cast<A_u_char>(std::clamp(s, 0.0, 255.0));
}
// 1.0 maps to 32768, the top of the 16-bit range used here; larger values clamp to it.
A_u_short To16(float v) {
  const double s = std::nearbyint(double(v) * 32768.0);
  return static_cast<A_u_short>(std::clamp(s, 0.0, 32768.0));
}

}  // namespace

// Bytes per pixel. kOther is sized like ARGB64, and a value outside the enum falls back to 4.
int PixelSize(Layout layout) {
  switch (layout) {
    case Layout::kARGB32:
    case Layout::kBGRA8:
      return 4;
    case Layout::kARGB64:
    case Layout::kOther:
      return 8;
    case Layout::kARGB128:
    case Layout::kBGRA32f:
    case Layout::kBGRA32fLinear:
      return 16;
  }
  return 4;
}

// The pair of formats each layout reports. A component with no matching format is
// PF_PixelFormat_INVALID.
ReportedFormats DefaultFormats(Layout layout) {
  const PrPixelFormat none = PrPixelFormat(PF_PixelFormat_INVALID);
  switch (layout) {
    case Layout::kARGB32:
      return {PF_PixelFormat_ARGB32, none};
    case Layout::kARGB64:
      return {PF_PixelFormat_ARGB64, none};
    case Layout::kARGB128:
      return {PF_PixelFormat_ARGB128, none};
    case Layout::kBGRA8:
      return {PF_PixelFormat_INVALID, PrPixelFormat_BGRA_4444_8u};
    case Layout::kBGRA32f:
      return {PF_PixelFormat_INVALID, PrPixelFormat_BGRA_4444_32f};
    case Layout::kBGRA32fLinear:
      return {PF_PixelFormat_INVALID, PrPixelFormat_BGRA_4444_32f_Linear};
    case Layout::kOther:
      return {PF_PixelFormat_GPU_BGRA128, PrPixelFormat_BGRA_4444_16u};
  }
  return {PF_PixelFormat_INVALID, none};
}

namespace internal {
// Reads reserved0 as a World pointer but returns it only while that World is registered, so a
// record not made by a live World yields null. The lock orders this against construction and
// destruction on other threads.
const World* FindWorld(const PF_LayerDef* def) {
  if (def == nullptr) return nullptr;
  const World* w = static_cast<const World*>(def->reserved0);
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return Registry().count(w) != 0 ? w : nullptr;
}
}  // namespace internal

// Registers only after Allocate succeeds, so a throwing constructor leaves nothing in the
// registry.
World::World(A_long width, A_long height, Layout layout, A_long padding, bool negative_rowbytes,
             Placement placement)
    : layout_(layout),
      padding_(padding),
      negative_(negative_rowbytes),
      placement_(placement),
      formats_(DefaultFormats(layout)) {
  if (width < 0 || height < 0 || padding < 0) throw std::invalid_argument("negative world size");
  def_.width = width;
  def_.height = height;
  Allocate();
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(this);
}

World::~World() {
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(this);
  }
  Release();
}

// Allocate builds a fresh block of the same geometry, and with it the same open_size_. The memcpy
// then copies margins, padding and pixels alike. The record is copied last, keeping this copy's
// own data pointer and back-pointer.
World::World(const World& other)
    : def_(other.def_),
      layout_(other.layout_),
      padding_(other.padding_),
      negative_(other.negative_),
      placement_(other.placement_),
      formats_(other.formats_) {
  Allocate();
  if (open_size_ != 0) std::memcpy(open_, other.open_, open_size_);
  void* const data = def_.data;
  def_ = other.def_;
  def_.data = data;
  def_.reserved0 = this;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(this);
}

// Assignment rebuilds the block as the copy constructor does. The world is already registered, so
// the registry is untouched.
World& World::operator=(const World& other) {
  if (this == &other) return *this;
  Release();
  def_ = other.def_;
  layout_ = other.layout_;
  padding_ = other.padding_;
  negative_ = other.negative_;
  placement_ = other.placement_;
  formats_ = other.formats_;
  Allocate();
  if (open_size_ != 0) std::memcpy(open_, other.open_, open_size_);
  void* const data = def_.data;
  def_ = other.def_;
  def_.data = data;
  def_.reserved0 = this;
  return *this;
}

// A guarded mapping goes back to the spare pool (or is unmapped); the heap vector is freed
// outright.
void World::Release() {
  if (map_ != nullptr) GiveBackMapping(map_, map_size_);
  map_ = nullptr;
  map_size_ = 0;
  heap_.clear();
  heap_.shrink_to_fit();
  open_ = nullptr;
  open_size_ = 0;
}

// stride = width × pixel size + padding. For example a 64-wide kARGB128 world with no padding has
// a stride of 1024. rowbytes is the negated stride for bottom-up worlds.
void World::Allocate() {
  const size_t ps = static_cast<size_t>(PixelSize(layout_));
  const size_t stride = size_t(def_.width) * ps + size_t(padding_);
  if (stride > size_t(INT32_MAX)) throw std::invalid_argument("world too wide");
  const bool empty = def_.width == 0 || def_.height == 0;
  def_.rowbytes = negative_ ? -A_long(stride) : A_long(stride);
  def_.extent_hint = PF_LRect{0, 0, def_.width, def_.height};
  def_.pix_aspect_ratio = PF_RationalScale{1, 1};
  // Only 8-byte pixels (ps / 4 == 2) are flagged deep; 16-byte float pixels give 4 and are not.
  def_.world_flags = ps / 4 == sizeof(A_u_short) ? kWorldFlagDeep : 0;
  def_.reserved0 = this;

  // Heap layout: kMargin sentinel bytes, the block, then kMargin more, all starting as sentinel.
  if (placement_ == Placement::kMargins) {
    block_size_ = stride * size_t(def_.height);
    heap_.assign(kMargin * 2 + block_size_, kSentinel);
    open_ = heap_.data();
    open_size_ = heap_.size();
    block_offset_ = kMargin;
  } else {
    // The last row in memory ends with its last pixel.
    block_size_ = empty ? 0 : stride * size_t(def_.height - 1) + size_t(def_.width) * ps;
    const size_t guard = GuardSize();
    open_size_ = RoundUp(block_size_, internal::PageGranularity());
    map_size_ = guard + open_size_ + guard;
    bool reused = false;
    map_ = TakeMapping(map_size_, &reused);
    open_ = map_ + guard;
    block_offset_ = 0;
    // Example: open_size_ 4096 and block 136 give offset 3960. For 16-byte pixels the channel is 4
    // bytes, so the offset drops to a multiple of 4, which may leave a few sentinel bytes before
    // the guard. Any other guarded placement starts at offset 0.
    if (placement_ == Placement::kFlushEnd) {
      // Flush with the end, moved back only as far as keeps channels aligned.
      const size_t channel = ps / 4;
      block_offset_ = open_size_ - block_size_;
      block_offset_ -= block_offset_ % channel;
    }
    std::memset(open_, kSentinel, block_offset_);
    // A reused mapping still holds an earlier world's bytes, so its pixels are zeroed here to
    // match fresh pages.
    if (reused) std::memset(open_ + block_offset_, 0, block_size_);  // fresh pages are zero
    std::memset(open_ + block_offset_ + block_size_, kSentinel,
                open_size_ - block_offset_ - block_size_);
  }
  if (empty) {
    // No pixels: null with margins, the guard pages themselves otherwise.
    def_.data = map_ != nullptr ? static_cast<void*>(open_ + block_offset_) : nullptr;
    return;
  }
  unsigned char* first = open_ + block_offset_;
  // For bottom-up worlds data points at the last row in memory, so data + y × rowbytes walks
  // backwards as y grows.
  def_.data = negative_ ? first + stride * size_t(def_.height - 1) : first;
  const size_t pixel_bytes = size_t(def_.width) * ps;
  const bool padded = stride > pixel_bytes;
  // The loop runs only when there is work. Heap pixels must be zeroed, because the vector was
  // filled with sentinel. Guarded rows need sentinel padding, except the last row, which has none.
  for (size_t r = 0; r < size_t(def_.height) && (map_ == nullptr || padded); ++r) {
    unsigned char* row = first + stride * r;
    if (map_ == nullptr) {
      std::memset(row, 0, pixel_bytes);  // the padding holds the sentinel already
    } else if (r + 1 < size_t(def_.height)) {
      std::memset(row + pixel_bytes, kSentinel, stride - pixel_bytes);
    }
  }
}

// The size check catches a typed accessor that does not match the layout. 64-bit arithmetic keeps
// negative rowbytes and large offsets from overflowing.
char* World::PixelAddress(A_long x, A_long y, size_t size) {
  if (size != size_t(PixelSize(layout_))) throw std::logic_error("pixel type size mismatch");
  if (def_.data == nullptr || x < 0 || y < 0 || x >= def_.width || y >= def_.height)
    throw std::out_of_range("pixel outside the world");
  return static_cast<char*>(def_.data) + std::int64_t(y) * def_.rowbytes +
         std::int64_t(x) * std::int64_t(size);
}

// Writes only pixel bytes, row by row, so the padding sentinels survive.
void World::FillBytes(A_u_char value) {
  const size_t ps = size_t(PixelSize(layout_));
  for (A_long y = 0; def_.width > 0 && y < def_.height && def_.data != nullptr; ++y)
    std::memset(PixelAddress(0, y, ps), value, size_t(def_.width) * ps);
}

namespace {

// Stores one pixel given in A, R, G, B terms into the layout.
struct Writer {
  World* w;
  // BGRA8 is stored byte-reversed relative to PF_Pixel's A, R, G, B order.
  void Put8(A_long x, A_long y, A_u_char a, A_u_char r, A_u_char g, A_u_char b) {
    if (w->layout() == Layout::kBGRA8)
      w->B8(x, y) = BGRA8{b, g, r, a};
    else
      w->P8(x, y) = PF_Pixel{a, r, g, b};
  }
  // Every float layout other than kARGB128 is written as BGRA32f, the linear one included.
  void PutF(A_long x, A_long y, float a, float r, float g, float b) {
    if (w->layout() == Layout::kARGB128)
      w->PF(x, y) = PF_PixelFloat{a, r, g, b};
    else
      w->BF(x, y) = BGRA32f{b, g, r, a};
  }
};

}  // namespace

void World::Fill(const PF_PixelFloat& v) {
  Writer wr{this};
  for (A_long y = 0; def_.width > 0 && y < def_.height && def_.data != nullptr; ++y) {
    for (A_long x = 0; x < def_.width; ++x) {
      switch (layout_) {
        case Layout::kARGB32:
        case Layout::kBGRA8:
          wr.Put8(x, y, To8(v.alpha), To8(v.red), To8(v.green), To8(v.blue));
          break;
        case Layout::kARGB64:
        case Layout::kOther:
          // kOther is filled through the 16-bit accessor, matching its 8-byte size.
          P16(x, y) = PF_Pixel16{To16(v.alpha), To16(v.red), To16(v.green), To16(v.blue)};
          break;
        default:
          wr.PutF(x, y, v.alpha, v.red, v.green, v.blue);
          break;
      }
    }
  }
}

// Each pixel is a function of its coordinates and the seed. For example, an 8-bit pixel at x=3,
// y=2 with seed 0 gets red 3, green 2 and blue 3×7 + 2×13 = 47.
void World::FillCoords(int seed) {
  Writer wr{this};
  for (A_long y = 0; def_.width > 0 && y < def_.height && def_.data != nullptr; ++y) {
    for (A_long x = 0; x < def_.width; ++x) {
      switch (layout_) {
        case Layout::kARGB32:
        case Layout::kBGRA8:
          wr.Put8(x, y, 255, A_u_char(x & 255), A_u_char(y & 255),
                  A_u_char((x * 7 + y * 13 + seed) & 255));
          break;
        case Layout::kARGB64:
        case Layout::kOther:
          P16(x, y) = PF_Pixel16{32768, A_u_short((x * 37) & 0x7FFF), A_u_short((y * 41) & 0x7FFF),
                                 A_u_short((x + y * 3 + seed) & 0x7FFF)};
          break;
        default:
          wr.PutF(x, y, 1.0f, float(x) / 64.0f, float(y) / 64.0f, float(x + 2 * y + seed) / 128.0f);
          break;
      }
    }
  }
}

// Compares only pixel bytes, row by row, so padding contents and the sign of rowbytes are ignored.
// Worlds with no pixels are equal when their layouts and sizes match.
bool World::PixelsEqual(const World& other) const {
  if (other.layout_ != layout_ || other.def_.width != def_.width ||
      other.def_.height != def_.height)
    return false;
  const size_t ps = size_t(PixelSize(layout_));
  for (A_long y = 0; def_.width > 0 && y < def_.height && def_.data != nullptr; ++y) {
    const char* pa = const_cast<World*>(this)->PixelAddress(0, y, ps);
    const char* pb = const_cast<World&>(other).PixelAddress(0, y, ps);
    if (std::memcmp(pa, pb, size_t(def_.width) * ps) != 0) return false;
  }
  return true;
}

bool World::GuardsIntact() const {
  const size_t ps = size_t(PixelSize(layout_));
  const size_t stride = size_t(def_.width) * ps + size_t(padding_);
  const size_t pixel_bytes = size_t(def_.width) * ps;
  const unsigned char* o = open_;
  const size_t block_end = block_offset_ + block_size_;
  // The sentinel must be intact before and after the block.
  for (size_t i = 0; i < block_offset_; ++i)
    if (o[i] != kSentinel) return false;
  for (size_t i = block_end; i < open_size_; ++i)
    if (o[i] != kSentinel) return false;
  // Every row's padding, as far as the block holds it (all of a row of no
  // pixels is padding).
  for (size_t r = 0; block_size_ != 0 && stride > pixel_bytes && r < size_t(def_.height); ++r) {
    const size_t row = block_offset_ + stride * r;
    const size_t end = std::min(row + stride, block_end);
    for (size_t i = row + pixel_bytes; i < end; ++i)
      if (o[i] != kSentinel) return false;
  }
  return true;
}

}  // namespace simhost
