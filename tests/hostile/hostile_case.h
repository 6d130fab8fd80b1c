// One render as a hostile host would ask for it: a plug-in, a host and a
// depth, settings far outside their ranges, odd world geometries, texture
// layers of any size and depth, every world against guard pages. A case is
// decided from a stream of choices (a seeded generator in the sweep, the
// fuzzer's bytes in the fuzz target), rendered through the plug-in file's
// exported entry point by the simulated host, and checked: nothing crashes,
// the result is a known error code or success, nothing stays checked out or
// held, and nothing outside the output's pixels is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_library.h"
#include "host/sim_host.h"

namespace hostile {

// The three plug-ins.
enum class Effect { kMapvexPro, kMapvex, kKovril };
constexpr int kEffectCount = 3;
const char* EffectName(Effect e);

// What a case is decided from. Option 0 of every choice is the plain one, so
// a stream of zeros (an exhausted fuzz input) gives an ordinary render.
class Choices {
 public:
  virtual ~Choices() = default;
  // 32 bits of choice.
  virtual std::uint32_t Bits() = 0;
  // A number in [0, n), n >= 1.
  virtual std::uint32_t Below(std::uint32_t n) = 0;

  // True in about `percent` cases out of 100 (false for a zero choice).
  bool Chance(std::uint32_t percent) { return Below(100) >= 100 - percent; }
  // A number in [lo, hi].
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + std::int64_t(Below(std::uint32_t(hi - lo + 1)));
  }
  // A real in [0, 1).
  double Unit() { return double(Bits()) / 4294967296.0; }
  template <class T, size_t N>
  const T& Pick(const T (&options)[N]) {
    return options[Below(std::uint32_t(N))];
  }
};

// A generator with a fixed seed: the same seed gives the same case on every
// platform.
class SeededChoices : public Choices {
 public:
  explicit SeededChoices(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Bits() override;
  std::uint32_t Below(std::uint32_t n) override;

 private:
  std::uint64_t state_;
};

// Bytes taken in order; zeros once they run out.
class ByteChoices : public Choices {
 public:
  ByteChoices(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::uint32_t Bits() override;
  std::uint32_t Below(std::uint32_t n) override;

 private:
  std::uint32_t Take(int bytes);
  const std::uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

// The plug-in files, each kept loaded for the life of this object (a case's
// own host loads and unloads it again cheaply), and the parameters each
// declares, read once from its PARAMS_SETUP.
class Plugins {
 public:
  // Paths by Effect. Throws std::runtime_error when a file can't be loaded
  // or doesn't set up.
  explicit Plugins(const std::string (&paths)[kEffectCount]);
  const std::string& path(Effect e) const { return paths_[int(e)]; }
  const std::vector<simhost::AddedParam>& params(Effect e) const { return params_[int(e)]; }
  // Index of the parameter called `name`, or -1.
  int Find(Effect e, const std::string& name) const;

 private:
  std::string paths_[kEffectCount];
  simhost::PluginLibrary pins_[kEffectCount];
  std::vector<simhost::AddedParam> params_[kEffectCount];
};

// The shape of one world to make: its size, row padding, row order, place
// against guard pages and pixel layout, and what fills its pixels.
struct WorldShape {
  A_long width = 0, height = 0, padding = 0;
  bool negative = false;
  simhost::Placement placement = simhost::Placement::kFlushEnd;
  simhost::Layout layout = simhost::Layout::kARGB32;
  // Pixel contents: 0 zero, 1 coordinates, 2 values of the layout's range,
  // 3 any bits (for float layouts: NaN, infinities, huge values, ...), 4 a
  // UV pass whose red (U) and green (V) run through the texture's edges:
  // 0, 1, just inside and just outside them, the middle, and beyond. Only
  // the first 256 x 256 pixels are filled; the rest of a bigger world stays
  // zero (and costs no memory when against guard pages).
  int contents = 0;
  std::uint64_t seed = 0;

  std::unique_ptr<simhost::World> Make() const;
};

// Where a layer parameter (a texture) takes its pixels from.
struct LayerSource {
  enum Kind { kDefault, kNone, kWorld } kind = kDefault;  // default: the effect's own layer
  WorldShape world;
};

struct Case {
  Effect effect = Effect::kMapvexPro;
  simhost::Host::App app = simhost::Host::AfterEffects;
  bool smart = true;  // After Effects: SMART_RENDER, else RENDER
  int threads = 1;
  WorldShape input, output;
  // Premiere Pro: the output's extent_hint (After Effects: the whole world).
  PF_LRect extent{0, 0, 0, 0};
  bool set_extent = false;
  A_long origin_x = 0, origin_y = 0;  // in_data output_origin_x/y
  // Values of parameters 1.. (the definitions as added, values changed);
  // `set` marks points and layers the host hands over as given here.
  std::vector<PF_ParamDef> values;
  std::vector<bool> set;
  std::vector<LayerSource> layers;  // by parameter index, for layer parameters
  // Callbacks the host fails from the render command on (set-up and
  // SMART_PRE_RENDER run clean): `callback` returns `err` at its nth call
  // (every call when nth is 0), as simhost::Host::FailCallback.
  struct Fault {
    simhost::Callback callback;
    PF_Err err;
    int nth;
  };
  std::vector<Fault> faults;

  std::string Describe(const Plugins& plugins) const;
};

// A case with the plug-in's defaults: `effect` under `app` at `layout`,
// input and output w x h (coordinates in the input), every parameter at its
// default. Tests change what they need.
Case Plain(const Plugins& plugins, Effect effect, simhost::Host::App app, simhost::Layout layout,
           A_long w, A_long h);

// Decides a whole case for `effect` under `app` from `c`.
Case Decide(const Plugins& plugins, Effect effect, simhost::Host::App app, Choices& c);

struct Outcome {
  PF_Err err = PF_Err_NONE;
  std::string problems;  // "" when every check held
  // The output as rendered (null when the case had none).
  std::unique_ptr<simhost::World> output;
};

// Renders the case with a host of its own: registration, global and
// parameter setup, a new instance, the render, set-downs.
Outcome Render(const Plugins& plugins, const Case& c);

// Stops the process with a message when one case runs too long: a render
// that never ends shows as that case, not as a test program's timeout.
class Watchdog {
 public:
  explicit Watchdog(double seconds);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  void Start(const std::string& what);  // a case begins
  void Stop();                          // it ended

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Text written to stderr if the process faults (an access violation or a
// bus error) while it is set: what was being rendered. Empty: nothing.
void SetCrashNote(const std::string& note);

}  // namespace hostile
