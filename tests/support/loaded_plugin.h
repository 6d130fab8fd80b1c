// A plug-in file in a simulated host of its own, brought up as a host brings
// up an effect before its first frame: GLOBAL_SETUP, PARAMS_SETUP, and one
// instance through SEQUENCE_SETUP, each expected to succeed. Taking it down
// (SetDown, or going out of scope) clears the host's faults, sets the
// instance and the plug-in down and expects the host to hold nothing more
// (Host::Problems).
//
//   qvtest::LoadedPlugin l(QV_PRO_PLUGIN, simhost::Host::Premiere);
//   l.instance.SetValue(3, 0.5);
//   EXPECT_EQ(l.instance.Render(in, out), PF_Err_NONE);
//
// Tests of one plug-in whose every case starts it derive their fixture from
// LoadedPluginTest, which starts it on demand and takes it down after the
// test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "host/sim_host.h"

namespace qvtest {

class LoadedPlugin {
 public:
  // `prepare`, when given, sees the host before the plug-in is loaded (frame
  // templates, thread count).
  explicit LoadedPlugin(const char* path, simhost::Host::App app = simhost::Host::AfterEffects,
                        const std::function<void(simhost::Host&)>& prepare = nullptr)
      : host(app) {
    if (prepare) prepare(host);
    BringUp(path);
  }
  ~LoadedPlugin() { SetDown(); }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  // Takes the instance and the plug-in down (once).
  void SetDown() {
    if (down_) return;
    down_ = true;
    host.ClearFaults();
    EXPECT_EQ(instance.SequenceSetdown(), PF_Err_NONE);
    EXPECT_EQ(plugin.GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host.Problems(), "");
  }

  // A raw call of `frame` after which the instance and the plug-in keep the
  // handles they had (a frame's out_data would otherwise hand them whatever
  // it holds).
  PF_Err RunKeep(simhost::CallFrame& frame, PF_Cmd cmd, PF_ParamDef* params[] = nullptr,
                 PF_LayerDef* output = nullptr) {
    const PF_Handle seq = instance.sequence_data();
    const PF_Handle global = plugin.global_data();
    const PF_Err err = frame.Run(cmd, params, output);
    instance.set_sequence_data(seq);
    plugin.set_global_data(global);
    return err;
  }

  // Nothing held back from the host right now: parameters, suites, and no
  // check-in or release of something not held.
  void ExpectNothingHeld() const {
    EXPECT_EQ(host.ParamsCheckedOut(), 0);
    EXPECT_EQ(host.SuitesHeld(), 0);
    EXPECT_EQ(host.BadCheckins(), 0);
    EXPECT_EQ(host.BadReleases(), 0);
  }

  simhost::Host host;
  simhost::Plugin plugin;
  simhost::Instance instance;
  PF_OutData global_setup{};  // out_data of GLOBAL_SETUP

 private:
  void BringUp(const char* path) {
    plugin = host.Load(path);
    ASSERT_EQ(plugin.GlobalSetup(), PF_Err_NONE);
    global_setup = plugin.LastOutData();
    ASSERT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
    instance = plugin.NewInstance();
    ASSERT_EQ(instance.SequenceSetup(), PF_Err_NONE);
  }

  bool down_ = false;
};

// The one registration the plug-in has made: an effect called `name` and
// `match_name` in the project's category, entered through EffectMain, for
// the effect API 13.27, with reserved info 8.
inline void ExpectRegisteredOnceAs(const simhost::Plugin& plugin, const char* name,
                                   const char* match_name) {
  ASSERT_EQ(plugin.registrations().size(), 1u);
  const simhost::Registration& r = plugin.registrations()[0];
  EXPECT_EQ(r.name, name);
  EXPECT_EQ(r.match_name, match_name);
  EXPECT_EQ(r.category, "orvel-dastin");
  EXPECT_EQ(r.entry_point_name, "EffectMain");
  EXPECT_EQ(A_u_long(r.kind), PF_Kind_EFFECT);
  EXPECT_EQ(r.api_version, 13);
  EXPECT_EQ(r.api_subversion, 27);
  EXPECT_EQ(r.reserved_info, 8);
}

// The fixture: Start loads the plug-in, after which host_, plugin_, inst_
// and global_out_ are the loaded one's; TearDown takes it down.
class LoadedPluginTest : public ::testing::Test {
 protected:
  void Start(simhost::Host::App app, const char* path,
             const std::function<void(simhost::Host&)>& prepare = nullptr) {
    loaded_.emplace(path, app, prepare);
    host_ = &loaded_->host;
    plugin_ = loaded_->plugin;
    inst_ = loaded_->instance;
    global_out_ = loaded_->global_setup;
  }
  void TearDown() override { loaded_.reset(); }

  PF_Err RunKeep(simhost::CallFrame& frame, PF_Cmd cmd, PF_ParamDef* params[] = nullptr,
                 PF_LayerDef* output = nullptr) {
    return loaded_->RunKeep(frame, cmd, params, output);
  }
  void ExpectNothingHeld() const { loaded_->ExpectNothingHeld(); }

  std::optional<LoadedPlugin> loaded_;
  simhost::Host* host_ = nullptr;
  simhost::Plugin plugin_;  // handles of the loaded plug-in's own
  simhost::Instance inst_;
  PF_OutData global_out_{};
};

}  // namespace qvtest
