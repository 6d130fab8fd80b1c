// The simulated host: loads a plug-in file, drives it through its two
// exports exactly as the host application does, and serves every callback
// and suite the plug-ins use. It counts what a plug-in acquires so that a
// test can prove nothing leaks, and it fails any callback on demand.
//
// One Host at a time per process: callbacks that carry no effect_ref
// (handles, AcquireSuite, ...) reach the Host constructed last and still
// alive (destroying it hands them back to the one before). All counters and records are
// thread-safe; renders of one instance may run on several threads at once, each with its own call
// frame.
//
//   simhost::Host host(simhost::Host::AfterEffects);
//   simhost::Plugin plugin = host.Load(path);
//   plugin.Register(); plugin.GlobalSetup(); plugin.ParamsSetup();
//   simhost::Instance inst = plugin.NewInstance();
//   inst.SequenceSetup();
//   inst.SetValue(3, 0.5);
//   simhost::World in(64, 32, simhost::Layout::kARGB128), out(64, 32, ...);
//   (or against guard pages: World(w, h, layout, padding, bottom_up,
//    simhost::Placement::kFlushEnd), see host/world.h)
//   inst.SmartRender(in, out);
//   inst.SequenceSetdown(); plugin.GlobalSetdown();
//   EXPECT_EQ(host.Problems(), "");
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_library.h"
#include "host/world.h"
#include "host_api/effect_api.h"
#include "host_api/suites.h"

namespace simhost {

// Every host function a plug-in can reach, for fault injection and counting.
// Handle functions count the same whether reached through PF_InData::utils or
// the "PF Handle Suite"; strcpy/sprintf likewise for utils->ansi and the
// "PF ANSI Suite".
enum class Callback {
  kAddParam,
  kCheckoutParam,
  kCheckinParam,
  kNewHandle,      // fault: returns null
  kLockHandle,     // fault: returns null
  kUnlockHandle,   // faults ignored (no result)
  kDisposeHandle,  // faults ignored (no result)
  kGetHandleSize,  // fault: returns 0
  kResizeHandle,   // fault: returns the error, handle unchanged
  kStrcpy,         // fault: copies nothing, returns null
  kSprintf,        // fault: writes nothing, returns -1
  kAcquireSuite,   // fault: every suite fails (see also MissingSuite)
  kReleaseSuite,
  kClearSupportedPixelFormats,
  kAddSupportedPixelFormat,
  kPrGetPixelFormat,     // "PF Pixel Format Suite" GetPixelFormat; fault: writes nothing
  kWorldGetPixelFormat,  // "PF World Suite" PF_GetPixelFormat; see SetWorldFormatFaultWrites
  kRegisterWithAEGP,     // fault: writes no plugin id
  kIterate8,             // fault: no row is called, the error is returned
  kIterate16,
  kIterateFloat,
  kCheckoutLayer,        // fault: result left as the plug-in passed it
  kCheckoutLayerPixels,  // fault: world pointer left as passed
  kCheckinLayerPixels,
  kCheckoutOutput,   // fault: world pointer left as passed
  kSubpixelSample8,  // fault: destination not written
  kSubpixelSample16,
  kSubpixelSampleFloat,
  kOtherSample,   // nn_sample / area_sample of the three sampling suites
  kRegistration,  // the callback handed to PluginDataEntryFunction
  kCount
};
constexpr int kCallbackCount = static_cast<int>(Callback::kCount);
const char* CallbackName(Callback cb);

// Error the host's AcquireSuite reports for a suite it doesn't have.
constexpr SPErr kSPSuiteNotFoundError = SPErr(PF_FourCC('S', '!', 'F', 'd'));
// Error a release of a suite that isn't held gets (the host records it too).
constexpr SPErr kSPBadReleaseError = SPErr(PF_FourCC('B', 'd', 'R', 'l'));

// Arguments of one call of the registration callback.
struct Registration {
  void* in_ptr;  // as passed back by the plug-in
  std::string name, match_name, category, entry_point_name;
  A_long kind, api_version, api_subversion, reserved_info;
};

// A parameter definition as the plug-in added it in PARAMS_SETUP, with the
// texts its pointers referred to (popup choices, checkbox label).
struct AddedParam {
  PF_ParamIndex index_passed;  // what add_param was given (-1 normally)
  PF_ParamDef def;             // full copy
  std::string name;            // def.name
  std::string choices;         // popup: u.pd.u.namesptr text; checkbox: label
};

struct CheckoutParamCall {
  PF_ParamIndex index;
  A_long what_time, time_step;
  A_u_long time_scale;
};

struct CheckoutLayerCall {
  PF_ParamIndex index;
  A_long checkout_id;
  PF_RenderRequest request;
  A_long what_time, time_step;
  A_u_long time_scale;
};

// One iterate_origin call.
struct IterateRecord {
  Callback suite;  // kIterate8, kIterate16 or kIterateFloat
  A_long progress_base, progress_final;
  PF_LRect area;
  PF_Point origin;
  void* refcon;
  int rows_called;   // pixel-function calls made
  int threads_used;  // distinct threads that made them
  PF_Err result;
};

// One sampling call (fixed-point position as the host received it).
struct SampleCall {
  Callback suite;  // kSubpixelSample8/16/Float or kOtherSample
  PF_Fixed x, y;
  const PF_EffectWorld* src;
};

// A parameter value set: one PF_ParamDef per index (0 = the input layer).
// Layer parameters may name a World, whose record is handed out at checkout.
class ParamSet {
 public:
  ParamSet() = default;
  int size() const { return static_cast<int>(defs_.size()); }
  PF_ParamDef& operator[](int i) { return defs_.at(static_cast<size_t>(i)); }
  const PF_ParamDef& operator[](int i) const { return defs_.at(static_cast<size_t>(i)); }

  // Sets the value by the parameter's type: SLIDER/POPUP/CHECKBOX (integer),
  // FLOAT_SLIDER (double), FIX_SLIDER and ANGLE (value x 65536, rounded).
  void SetValue(int i, double v);
  void SetColor(int i, const PF_Pixel& c);
  void SetPoint(int i, PF_Fixed x, PF_Fixed y);
  // A layer parameter showing `w` (null: a layer with no pixels, data null).
  // Any world will do, as a hostile host would hand it: of any size, of
  // another depth than the frame, against guard pages.
  void SetLayer(int i, World* w);
  World* layer(int i) const;
  // True once a test has set the point or layer at i. Until then the host
  // hands out what it would for a new effect: a point's default percentages
  // of the effect's layer turned into pixels, and the effect's own layer for
  // a layer parameter that defaults to it.
  bool is_set(int i) const;

  // Internal: used by the host.
  void Resize(int n);
  void Assign(int i, const PF_ParamDef& d) { (*this)[i] = d; }

 private:
  std::vector<PF_ParamDef> defs_;
  std::vector<World*> layers_;
  std::vector<unsigned char> set_;
};

class Host;
struct PluginState;
struct InstanceState;

// The records of one command: effect_ref points at the frame, so every
// callback knows its instance and parameter values. Tests may change any
// field before Run (e.g. in_data.sequence_data = nullptr).
struct CallFrame {
  PF_InData in_data{};
  PF_OutData out_data{};
  ParamSet params;                               // values checkout_param hands out
  World* layer_pixels = nullptr;                 // what checkout_layer_pixels hands out
  World* output_world = nullptr;                 // what checkout_output hands out
  World* layer0 = nullptr;                       // input layer for checkout_layer (index 0)
  PF_LayerDef layer_pixels_def{}, output_def{};  // per-call copies handed out

  // Calls EffectMain with this frame's records; afterwards the instance
  // takes over out_data's sequence_data and the plugin its global_data.
  PF_Err Run(PF_Cmd cmd, PF_ParamDef* params[] = nullptr, PF_LayerDef* output = nullptr,
             void* extra = nullptr);

  // Internal.
  Host* host = nullptr;
  PluginState* plugin = nullptr;
  InstanceState* instance = nullptr;
};

// One effect instance (sequence). A light handle; the Host owns the state.
class Instance {
 public:
  Instance() = default;

  PF_Err SequenceSetup();
  PF_Err SequenceResetup();
  PF_Err SequenceSetdown();

  PF_Handle sequence_data() const;
  void set_sequence_data(PF_Handle h);

  // Current parameter values (defaults: the definitions added in
  // PARAMS_SETUP, as added, with point and own-layer defaults resolved
  // against the render's input layer at checkout; index 0 is the input
  // layer).
  ParamSet& params();
  void SetValue(int i, double v) { params().SetValue(i, v); }
  void SetLayer(int i, World* w) { params().SetLayer(i, w); }

  // PF_Cmd_SMART_PRE_RENDER with `request` as output_request.rect; the input
  // layer (index 0) is `input`. `output` is passed to the plug-in as is
  // (initialise it; zero rectangles = empty).
  PF_Err SmartPreRender(World& input, const PF_LRect& request, PF_PreRenderOutput* output);
  // PF_Cmd_SMART_RENDER: checkout_layer_pixels gives `input`,
  // checkout_output gives `output`. `values` replaces the instance's
  // parameter values for this call only (safe from several threads).
  PF_Err SmartRender(World& input, World& output, const ParamSet* values = nullptr);
  // PF_Cmd_RENDER: params[0] is `input`, the rest the current values.
  // Under both commands the input may differ from the output in size and,
  // as no real host would hand it, in layout.
  PF_Err Render(World& input, World& output, const ParamSet* values = nullptr);

  // A frame for a raw call, prepared as the commands above prepare theirs.
  std::unique_ptr<CallFrame> NewFrame();
  // out_data of the last completed command of this instance.
  PF_OutData LastOutData() const;

  InstanceState* state() const { return state_; }

 private:
  friend class Plugin;
  explicit Instance(InstanceState* s) : state_(s) {}
  InstanceState* state_ = nullptr;
};

// A loaded plug-in. A light handle; the Host owns the state.
class Plugin {
 public:
  Plugin() = default;

  // Calls PluginDataEntryFunction with the host's registration callback.
  PF_Err Register();
  const std::vector<Registration>& registrations() const;

  PF_Err GlobalSetup();
  PF_Err GlobalSetdown();
  PF_Err ParamsSetup();
  // PF_Cmd_ABOUT; `message` receives out_data.return_msg.
  PF_Err About(std::string* message = nullptr);
  // Any command with a fresh plugin-level frame and no params/output/extra.
  PF_Err Command(PF_Cmd cmd);

  // Definitions added during PARAMS_SETUP, in order (index i+1 each).
  const std::vector<AddedParam>& added_params() const;
  A_long num_params() const;  // out_data.num_params of PARAMS_SETUP
  PF_Handle global_data() const;
  void set_global_data(PF_Handle h);
  PF_OutData LastOutData() const;

  Instance NewInstance();
  std::unique_ptr<CallFrame> NewFrame();  // plugin-level frame (no instance)

  // Raw access: EffectMain with exactly these arguments.
  PF_Err Call(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
              PF_LayerDef* output, void* extra);
  PF_EffectMainFunc effect_main() const;
  PF_PluginDataEntryFunc data_entry() const;

  PluginState* state() const { return state_; }

 private:
  friend class Host;
  explicit Plugin(PluginState* s) : state_(s) {}
  PluginState* state_ = nullptr;
};

class Host {
 public:
  enum App { AfterEffects, Premiere };

  explicit Host(App app = AfterEffects);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  App app() const { return app_; }
  A_long appl_id() const;

  // Loads a plug-in file; throws std::runtime_error with the loader's text.
  Plugin Load(const std::string& path);

  // ---- configuration ------------------------------------------------------
  // Templates every new frame copies (callback and handle fields are set by
  // the host): times, output_origin_x/y, quality... and out_data's initial
  // contents (e.g. out_flags preset bits).
  PF_InData& in_data_defaults() { return in_defaults_; }
  PF_OutData& out_data_defaults() { return out_defaults_; }
  // Threads that render an iterate_origin call's rows, >= 1 (default 4): the
  // calling thread and workers the host starts once and keeps until it goes.
  // With 1, the rows run in order on the calling thread.
  void SetThreadCount(int n);
  int thread_count() const { return threads_.load(); }
  void SetPluginId(AEGP_PluginID id) { plugin_id_ = id; }  // default 7
  // host_resize_handle moves the block to a new handle (stored through the
  // handle's address) instead of resizing in place.
  void SetResizeMovesHandle(bool moves) { resize_moves_ = moves; }
  // When kWorldGetPixelFormat is failed: also write the format (true) or not.
  void SetWorldFormatFaultWrites(bool writes) { world_fault_writes_ = writes; }

  // ---- faults -------------------------------------------------------------
  // `cb` returns `err` (or its null / no-op, see Callback) on every call from
  // now when nth == 0, else only on the nth call from now (1-based).
  void FailCallback(Callback cb, PF_Err err, int nth = 0);
  // AcquireSuite(name) reports kSPSuiteNotFoundError and hands back null.
  void MissingSuite(const std::string& name);
  // AcquireSuite(name) reports success but hands back null (a broken host).
  void NullSuite(const std::string& name);
  void ClearFaults();

  // ---- counters -----------------------------------------------------------
  int CallCount(Callback cb) const;
  int LiveHandles() const;
  int SuitesHeld() const;  // acquired, not yet released
  int SuitesHeld(const std::string& name) const;
  int SuiteAcquires(const std::string& name) const;  // successful acquires
  int SuiteReleases(const std::string& name) const;
  int SuiteAttempts(const std::string& name) const;  // including failed ones
  int ParamsCheckedOut() const;                      // checked out, not yet checked in
  int BadCheckins() const;                           // check-in of a definition not checked out
  int BadReleases() const;                           // release of a suite not held
  int BadHandleOps() const;  // unknown handle passed, or a handle's guard bytes overwritten
  // Everything above that should be zero after a complete run, as text;
  // "" when clean. Live handles count as a problem (call after setdowns).
  std::string Problems() const;
  bool Clean() const { return Problems().empty(); }

  // ---- records ------------------------------------------------------------
  std::vector<PrPixelFormat> declared_formats() const;  // AddSupportedPixelFormat
  int formats_cleared() const;                          // ClearSupportedPixelFormats
  std::vector<std::string> aegp_registrations() const;  // names given
  std::vector<CheckoutParamCall> checkout_param_calls() const;
  std::vector<CheckoutLayerCall> checkout_layer_calls() const;
  std::vector<IterateRecord> iterate_records() const;
  std::vector<SampleCall> sample_calls() const;
  std::vector<std::string> ansi_texts() const;  // results of strcpy / sprintf
  void ClearRecords();

  // The live Host of this process (null when none).
  static Host* Current();

  // ---- internal (used by the callback layer) -----------------------------
  struct Impl;
  Impl* impl() { return impl_.get(); }

 private:
  friend class Plugin;
  friend class Instance;
  friend struct CallFrame;

  App app_;
  PF_InData in_defaults_{};
  PF_OutData out_defaults_{};
  std::atomic<int> threads_{4};
  AEGP_PluginID plugin_id_ = 7;
  bool resize_moves_ = false;
  bool world_fault_writes_ = false;
  std::unique_ptr<Impl> impl_;
};

}  // namespace simhost
