// The simulated host's driver: loading, command calls, parameter values,
// faults and counters.
#include "host/sim_host.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "host/host_impl.h"

namespace simhost {

namespace {

// Live hosts in order of construction; the last one serves the callbacks
// that carry no effect_ref.
std::atomic<Host*> g_current{nullptr};
// Function-local statics, so the registry exists on first use whatever order other translation
// units initialise in.
std::mutex& LiveHostsMutex() {
  static std::mutex m;
  return m;
}
std::vector<Host*>& LiveHosts() {
  static std::vector<Host*> v;
  return v;
}

// CallbackName indexes this table by the Callback value, so the entries follow that enumeration's
// order, kCallbackCount of them.
const char* const kCallbackNames[kCallbackCount] = {
    "add_param",
    "checkout_param",
    "checkin_param",
    "host_new_handle",
    "host_lock_handle",
    "host_unlock_handle",
    "host_dispose_handle",
    "host_get_handle_size",
    "host_resize_handle",
    "strcpy",
    "sprintf",
    "AcquireSuite",
    "ReleaseSuite",
    "ClearSupportedPixelFormats",
    "AddSupportedPixelFormat",
    "GetPixelFormat",
    "PF_GetPixelFormat",
    "AEGP_RegisterWithAEGP",
    "iterate_origin 8",
    "iterate_origin 16",
    "iterate_origin float",
    "checkout_layer",
    "checkout_layer_pixels",
    "checkin_layer_pixels",
    "checkout_output",
    "subpixel_sample",
    "subpixel_sample16",
    "subpixel_sample_float",
    "nn/area sample",
    "registration callback",
};

// Bit depth reported to smart pre-render and smart render: 8 for the two 8-bit layouts, 16 for
// ARGB64 and kOther, 32 for every other layout.
A_short BitDepth(const World& w) {
  switch (w.layout()) {
    case Layout::kARGB32:
    case Layout::kBGRA8:
      return 8;
    case Layout::kARGB64:
    case Layout::kOther:
      return 16;
    default:
      return 32;
  }
}

// Copying the world's record would overwrite the parameter's dephault, so it is saved first and
// restored after; a null world gives a zeroed record.
void FillLayerDef(PF_ParamDef* d, World* w) {
  const A_long dflt = d->u.ld.dephault;
  d->u.ld = w != nullptr ? *w->def() : PF_LayerDef{};
  d->u.ld.dephault = dflt;
}

// The frame's width, height and extent hint come from the output world, not the input.
void SetFrameGeometry(CallFrame* f, const World& output) {
  f->in_data.width = output.width();
  f->in_data.height = output.height();
  f->in_data.extent_hint = output.def()->extent_hint;
}

}  // namespace

// Values outside the table give "?" rather than reading past its end.
const char* CallbackName(Callback cb) {
  const int i = static_cast<int>(cb);
  return i >= 0 && i < kCallbackCount ? kCallbackNames[i] : "?";
}

// ---------------------------------------------------------------------------
// ParamSet
// ---------------------------------------------------------------------------
void ParamSet::Resize(int n) {
  // Growing adds zeroed definitions, null layers and unset flags; shrinking drops the trailing
  // entries of all three vectors together.
  defs_.resize(size_t(n), PF_ParamDef{});
  layers_.resize(size_t(n), nullptr);
  set_.resize(size_t(n), 0);
}

// Integer types get v rounded halfway away from zero (2.5 gives 3, -2.5 gives -3). Float sliders
// keep v as is. Fixed sliders and angles use 16.16 fixed point, so 1.5 becomes 98304. Any other
// type throws invalid_argument. The set flag is left untouched.
void ParamSet::SetValue(int i, double v) {
  PF_ParamDef& d = (*this)[i];
  const auto whole = static_cast<A_long>(std::lround(v));
  switch (d.param_type) {
    case PF_Param_SLIDER:
      d.u.sd.value = whole;
      break;
    case PF_Param_POPUP:
      d.u.pd.value = whole;
      break;
    case PF_Param_CHECKBOX:
      d.u.bd.value = whole;
      break;
    case PF_Param_FLOAT_SLIDER:
      d.u.fs_d.value = v;
      break;
    case PF_Param_FIX_SLIDER:
      d.u.fd.value = static_cast<PF_Fixed>(std::lround(v * 65536.0));
      break;
    case PF_Param_ANGLE:
      d.u.ad.value = static_cast<PF_Fixed>(std::lround(v * 65536.0));
      break;
    default:
      throw std::invalid_argument("SetValue: parameter " + std::to_string(i) +
                                  " has no single numeric value");
  }
}

void ParamSet::SetColor(int i, const PF_Pixel& c) { (*this)[i].u.cd.value = c; }

void ParamSet::SetPoint(int i, PF_Fixed x, PF_Fixed y) {
  (*this)[i].u.td.x_value = x;
  (*this)[i].u.td.y_value = y;
  set_.at(size_t(i)) = 1;
}

void ParamSet::SetLayer(int i, World* w) {
  (*this)[i].param_type = PF_Param_LAYER;
  layers_.at(size_t(i)) = w;
  set_.at(size_t(i)) = 1;
}

// An index outside the set reads as unset rather than throwing.
bool ParamSet::is_set(int i) const {
  return i >= 0 && size_t(i) < set_.size() && set_[size_t(i)] != 0;
}

World* ParamSet::layer(int i) const {
  return i >= 0 && size_t(i) < layers_.size() ? layers_[size_t(i)] : nullptr;
}

// ---------------------------------------------------------------------------
// Host::Impl
// ---------------------------------------------------------------------------
Host::Impl::Impl(Host* h) : host(h) {
  // Each counter is zeroed explicitly before Install runs.
  for (auto& c : calls) c.store(0);
  cb::Install(this);
}

Host::Impl::~Impl() {
  // Frees every handle still registered when the host goes away, including ones a plug-in never
  // disposed.
  for (auto& kv : handles) cb::FreeHandle(kv.second);
  handles.clear();
}

// The call is counted before any fault check, so CallCount includes failing calls. With nth 3 the
// first two calls after FailCallback pass, the third returns f.err, and later calls pass because
// seen has moved past nth; with nth 0 every call fails.
bool Host::Impl::Hit(Callback which, PF_Err* err) {
  const int i = static_cast<int>(which);
  calls[i].fetch_add(1);
  std::lock_guard<std::mutex> lock(mu);
  Fault& f = faults[i];
  if (!f.active) return false;
  ++f.seen;
  if (f.nth != 0 && f.seen != f.nth) return false;
  *err = f.err;
  return true;
}

// Each frame starts from the host's in and out defaults. The plug-in mutex and the instance mutex
// are taken in turn, never together. Plug-in-level frames get null sequence data and an empty
// parameter set.
void Host::Impl::PrepareFrame(CallFrame* f, PluginState* p, InstanceState* i) {
  f->host = host;
  f->plugin = p;
  f->instance = i;
  f->in_data = host->in_defaults_;
  f->in_data.inter = cb::kInteract;
  f->in_data.utils = &utils;
  // The frame's own address serves as effect_ref.
  f->in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(f);
  f->in_data.appl_id = host->appl_id();
  f->in_data.pica_basicP = &basic;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    f->in_data.num_params = p->num_params;
    f->in_data.global_data = p->global_data;
  }
  f->out_data = host->out_defaults_;
  // out_data starts with the same global and sequence handles as in_data, so Run sees no change
  // unless the plug-in writes a different handle.
  f->out_data.global_data = f->in_data.global_data;
  if (i != nullptr) {
    std::lock_guard<std::mutex> lock(i->mu);
    f->in_data.sequence_data = i->sequence_data;
    // The frame holds a copy of the instance's parameter set, so later edits to the instance do
    // not reach a frame already prepared.
    f->params = i->params;
  } else {
    f->in_data.sequence_data = nullptr;
    f->params = ParamSet();
  }
  f->out_data.sequence_data = f->in_data.sequence_data;
}

// ---------------------------------------------------------------------------
// CallFrame
// ---------------------------------------------------------------------------
PF_Err CallFrame::Run(PF_Cmd cmd, PF_ParamDef* params_in[], PF_LayerDef* output, void* extra) {
  // Frames from NewFrame always have a plug-in set; a default-built frame is rejected.
  if (plugin == nullptr) throw std::logic_error("frame not prepared");
  // Saved so that after the call Run can tell whether the plug-in stored a new sequence handle.
  const PF_Handle seq_out_before = out_data.sequence_data;
  if (cmd == PF_Cmd_PARAMS_SETUP) {
    // The added-parameter list is cleared first, so a repeated setup does not append to the
    // previous one.
    std::lock_guard<std::mutex> lock(plugin->mu);
    plugin->added.clear();
  }
  // No lock is held during the plug-in call, so callbacks it makes can take the plug-in, instance
  // or host mutex.
  const PF_Err err = plugin->lib.EffectMain()(cmd, &in_data, &out_data, params_in, output, extra);
  {
    std::lock_guard<std::mutex> lock(plugin->mu);
    if (cmd == PF_Cmd_GLOBAL_SETUP) plugin->global_data = out_data.global_data;
    if (cmd == PF_Cmd_GLOBAL_SETDOWN) plugin->global_data = nullptr;
    if (cmd == PF_Cmd_PARAMS_SETUP) plugin->num_params = out_data.num_params;
    // Plug-in-level commands record their out data on the plug-in; instance commands record it on
    // the instance below.
    if (instance == nullptr) plugin->last_out = out_data;
  }
  if (instance != nullptr) {
    std::lock_guard<std::mutex> lock(instance->mu);
    if (cmd == PF_Cmd_SEQUENCE_SETUP || cmd == PF_Cmd_SEQUENCE_RESETUP) {
      // A new handle comes back in out_data; a resized one may have moved
      // through in_data.
      instance->sequence_data =
          out_data.sequence_data != seq_out_before ? out_data.sequence_data : in_data.sequence_data;
    }
    if (cmd == PF_Cmd_SEQUENCE_SETDOWN) instance->sequence_data = nullptr;
    instance->last_out = out_data;
  }
  return err;
}

// ---------------------------------------------------------------------------
// Instance
// ---------------------------------------------------------------------------
std::unique_ptr<CallFrame> Instance::NewFrame() {
  auto f = std::make_unique<CallFrame>();
  // Goes through the owning plug-in's host, so the frame gets that host's defaults and callbacks.
  state_->plugin->host->impl()->PrepareFrame(f.get(), state_->plugin, state_);
  return f;
}

// Each command gets a fresh frame; what carries from one call to the next is only what Run writes
// back to the instance.
PF_Err Instance::SequenceSetup() { return NewFrame()->Run(PF_Cmd_SEQUENCE_SETUP); }
PF_Err Instance::SequenceResetup() { return NewFrame()->Run(PF_Cmd_SEQUENCE_RESETUP); }
PF_Err Instance::SequenceSetdown() { return NewFrame()->Run(PF_Cmd_SEQUENCE_SETDOWN); }

PF_Handle Instance::sequence_data() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->sequence_data;
}

void Instance::set_sequence_data(PF_Handle h) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->sequence_data = h;
}

// Returned without a lock; edits apply to frames created afterwards.
ParamSet& Instance::params() { return state_->params; }

PF_OutData Instance::LastOutData() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->last_out;
}

// Only the input world is attached; the request asks for all four channels (mask 0xF), at the
// input's bit depth.
PF_Err Instance::SmartPreRender(World& input, const PF_LRect& request, PF_PreRenderOutput* output) {
  auto f = NewFrame();
  f->layer0 = &input;
  PF_PreRenderInput pin{};
  pin.output_request.rect = request;
  pin.output_request.channel_mask = 0xF;
  pin.bitdepth = BitDepth(input);
  PF_PreRenderExtra extra{&pin, output, &cb::kPreRender};
  return f->Run(PF_Cmd_SMART_PRE_RENDER, nullptr, nullptr, &extra);
}

// When values is given it replaces the instance's parameters for this call only. The output
// request covers the whole output world, at the output's bit depth.
PF_Err Instance::SmartRender(World& input, World& output, const ParamSet* values) {
  auto f = NewFrame();
  if (values != nullptr) f->params = *values;
  f->layer0 = &input;
  f->layer_pixels = &input;
  f->output_world = &output;
  SetFrameGeometry(f.get(), output);
  PF_SmartRenderInput sin{};
  sin.output_request.rect = PF_LRect{0, 0, output.width(), output.height()};
  sin.output_request.channel_mask = 0xF;
  sin.bitdepth = BitDepth(output);
  PF_SmartRenderExtra extra{&sin, &cb::kSmartRender};
  return f->Run(PF_Cmd_SMART_RENDER, nullptr, nullptr, &extra);
}

// Builds the classic parameter array from copies, so writes the plug-in makes to them do not reach
// the frame's set. Slot 0 is always the input layer; other layer slots are filled from their
// assigned worlds, or zeroed when none is assigned.
PF_Err Instance::Render(World& input, World& output, const ParamSet* values) {
  auto f = NewFrame();
  if (values != nullptr) f->params = *values;
  f->layer0 = &input;
  SetFrameGeometry(f.get(), output);
  // At least one slot, so slot 0 exists even when the parameter set is empty.
  const int n = std::max(1, f->params.size());
  std::vector<PF_ParamDef> defs(size_t(n), PF_ParamDef{});
  std::vector<PF_ParamDef*> ptrs(size_t(n), nullptr);
  for (int i = 0; i < n; ++i) {
    if (i < f->params.size()) defs[size_t(i)] = f->params[i];
    // Slot 0 is skipped here because it is overwritten with the input below.
    if (i > 0 && defs[size_t(i)].param_type == PF_Param_LAYER)
      FillLayerDef(&defs[size_t(i)], f->params.layer(i));
    ptrs[size_t(i)] = &defs[size_t(i)];
  }
  defs[0].param_type = PF_Param_LAYER;
  FillLayerDef(&defs[0], &input);
  // The output record is copied onto the frame, whose address stays valid for the whole call while
  // the world's own record stays unchanged.
  f->output_def = *output.def();
  return f->Run(PF_Cmd_RENDER, ptrs.data(), &f->output_def, nullptr);
}

// ---------------------------------------------------------------------------
// Plugin
// ---------------------------------------------------------------------------
PF_Err Plugin::Register() {
  // The registration callback finds the plug-in being registered through this pointer, so only one
  // registration can be in progress per host; it is cleared once the entry function returns.
  Host::Impl* impl = state_->host->impl();
  impl->registering = state_;
  const PF_Err err = state_->lib.PluginDataEntryFunction()(
      state_, cb::Registration, &impl->basic,
      state_->host->app() == Host::Premiere ? "Premiere Pro" : "After Effects", "13.27");
  impl->registering = nullptr;
  return err;
}

const std::vector<Registration>& Plugin::registrations() const { return state_->registrations; }

std::unique_ptr<CallFrame> Plugin::NewFrame() {
  auto f = std::make_unique<CallFrame>();
  state_->host->impl()->PrepareFrame(f.get(), state_, nullptr);
  return f;
}

PF_Err Plugin::Command(PF_Cmd cmd) { return NewFrame()->Run(cmd); }
PF_Err Plugin::GlobalSetup() { return Command(PF_Cmd_GLOBAL_SETUP); }
PF_Err Plugin::GlobalSetdown() { return Command(PF_Cmd_GLOBAL_SETDOWN); }
PF_Err Plugin::ParamsSetup() { return Command(PF_Cmd_PARAMS_SETUP); }

// return_msg may lack a terminator, so the scan stops at the array's size as well as at a null
// character.
PF_Err Plugin::About(std::string* message) {
  auto f = NewFrame();
  const PF_Err err = f->Run(PF_Cmd_ABOUT);
  if (message != nullptr) {
    const char* m = f->out_data.return_msg;
    size_t n = 0;
    while (n < sizeof(f->out_data.return_msg) && m[n] != '\0') ++n;
    message->assign(m, n);
  }
  return err;
}

const std::vector<AddedParam>& Plugin::added_params() const { return state_->added; }

A_long Plugin::num_params() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->num_params;
}

PF_Handle Plugin::global_data() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->global_data;
}

void Plugin::set_global_data(PF_Handle h) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->global_data = h;
}

PF_OutData Plugin::LastOutData() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->last_out;
}

// Slot count is the larger of the added count plus one and num_params, at least 1: three added
// parameters with num_params 2 give 4 slots; with num_params 6 give 6, the last two zeroed. Slot 0
// is the layer and added definitions fill from slot 1.
Instance Plugin::NewInstance() {
  auto s = std::make_unique<InstanceState>();
  s->plugin = state_;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    const int n = std::max<int>(int(state_->added.size()) + 1, state_->num_params);
    s->params.Resize(std::max(n, 1));
    s->params[0].param_type = PF_Param_LAYER;
    for (size_t k = 0; k < state_->added.size(); ++k) s->params[int(k) + 1] = state_->added[k].def;
  }
  // The host's deque owns the state until the host is destroyed, so the returned Instance stays
  // valid as long as the host does.
  InstanceState* raw = s.get();
  Host::Impl* impl = state_->host->impl();
  // The plug-in mutex is released above before the host mutex is taken.
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->instances.push_back(std::move(s));
  return Instance(raw);
}

// Calls EffectMain directly with caller-supplied records: no frame is prepared and nothing is
// written back to the plug-in or an instance.
PF_Err Plugin::Call(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* output, void* extra) {
  return state_->lib.EffectMain()(cmd, in_data, out_data, params, output, extra);
}

PF_EffectMainFunc Plugin::effect_main() const { return state_->lib.EffectMain(); }
PF_PluginDataEntryFunc Plugin::data_entry() const { return state_->lib.PluginDataEntryFunction(); }

// ---------------------------------------------------------------------------
// Host
// ---------------------------------------------------------------------------
Host::Host(App app) : app_(app), impl_(std::make_unique<Impl>(this)) {
  // These defaults seed every frame's in_data; total_time 240 over time_scale 24 gives a
  // ten-second duration with steps of one twenty-fourth.
  in_defaults_.version_major = PF_PLUG_IN_VERSION;
  in_defaults_.version_minor = PF_PLUG_IN_SUBVERS;
  in_defaults_.quality = 1;
  in_defaults_.current_time = 0;
  in_defaults_.time_step = 1;
  in_defaults_.local_time_step = 1;
  in_defaults_.total_time = 240;
  in_defaults_.time_scale = 24;
  in_defaults_.downsample_x = PF_RationalScale{1, 1};
  in_defaults_.downsample_y = PF_RationalScale{1, 1};
  in_defaults_.pixel_aspect_ratio = PF_RationalScale{1, 1};
  // Every new host becomes current, under the same lock its destructor uses.
  std::lock_guard<std::mutex> lock(LiveHostsMutex());
  LiveHosts().push_back(this);
  g_current.store(this);
}

Host::~Host() {
  std::lock_guard<std::mutex> lock(LiveHostsMutex());
  auto& live = LiveHosts();
  // The constructor registered this host, so find succeeds; current then falls back to the latest
  // surviving host. With hosts A, B, C built in order, destroying C makes B current, while
  // destroying B first leaves C current.
  live.erase(std::find(live.begin(), live.end(), this));
  g_current.store(live.empty() ? nullptr : live.back());
}

Host* Host::Current() { return g_current.load(); }

A_long Host::appl_id() const {
  return app_ == Premiere ? PF_APPL_ID_PREMIERE : PF_APPL_ID_AFTER_EFFECTS;
}

// A failed open throws runtime_error with the library's message and registers nothing; on success
// the host's deque owns the state.
Plugin Host::Load(const std::string& path) {
  PluginLibrary lib = PluginLibrary::Open(path);
  if (!lib.ok()) throw std::runtime_error(lib.error());
  auto s = std::make_unique<PluginState>();
  s->host = this;
  s->lib = std::move(lib);
  s->path = path;
  PluginState* raw = s.get();
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->plugins.push_back(std::move(s));
  return Plugin(raw);
}

// Counts below 1 become 1: both 0 and -3 give a single thread.
void Host::SetThreadCount(int n) { threads_ = n < 1 ? 1 : n; }

// Replaces any earlier fault on this callback and resets seen, so nth counts calls from this point
// on.
void Host::FailCallback(Callback which, PF_Err err, int nth) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Fault& f = impl_->faults[static_cast<int>(which)];
  f.active = true;
  f.err = err;
  f.nth = nth;
  f.seen = 0;
}

void Host::MissingSuite(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->missing.insert(name);
}

void Host::NullSuite(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->nulls.insert(name);
}

// Call counts, records, handles and suite tallies are left as they are.
void Host::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (Fault& f : impl_->faults) f = Fault{};
  impl_->missing.clear();
  impl_->nulls.clear();
}

// Read without the host mutex, since the counters are atomic.
int Host::CallCount(Callback which) const { return impl_->calls[static_cast<int>(which)].load(); }

int Host::LiveHandles() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return int(impl_->handles.size());
}

// Sums acquires minus releases over every suite seen, so an extra release of one suite offsets a
// hold on another.
int Host::SuitesHeld() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  int n = 0;
  for (const auto& kv : impl_->suites) n += kv.second.acquires - kv.second.releases;
  return n;
}

int Host::SuitesHeld(const std::string& name) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->suites.find(name);
  return it == impl_->suites.end() ? 0 : it->second.acquires - it->second.releases;
}

int Host::SuiteAcquires(const std::string& name) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->suites.find(name);
  return it == impl_->suites.end() ? 0 : it->second.acquires;
}

int Host::SuiteReleases(const std::string& name) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->suites.find(name);
  return it == impl_->suites.end() ? 0 : it->second.releases;
}

int Host::SuiteAttempts(const std::string& name) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->suites.find(name);
  return it == impl_->suites.end() ? 0 : it->second.attempts;
}

int Host::ParamsCheckedOut() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return int(impl_->checked_out.size());
}

int Host::BadCheckins() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->bad_checkins;
}

int Host::BadReleases() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->bad_releases;
}

// Adds, at query time, each live handle whose guard zones are no longer intact.
int Host::BadHandleOps() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  int n = impl_->bad_handle_ops;
  for (const auto& kv : impl_->handles)
    if (!cb::HandleGuardsIntact(kv.second)) ++n;
  return n;
}

// Empty when every count is zero. The suite loop takes the mutex in its own block, while the
// helpers lock it themselves; std::mutex is not recursive, so they must not be called inside that
// block.
std::string Host::Problems() const {
  std::ostringstream os;
  auto add = [&](const char* what, int n) {
    if (n != 0) os << what << ": " << n << "\n";
  };
  add("live handles", LiveHandles());
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (const auto& kv : impl_->suites) {
      const int held = kv.second.acquires - kv.second.releases;
      if (held != 0) os << "suite held: \"" << kv.first << "\" x" << held << "\n";
    }
  }
  add("parameters checked out", ParamsCheckedOut());
  add("check-ins of definitions not checked out", BadCheckins());
  add("releases of suites not held", BadReleases());
  add("bad handle operations", BadHandleOps());
  return os.str();
}

// Each record getter returns a copy taken under the host mutex.
std::vector<PrPixelFormat> Host::declared_formats() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->declared;
}
int Host::formats_cleared() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->cleared;
}
std::vector<std::string> Host::aegp_registrations() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->aegp;
}
std::vector<CheckoutParamCall> Host::checkout_param_calls() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->checkout_params;
}
std::vector<CheckoutLayerCall> Host::checkout_layer_calls() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->checkout_layers;
}
std::vector<IterateRecord> Host::iterate_records() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->iterates;
}
std::vector<SampleCall> Host::sample_calls() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->samples;
}
std::vector<std::string> Host::ansi_texts() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->ansi;
}

// Only the recorded calls and declarations are cleared; faults, call counts, handles and suite
// tallies stay.
void Host::ClearRecords() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->declared.clear();
  impl_->cleared = 0;
  impl_->aegp.clear();
  impl_->checkout_params.clear();
  impl_->checkout_layers.clear();
  impl_->iterates.clear();
  impl_->samples.clear();
  impl_->ansi.clear();
}

}  // namespace simhost
