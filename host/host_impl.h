// The simulated host's internal state, shared by its sources.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/plugin_library.h"
#include "host/sim_host.h"
#include "host/worker_pool.h"

namespace simhost {

struct PluginState {
  Host* host = nullptr;
  PluginLibrary lib;
  std::string path;
  std::vector<Registration> registrations;
  std::vector<AddedParam> added;
  A_long num_params = 0;
  PF_Handle global_data = nullptr;
  PF_OutData last_out{};
  std::mutex mu;
};

struct InstanceState {
  PluginState* plugin = nullptr;
  PF_Handle sequence_data = nullptr;
  ParamSet params;
  PF_OutData last_out{};
  std::mutex mu;
};

// A host handle: `block` comes first, so the handle (a void**) is &block.
// The block sits between two guard zones inside `raw`.
struct HandleRec {
  void* block = nullptr;
  size_t size = 0;
  unsigned char* raw = nullptr;
  int locks = 0;
};

struct SuiteCount {
  int attempts = 0;
  int acquires = 0;
  int releases = 0;
};

struct Fault {
  bool active = false;
  PF_Err err = 0;
  int nth = 0;   // 0: every call
  int seen = 0;  // calls since the fault was set
};

struct Host::Impl {
  explicit Impl(Host* h);
  ~Impl();

  // Counts a call of `cb`; true (and *err set) when an injected fault fires.
  bool Hit(Callback cb, PF_Err* err);
  // Fills a frame's records as the host does before a command.
  void PrepareFrame(CallFrame* f, PluginState* p, InstanceState* i);

  // Host settings, for the callback layer.
  int threads() const { return host->threads_; }
  bool resize_moves() const { return host->resize_moves_; }
  bool world_fault_writes() const { return host->world_fault_writes_; }
  AEGP_PluginID plugin_id() const { return host->plugin_id_; }

  Host* host;
  mutable std::mutex mu;
  std::atomic<int> calls[kCallbackCount];
  Fault faults[kCallbackCount];
  std::set<std::string> missing, nulls;
  std::map<std::string, SuiteCount> suites;
  std::unordered_map<void**, HandleRec*> handles;
  std::unordered_multiset<const PF_ParamDef*> checked_out;
  int bad_checkins = 0, bad_releases = 0, bad_handle_ops = 0;

  std::vector<PrPixelFormat> declared;
  int cleared = 0;
  std::vector<std::string> aegp;
  std::vector<CheckoutParamCall> checkout_params;
  std::vector<CheckoutLayerCall> checkout_layers;
  std::vector<IterateRecord> iterates;
  std::vector<SampleCall> samples;
  std::vector<std::string> ansi;
  PluginState* registering = nullptr;

  std::deque<std::unique_ptr<PluginState>> plugins;
  std::deque<std::unique_ptr<InstanceState>> instances;

  PF_UtilCallbacks utils{};
  SPBasicSuite basic{};

  // Runs the iterate suites' rows; last, so that its workers stop first.
  WorkerPool pool;
};

namespace cb {
// Defined in callbacks.cpp.
extern const PF_InteractCallbacks kInteract;
extern PF_PreRenderCallbacks kPreRender;
extern PF_SmartRenderCallbacks kSmartRender;
void Install(Host::Impl* impl);
PF_Err Registration(void* in_ptr, const A_char* name, const A_char* match_name,
                    const A_char* category, const A_char* entry_point_name, A_long kind,
                    A_long api_version, A_long api_subversion, A_long reserved_info);
void FreeHandle(HandleRec* rec);
bool HandleGuardsIntact(const HandleRec* rec);
}  // namespace cb

}  // namespace simhost
