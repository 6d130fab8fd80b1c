// Hostile cases: deciding, describing and rendering them.
#include "tests/hostile/hostile_case.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tools/synthetic.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace hostile {

using simhost::Host;
using simhost::Layout;
using simhost::Placement;
using simhost::World;

// Display name used in case descriptions, and "?" for any value outside the enum.
const char* EffectName(Effect e) {
  switch (e) {
    case Effect::kMapvexPro:
      return "qv-Mapvex Pro";
    case Effect::kMapvex:
      return "qv-Mapvex";
    case Effect::kKovril:
      return "qv-Kovril";
  }
  return "?";
}

// ---------------------------------------------------------------------------
// Choices
// ---------------------------------------------------------------------------
std::uint32_t SeededChoices::Bits() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // Returns the high 32 bits of the mixed 64-bit value.
  return std::uint32_t((z ^ (z >> 31)) >> 32);
}

// Maps 32 random bits into [0, n) by multiplying and keeping the high 32 bits, which avoids a
// modulo. For example, bits 0x80000000 with n = 10 gives (2^31 × 10) >> 32 = 5. An n of 0 gives 0.
std::uint32_t SeededChoices::Below(std::uint32_t n) {
  return std::uint32_t((std::uint64_t(Bits()) * n) >> 32);
}

// Reads bytes from the input big-endian. Once the data runs out it supplies zeros without
// advancing, so every choice past the end takes its lowest value. For example, data {0x01, 0x02}
// with Take(4) gives 0x01020000.
std::uint32_t ByteChoices::Take(int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const std::uint32_t b = used_ < size_ ? data_[used_] : 0;
    if (used_ < size_) ++used_;
    v = (v << 8) | b;
  }
  return v;
}

std::uint32_t ByteChoices::Bits() { return Take(4); }

// Reads only as many bytes as n needs: 1 for n up to 256, 2 up to 65536, otherwise 4. An n of 0 or
// 1 still uses a byte but returns 0, which also avoids taking a modulo by zero.
std::uint32_t ByteChoices::Below(std::uint32_t n) {
  const std::uint32_t v = Take(n <= 0x100 ? 1 : n <= 0x10000 ? 2 : 4);
  return n <= 1 ? 0 : v % n;
}

// ---------------------------------------------------------------------------
// Plug-ins
// ---------------------------------------------------------------------------
Plugins::Plugins(const std::string (&paths)[kEffectCount]) {
  for (int i = 0; i < kEffectCount; ++i) {
    paths_[i] = paths[i];
    pins_[i] = simhost::PluginLibrary::Open(paths[i]);
    if (!pins_[i].ok()) throw std::runtime_error(pins_[i].error());
    Host host;
    simhost::Plugin plugin = host.Load(paths[i]);
    if (plugin.Register() != PF_Err_NONE || plugin.GlobalSetup() != PF_Err_NONE ||
        plugin.ParamsSetup() != PF_Err_NONE)
      throw std::runtime_error(paths[i] + ": does not set up");
    params_[i] = plugin.added_params();
    plugin.GlobalSetdown();
  }
}

// Returns the 1-based number of the first parameter with this name, or −1 if none matches. A
// case's `values` hold number i at index i − 1, while `set` and `layers` are indexed by i
// directly.
int Plugins::Find(Effect e, const std::string& name) const {
  const auto& p = params(e);
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i].name == name) return int(i) + 1;
  return -1;
}

// ---------------------------------------------------------------------------
// Worlds
// ---------------------------------------------------------------------------
namespace {

const char* LayoutName(Layout l) {
  switch (l) {
    case Layout::kARGB32:
      return "ARGB 8";
    case Layout::kARGB64:
      return "ARGB 16";
    case Layout::kARGB128:
      return "ARGB float";
    case Layout::kBGRA8:
      return "BGRA 8";
    case Layout::kBGRA32f:
      return "BGRA float";
    case Layout::kBGRA32fLinear:
      return "BGRA float linear";
    case Layout::kOther:
      return "16-bit BGRA (unhandled)";
  }
  return "?";
}

// Values drawn for float channels: NaN, the infinities, both zeros, the smallest denormal, the
// largest finite values, and values at the edges of integer and single-precision ranges.
const float kSpecialFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                0.0f,
                                -0.0f,
                                1.0f,
                                0.5f,
                                -1.0f,
                                2.0f,
                                1e-45f,
                                1e30f,
                                -1e30f,
                                std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(),
                                16777216.0f,
                                0.99999994f,
                                2147483648.0f,
                                -2147483648.0f};

// Values drawn for float sliders, spanning NaN, infinities, denormals, ordinary magnitudes and
// values past the float and int32 limits.
const double kSpecialDoubles[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  0.0,
                                  -0.0,
                                  4.9e-324,
                                  1e-300,
                                  -1e-300,
                                  1e-7,
                                  0.1,
                                  -1.0,
                                  2.0,
                                  150.0,
                                  200.0,
                                  1e5,
                                  1e9,
                                  1e10,
                                  -1e10,
                                  16777217.0,
                                  3.4028234663852886e38,
                                  3.5e38,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  2147483648.0,
                                  -2147483649.0};

// Values drawn for integer, fixed-point, angle and point parameters: the ends of the int32 range
// and values near the 16.16 and 2^24 boundaries.
const std::int32_t kSpecialInts[] = {INT_MIN,    INT_MAX,     0,           -1,
                                     1,          INT_MIN + 1, INT_MAX - 1, 1 << 24,
                                     -(1 << 24), 65536,       32767 << 16, -32768 * 65536,
                                     0x7FFF8000, 2,           256,         -256};

// Fills one channel of `bytes` size (1, 2 or 4) with a value for `contents`.
void FillChannel(unsigned char* p, int bytes, int contents, SeededChoices& r) {
  // An 8-bit channel takes any byte, whatever `contents` asks for.
  if (bytes == 1) {
    *p = static_cast<unsigned char>(r.Bits());
  } else if (bytes == 2) {
    // "In range" (contents 2) limits a 16-bit channel to 0..32768; otherwise it takes any 16 bits.
    const std::uint16_t v = contents == 2 ? std::uint16_t(r.Below(32769)) : std::uint16_t(r.Bits());
    std::memcpy(p, &v, 2);
  } else {
    float v;
    if (contents == 2) {
      v = float(r.Unit());
    } else if (r.Below(3) == 0) {
      const std::uint32_t bits = r.Bits();
      std::memcpy(&v, &bits, 4);
    } else {
      v = r.Below(2) == 0 ? r.Pick(kSpecialFloats) : float(r.Unit() * 4.0 - 1.5);
    }
    std::memcpy(p, &v, 4);
  }
}

// U and V values at and around a texture's edges.
const float kEdgeValues[] = {0.0f,   1.0f,  0.5f, 1e-9f, 0.99999994f, 0.25f,  1.0000001f,
                             -1e-9f, 0.75f, 2.0f, -0.5f, 0.001f,      0.999f, 0.0625f};

}  // namespace

// Builds the world, then fills it according to `contents`. With 0 it stays as constructed. With 1
// it gets coordinates, but only when both sides are at most 256. With 2 or 3 it gets random
// channels. With 4 it gets UV edge values. Only the top-left 256 × 256 pixels are filled, so a
// side of 2^24 costs only that much filling.
std::unique_ptr<World> WorldShape::Make() const {
  auto w = std::make_unique<World>(width, height, layout, padding, negative, placement);
  const A_long fill_w = width < 256 ? width : 256, fill_h = height < 256 ? height : 256;
  if (contents == 1 && width <= 256 && height <= 256) {
    w->FillCoords(int(seed & 0xFF));
  } else if ((contents == 2 || contents == 3) && width > 0 && height > 0) {
    SeededChoices r(seed);
    // Assumes four equal channels per pixel, so the channel size is a quarter of the pixel size.
    const int ps = w->pixel_size(), channel = ps / 4;
    for (A_long y = 0; y < fill_h; ++y) {
      // The offset is computed in 64 bits so large worlds cannot overflow it. With the negative
      // row bytes of a bottom-up world, `rowbytes()` steps through rows in the world's own order.
      auto* row = static_cast<unsigned char*>(w->def()->data) + std::int64_t(y) * w->rowbytes();
      // Covers exactly 4 × width channels, so row padding is never written.
      for (std::int64_t i = 0; i < std::int64_t(fill_w) * 4; ++i)
        FillChannel(row + i * channel, channel, contents, r);
    }
  } else if (contents == 4) {
    // Each pixel takes U from its column and V from its row, cycling through `kEdgeValues` shifted
    // by the seed. For example, x = 3 with seed 2 gives `kEdgeValues[5]` = 0.25.
    const std::uint64_t n = sizeof kEdgeValues / sizeof kEdgeValues[0];
    for (A_long y = 0; y < fill_h; ++y)
      for (A_long x = 0; x < fill_w; ++x)
        synth::Put(*w, x, y, 1.0f, kEdgeValues[(std::uint64_t(x) + seed) % n],
                   kEdgeValues[(std::uint64_t(y) + seed) % n], 0.5f);
  }
  return w;
}

// ---------------------------------------------------------------------------
// Describing a case
// ---------------------------------------------------------------------------
namespace {

std::string Describe(const WorldShape& w) {
  static const char* const kContents[] = {"zero", "coordinates", "in range", "any bits",
                                          "UV pass through the edges"};
  std::ostringstream os;
  os << w.width << "x" << w.height << " " << LayoutName(w.layout);
  if (w.padding != 0) os << ", padding " << w.padding;
  if (w.negative) os << ", bottom-up";
  os << (w.placement == Placement::kFlushStart ? ", flush with the start" : ", flush with the end");
  if (w.placement == Placement::kMargins) os << " (margins)";
  // `% 5` keeps the index inside the table for any `contents` value.
  os << ", " << kContents[w.contents % 5];
  if (w.contents >= 2) os << " (seed " << w.seed << ")";
  return os.str();
}

// Shows the raw value next to its 16.16 meaning; for example, 98304 prints as "98304 (1.5)".
std::string Fixed(PF_Fixed v) {
  std::ostringstream os;
  os << v << " (" << double(v) / 65536.0 << ")";
  return os.str();
}

// The value of a parameter as text, or "" when it equals `d`'s.
std::string ValueText(const PF_ParamDef& v, const PF_ParamDef& d, bool set) {
  std::ostringstream os;
  // 17 significant digits, so a printed double reads back to the same value.
  os.precision(17);
  switch (v.param_type) {
    case PF_Param_SLIDER:
      if (v.u.sd.value != d.u.sd.value) os << v.u.sd.value;
      break;
    case PF_Param_POPUP:
      if (v.u.pd.value != d.u.pd.value) os << v.u.pd.value;
      break;
    case PF_Param_CHECKBOX:
      if (v.u.bd.value != d.u.bd.value) os << v.u.bd.value;
      break;
    case PF_Param_FLOAT_SLIDER:
      // Compares bytes rather than using ==, so a NaN equal to its default is not printed and a
      // −0.0 against 0.0 is.
      if (std::memcmp(&v.u.fs_d.value, &d.u.fs_d.value, sizeof(double)) != 0) os << v.u.fs_d.value;
      break;
    case PF_Param_FIX_SLIDER:
      if (v.u.fd.value != d.u.fd.value) os << Fixed(v.u.fd.value);
      break;
    case PF_Param_ANGLE:
      if (v.u.ad.value != d.u.ad.value) os << Fixed(v.u.ad.value);
      break;
    case PF_Param_POINT:
      // A point is printed whenever it was set, even if it equals the default.
      if (set) os << "(" << Fixed(v.u.td.x_value) << ", " << Fixed(v.u.td.y_value) << ")";
      break;
    case PF_Param_COLOR:
      if (std::memcmp(&v.u.cd.value, &d.u.cd.value, sizeof(PF_Pixel)) != 0)
        os << "argb(" << int(v.u.cd.value.alpha) << "," << int(v.u.cd.value.red) << ","
           << int(v.u.cd.value.green) << "," << int(v.u.cd.value.blue) << ")";
      break;
    default:
      break;
  }
  return os.str();
}

}  // namespace

// Prints the effect, render path, thread count and worlds, then only the parameters that differ
// from their defaults, then each injected callback failure. A layer left at its default prints
// nothing, and a fault with nth = 0 omits its call position.
std::string Case::Describe(const Plugins& plugins) const {
  std::ostringstream os;
  os << EffectName(effect) << ", "
     << (app == Host::Premiere ? "Premiere Pro RENDER"
         : smart               ? "After Effects SMART_RENDER"
                               : "After Effects RENDER")
     << ", " << threads << (threads == 1 ? " thread" : " threads") << "\n  output "
     << hostile::Describe(output) << "\n  input  " << hostile::Describe(input);
  if (set_extent)
    os << "\n  output extent_hint (" << extent.left << ", " << extent.top << ", " << extent.right
       << ", " << extent.bottom << ")";
  if (origin_x != 0 || origin_y != 0)
    os << "\n  output origin (" << origin_x << ", " << origin_y << ")";
  const auto& defs = plugins.params(effect);
  for (size_t k = 0; k < values.size() && k < defs.size(); ++k) {
    const int i = int(k) + 1;
    if (values[k].param_type == PF_Param_LAYER) {
      const LayerSource& l = layers[size_t(i)];
      if (l.kind == LayerSource::kNone) os << "\n  " << defs[k].name << " = no layer";
      if (l.kind == LayerSource::kWorld)
        os << "\n  " << defs[k].name << " = " << hostile::Describe(l.world);
      continue;
    }
    const std::string text = ValueText(values[k], defs[k].def, set[size_t(i)]);
    if (!text.empty()) os << "\n  " << defs[k].name << " = " << text;
  }
  for (const Fault& f : faults) {
    os << "\n  " << simhost::CallbackName(f.callback) << " fails with " << f.err;
    if (f.nth != 0) os << " at its call " << f.nth;
  }
  return os.str();
}

// ---------------------------------------------------------------------------
// Deciding a case
// ---------------------------------------------------------------------------
Case Plain(const Plugins& plugins, Effect effect, Host::App app, Layout layout, A_long w,
           A_long h) {
  Case k;
  k.effect = effect;
  k.app = app;
  k.smart = app == Host::AfterEffects;
  k.output = WorldShape{w, h, 0, false, Placement::kFlushEnd, layout, 1, 0};
  k.input = WorldShape{w, h, 0, false, Placement::kFlushStart, layout, 1, 1};
  const auto& defs = plugins.params(effect);
  for (const auto& a : defs) k.values.push_back(a.def);
  k.set.assign(defs.size() + 1, false);
  k.layers.assign(defs.size() + 1, LayerSource{});
  return k;
}

namespace {

Placement AnyPlacement(Choices& c) {
  // Only the two flush placements are drawn; kMargins never is.
  return c.Below(2) == 0 ? Placement::kFlushEnd : Placement::kFlushStart;
}

// Zero when `Chance(4)` holds, otherwise `Between(1, most)`.
A_long Side(Choices& c, A_long most) { return c.Chance(4) ? 0 : A_long(c.Between(1, most)); }

// Chooses padding, row direction and placement. `contents` and `seed` keep their defaults for the
// caller to set.
WorldShape AnyWorld(Choices& c, A_long w, A_long h, Layout layout) {
  WorldShape s;
  s.width = w;
  s.height = h;
  s.layout = layout;
  s.padding = c.Chance(40) ? A_long(4 * c.Between(1, 6)) : 0;
  s.negative = c.Chance(30);
  s.placement = AnyPlacement(c);
  return s;
}

// Three of the five branches stay in or near the range: a value inside it, one of its ends, or a
// spread from one range width below lo upward by three widths. For example, with lo 0 and hi 200
// that spread starts at −200. Below values 3 and 4 both pick a special double.
double AnyReal(Choices& c, const PF_FloatSliderDef& d) {
  const double lo = d.valid_min, hi = d.valid_max;
  switch (c.Below(5)) {
    case 0:
      return lo + (hi - lo) * c.Unit();
    case 1:
      return c.Below(2) == 0 ? lo : hi;
    case 2:
      return lo - (hi - lo) + 3.0 * (hi - lo) * c.Unit();
    default:
      return c.Pick(kSpecialDoubles);
  }
}

std::int32_t AnyInt(Choices& c, std::int32_t lo, std::int32_t hi) {
  switch (c.Below(3)) {
    case 0:
      return std::int32_t(c.Between(lo, hi));
    case 1:
      return c.Pick(kSpecialInts);
    default:
      return std::int32_t(c.Bits());
  }
}

PF_Fixed AnyCoordinate(Choices& c, A_long side) {
  switch (c.Below(3)) {
    case 0:
      // Whole pixels from two outside the layer on each side, plus a random 16.16 fraction. For
      // example, 5 with a fraction of 32768 gives 5.5 pixels = 360448.
      return PF_Fixed(c.Between(-2, std::int64_t(side) + 2) * 65536 + c.Below(65536));
    case 1:
      return c.Pick(kSpecialInts);
    default:
      return PF_Fixed(c.Bits());
  }
}

LayerSource AnyLayer(Choices& c, Layout output_layout) {
  LayerSource l;
  // One in eight keeps the default layer, one in eight passes no layer, and the rest build a
  // world.
  const std::uint32_t kind = c.Below(8);
  if (kind == 0) return l;  // the effect's own layer
  if (kind == 1) {
    l.kind = LayerSource::kNone;
    return l;
  }
  l.kind = LayerSource::kWorld;
  // Now and then a side longer than single precision holds exactly.
  static const A_long kLong[] = {16777216, 16777217, 16777219};
  const A_long n = c.Chance(3) ? c.Pick(kLong) : A_long(c.Between(1, 64));
  A_long w, h;
  switch (c.Below(7)) {
    case 0:
      w = h = 1;
      break;
    case 1:
      w = 1, h = n;
      break;
    case 2:
      w = n, h = 1;
      break;
    case 3:
      w = 0, h = n;
      break;
    case 4:
      w = n, h = 0;
      break;
    default:
      w = A_long(c.Between(1, 24)), h = A_long(c.Between(1, 24));
      break;
  }
  static const Layout kAny[] = {Layout::kARGB32, Layout::kARGB64, Layout::kARGB128, Layout::kBGRA8,
                                Layout::kBGRA32f};
  // Sometimes a layer is given a depth other than the output's.
  const Layout layout = c.Chance(25) ? c.Pick(kAny) : output_layout;
  l.world = AnyWorld(c, w, h, layout);
  if (n > 64) l.world.padding = 0;  // padding of 2^24 rows would cost memory, not address space
  // Layers get coordinates or random contents, never zero or the UV pass.
  l.world.contents = 1 + int(c.Below(3));
  l.world.seed = c.Bits();
  return l;
}

}  // namespace

// All choices come from `c` in a fixed order, so the same choice stream rebuilds the same case.
// Changing the order or number of draws changes every case an existing stream decides.
Case Decide(const Plugins& plugins, Effect effect, Host::App app, Choices& c) {
  static const Layout kAfterEffects[] = {Layout::kARGB32, Layout::kARGB64, Layout::kARGB128};
  static const Layout kPremiere[] = {Layout::kBGRA8, Layout::kBGRA32f, Layout::kBGRA32fLinear};
  const bool premiere = app == Host::Premiere;
  Layout layout = premiere ? c.Pick(kPremiere) : c.Pick(kAfterEffects);
  // Sometimes the layout is replaced by kOther, a format the effects do not handle.
  if (c.Chance(2)) layout = Layout::kOther;
  const A_long w = Side(c, 12), h = Side(c, 12);
  Case k = Plain(plugins, effect, app, layout, w, h);
  k.smart = !premiere && !c.Chance(30);
  k.threads = 1 + int(c.Below(3));

  // Replaces the output shape set by `Plain`, using the same size and layout.
  k.output = AnyWorld(c, w, h, layout);
  k.output.contents = 1;
  k.output.seed = 7;
  const bool same_size = !c.Chance(25);
  Layout input_layout = layout;
  // Under Premiere Pro, the input can be the other depth from the output.
  if (premiere && c.Chance(10))
    input_layout = layout == Layout::kBGRA8 ? Layout::kBGRA32f : Layout::kBGRA8;
  k.input = AnyWorld(c, same_size ? w : Side(c, 12), same_size ? h : Side(c, 12), input_layout);
  // The UV pass appears twice, so it is drawn more often than any other contents.
  static const int kInputContents[] = {2, 4, 4, 3, 1};
  k.input.contents = c.Pick(kInputContents);
  k.input.seed = c.Bits();

  if (premiere && c.Chance(30)) {
    k.set_extent = true;
    k.extent = PF_LRect{A_long(c.Between(-3, 3)), A_long(c.Between(-3, h + 2)),
                        A_long(c.Between(-3, w + 3)), A_long(c.Between(-3, h + 3))};
  }
  if (!premiere && c.Chance(20)) {
    k.origin_x = A_long(c.Between(-3, 3));
    k.origin_y = A_long(c.Between(-3, 3));
    // Occasionally the output origin is moved far beyond the frame's size.
    if (c.Chance(10)) k.origin_x = c.Below(2) == 0 ? 70000 : 40000;
  }

  // Point coordinates are drawn around the input's size.
  const A_long in_w = k.input.width, in_h = k.input.height;
  for (size_t i = 1; i <= k.values.size(); ++i) {
    PF_ParamDef& v = k.values[i - 1];
    if (v.param_type == PF_Param_LAYER) {
      k.layers[i] = AnyLayer(c, layout);
      // Only layers not left at their default count as set.
      k.set[i] = k.layers[i].kind != LayerSource::kDefault;
      continue;
    }
    if (!c.Chance(55)) continue;  // at its default
    switch (v.param_type) {
      case PF_Param_FLOAT_SLIDER:
        v.u.fs_d.value = AnyReal(c, v.u.fs_d);
        break;
      case PF_Param_SLIDER:
        v.u.sd.value = AnyInt(c, v.u.sd.valid_min, v.u.sd.valid_max);
        break;
      case PF_Param_POPUP:
        // Mostly a valid choice; otherwise values around the ends of the choices, a special int,
        // or any 32 bits.
        v.u.pd.value = c.Chance(60) ? A_long(c.Between(1, v.u.pd.num_choices))
                                    : AnyInt(c, -1, v.u.pd.num_choices + 2);
        break;
      case PF_Param_CHECKBOX:
        v.u.bd.value = c.Chance(70) ? A_long(c.Below(2)) : AnyInt(c, -2, 3);
        break;
      case PF_Param_FIX_SLIDER:
        v.u.fd.value = AnyInt(c, v.u.fd.valid_min, v.u.fd.valid_max);
        break;
      case PF_Param_ANGLE:
        v.u.ad.value = AnyInt(c, -720 * 65536, 720 * 65536);
        break;
      case PF_Param_POINT:
        v.u.td.x_value = AnyCoordinate(c, in_w);
        v.u.td.y_value = AnyCoordinate(c, in_h);
        // Points are always marked as set, so `Render` hands their coordinates to the host.
        k.set[i] = true;
        break;
      case PF_Param_COLOR: {
        const std::uint32_t b = c.Bits();
        // The four bytes of one draw fill alpha, red, green and blue, from the low byte up.
        v.u.cd.value =
            PF_Pixel{A_u_char(b), A_u_char(b >> 8), A_u_char(b >> 16), A_u_char(b >> 24)};
        break;
      }
      default:
        break;
    }
  }
  return k;
}

// ---------------------------------------------------------------------------
// Rendering a case
// ---------------------------------------------------------------------------
namespace {

// Render results the test accepts: no error, out of memory, or a code inside the PF error range
// shown. Any other value is recorded as a problem.
bool KnownResult(PF_Err err) {
  return err == PF_Err_NONE || err == PF_Err_OUT_OF_MEMORY ||
         (err >= PF_Err_INTERNAL_STRUCT_DAMAGED && err <= PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
}

// A deep copy of `w` to compare with afterwards, unless it is too big to
// copy cheaply (then only its guards are checked).
std::unique_ptr<World> Snapshot(const World& w) {
  // Above 2^20 pixels no copy is made; for example, a 1 × 16777217 texture returns null and only
  // its guards are checked.
  if (std::int64_t(w.width()) * w.height() > (1 << 20)) return nullptr;
  return std::make_unique<World>(w);
}

void CheckUntouched(const char* what, const World& w, const World* before, std::string* problems) {
  if (!w.GuardsIntact()) *problems += std::string(what) + ": written outside its pixels\n";
  if (before != nullptr && !w.PixelsEqual(*before))
    *problems += std::string(what) + ": its pixels were changed\n";
}

}  // namespace

// Runs one case in its own host: plug-in setup, sequence setup, parameters, pre-render and render,
// then setdown. Every check adds text to `problems`, and an empty string means the case passed.
// Setup errors return early, and exceptions end the run, so `o.output` can be null.
Outcome Render(const Plugins& plugins, const Case& k) {
  Outcome o;
  std::string& problems = o.problems;
  auto check = [&](PF_Err err, const char* what) {
    if (err != PF_Err_NONE)
      problems += std::string(what) + " returned " + std::to_string(err) + "\n";
  };
  try {
    Host host(k.app);
    host.SetThreadCount(k.threads);
    host.in_data_defaults().output_origin_x = k.origin_x;
    host.in_data_defaults().output_origin_y = k.origin_y;
    simhost::Plugin plugin = host.Load(plugins.path(k.effect));
    check(plugin.Register(), "registration");
    check(plugin.GlobalSetup(), "GLOBAL_SETUP");
    check(plugin.ParamsSetup(), "PARAMS_SETUP");
    // Without a successful setup, an instance cannot be made.
    if (!problems.empty()) return o;
    simhost::Instance inst = plugin.NewInstance();
    check(inst.SequenceSetup(), "SEQUENCE_SETUP");

    simhost::ParamSet& params = inst.params();
    std::vector<std::unique_ptr<World>> layers;
    std::vector<std::unique_ptr<World>> layer_copies;
    // Stops at the instance's parameter count, which the recorded values can exceed.
    for (size_t i = 1; i <= k.values.size() && int(i) < params.size(); ++i) {
      const PF_ParamDef& v = k.values[i - 1];
      if (v.param_type == PF_Param_LAYER) {
        const LayerSource& l = k.layers[i];
        // kNone hands the plug-in a null layer; kDefault leaves the host's own layer.
        if (l.kind == LayerSource::kNone) params.SetLayer(int(i), nullptr);
        if (l.kind == LayerSource::kWorld) {
          layers.push_back(l.world.Make());
          layer_copies.push_back(Snapshot(*layers.back()));
          params.SetLayer(int(i), layers.back().get());
        }
        continue;
      }
      // The whole definition is copied, so the parameter keeps the type and ranges of the case's
      // value.
      params[int(i)] = v;
      if (v.param_type == PF_Param_POINT && k.set[i])
        params.SetPoint(int(i), v.u.td.x_value, v.u.td.y_value);
    }

    std::unique_ptr<World> input = k.input.Make();
    o.output = k.output.Make();
    if (k.set_extent) o.output->SetExtentHint(k.extent);
    // Taken before rendering, so the check afterwards can tell whether the plug-in wrote into its
    // input.
    const std::unique_ptr<World> input_before = Snapshot(*input);

    if (k.app == Host::AfterEffects && k.smart) {
      PF_PreRenderOutput pre{};
      check(inst.SmartPreRender(*input, PF_LRect{0, 0, k.output.width, k.output.height}, &pre),
            "SMART_PRE_RENDER");
      // Faults are installed after SMART_PRE_RENDER, so only the render step can encounter them.
      for (const Case::Fault& f : k.faults) host.FailCallback(f.callback, f.err, f.nth);
      o.err = inst.SmartRender(*input, *o.output);
    } else {
      for (const Case::Fault& f : k.faults) host.FailCallback(f.callback, f.err, f.nth);
      o.err = inst.Render(*input, *o.output);
    }
    // Cleared before the checks and setdown, so the injected failures affect nothing but the
    // render.
    host.ClearFaults();
    if (!KnownResult(o.err)) problems += "render: unknown result " + std::to_string(o.err) + "\n";
    if (host.ParamsCheckedOut() != 0) problems += "render: parameters left checked out\n";
    if (host.SuitesHeld() != 0) problems += "render: suites left held\n";
    if (!o.output->GuardsIntact()) problems += "output: written outside its pixels\n";
    CheckUntouched("input", *input, input_before.get(), &problems);
    for (size_t i = 0; i < layers.size(); ++i)
      CheckUntouched("texture layer", *layers[i], layer_copies[i].get(), &problems);

    check(inst.SequenceSetdown(), "SEQUENCE_SETDOWN");
    check(plugin.GlobalSetdown(), "GLOBAL_SETDOWN");
    problems += host.Problems();
  } catch (const std::exception& e) {
    problems += std::string("exception: ") + e.what() + "\n";
  }
  return o;
}

// ---------------------------------------------------------------------------
// Watchdog
// ---------------------------------------------------------------------------
struct Watchdog::State {
  std::mutex mu;
  std::condition_variable cv;
  bool running = false, quit = false;
  std::chrono::steady_clock::time_point deadline;
  std::string what;
  std::chrono::duration<double> limit;
  std::thread thread;
};

// The thread holds a raw pointer to `State`. This is sound because the destructor joins the thread
// before `state_` is freed.
Watchdog::Watchdog(double seconds) : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->limit = std::chrono::duration<double>(seconds);
  s->thread = std::thread([s] {
    std::unique_lock<std::mutex> lock(s->mu);
    while (!s->quit) {
      if (!s->running) {
        s->cv.wait(lock);
        continue;
      }
      // A wakeup can come from Start, Stop or a spurious signal, so the thread aborts only when
      // the wait timed out, a render is still running, and the current deadline has actually
      // passed. Otherwise it loops and waits again with the latest deadline.
      if (s->cv.wait_until(lock, s->deadline) == std::cv_status::timeout && s->running &&
          std::chrono::steady_clock::now() >= s->deadline) {
        std::fprintf(stderr, "\n*** still rendering after %.0f s:\n%s\n", s->limit.count(),
                     s->what.c_str());
        std::fflush(stderr);
        // Ends the whole process, so a render that hangs fails the run with its description
        // printed.
        std::abort();
      }
    }
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    // `quit` is set under the lock, so the thread cannot miss it between its check and its wait.
    state_->quit = true;
  }
  state_->cv.notify_all();
  state_->thread.join();
}

void Watchdog::Start(const std::string& what) {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->what = what;
    state_->running = true;
    state_->deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(state_->limit);
  }
  // Wakes the thread so that it starts waiting on the new deadline.
  state_->cv.notify_all();
}

void Watchdog::Stop() {
  std::lock_guard<std::mutex> lock(state_->mu);
  // No notify is needed: the thread wakes at the old deadline, sees `running` is false, and goes
  // back to waiting.
  state_->running = false;
}

// ---------------------------------------------------------------------------
// Crash note
// ---------------------------------------------------------------------------
namespace {

// A fixed buffer, so the fault handler prints the note without allocating.
char g_note[8192];
// Zero means there is no note. The handlers take the size with `exchange`, so a note is printed at
// most once.
std::atomic<size_t> g_note_size{0};
const char kNotePrefix[] = "\n*** fault while rendering:\n";

#ifdef _WIN32
// Prints the note only for access violations; for any other exception it puts the size back so a
// later fault can still print it. It returns "continue search", so the exception is still handled
// as usual.
LONG CALLBACK OnFault(EXCEPTION_POINTERS* e) {
  const size_t n = g_note_size.exchange(0);
  if (n != 0 && e->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
    DWORD written = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WriteFile(err, kNotePrefix, DWORD(sizeof kNotePrefix - 1), &written, nullptr);
    WriteFile(err, g_note, DWORD(n), &written, nullptr);
    WriteFile(err, "\n", 1, &written, nullptr);
  } else if (n != 0) {
    g_note_size.store(n);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void InstallFaultNote() { AddVectoredExceptionHandler(1, OnFault); }
#else
// The handlers in place before installation, restored by OnFault.
struct sigaction g_before_segv, g_before_bus;

// Writes with `write()`, which is safe to call in a signal handler, then restores the previous
// handler.
void OnFault(int sig, siginfo_t*, void*) {
  const size_t n = g_note_size.exchange(0);
  if (n != 0) {
    ssize_t ignored = write(2, kNotePrefix, sizeof kNotePrefix - 1);
    ignored = write(2, g_note, n);
    ignored = write(2, "\n", 1);
    (void)ignored;
  }
  // The fault happens again on return and reaches whoever handled it before
  // (a sanitizer's report, or the default action).
  sigaction(sig, sig == SIGSEGV ? &g_before_segv : &g_before_bus, nullptr);
}

void InstallFaultNote() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnFault;
  // SA_ONSTACK uses an alternate signal stack if one is installed, so the note can still be
  // printed after a stack overflow.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, &g_before_segv);
  sigaction(SIGBUS, &sa, &g_before_bus);
}
#endif

}  // namespace

// Installs the handler once per process. The size is zeroed before copying, so a fault mid-copy
// never prints a half-written note. A note longer than the buffer is cut at 8192 bytes, and an
// empty note leaves nothing to print.
void SetCrashNote(const std::string& note) {
  static std::once_flag installed;
  std::call_once(installed, InstallFaultNote);
  g_note_size.store(0);
  const size_t n = note.size() < sizeof g_note ? note.size() : sizeof g_note;
  std::memcpy(g_note, note.data(), n);
  g_note_size.store(n);
}

}  // namespace hostile
