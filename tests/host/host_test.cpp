// The simulated host: loading, the command driver, callbacks and suites,
// iteration over threads, counters and fault injection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "host/sim_host.h"

namespace {

using simhost::Callback;
using simhost::Host;
using simhost::Layout;
using simhost::World;

// ---------------------------------------------------------------------------
// Loading and registration
// ---------------------------------------------------------------------------
TEST(Loader, FindsBothExportsOrSaysWhyNot) {
  // The probe library must open and expose both entry points; the loader's error text is printed
  // if it does not.
  simhost::PluginLibrary ok = simhost::PluginLibrary::Open(PROBE_PLUGIN);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_NE(ok.EffectMain(), nullptr);
  EXPECT_NE(ok.PluginDataEntryFunction(), nullptr);

  // A path that does not exist must fail, and the error text must name that path so a failed load
  // can be traced to its file.
  simhost::PluginLibrary missing = simhost::PluginLibrary::Open("/nonexistent/probe.so");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("/nonexistent/probe.so"), std::string::npos);

  // A library without the PluginDataEntryFunction export is refused, and the error names the
  // missing symbol.
  simhost::PluginLibrary noentry = simhost::PluginLibrary::Open(PROBE_NOENTRY);
  EXPECT_FALSE(noentry.ok());
  EXPECT_NE(noentry.error().find("PluginDataEntryFunction"), std::string::npos);

  Host host;
  // Host::Load throws for that library instead of handing back a plug-in that cannot be called.
  EXPECT_THROW(host.Load(PROBE_NOENTRY), std::runtime_error);
}

TEST(Registration, RecordsTheNineArgumentsAndReturnsAnInjectedError) {
  Host host;
  simhost::Plugin plugin = host.Load(PROBE_PLUGIN);
  // One Register call must leave exactly one record holding the nine arguments the probe passed to
  // the registration callback.
  ASSERT_EQ(plugin.Register(), PF_Err_NONE);
  ASSERT_EQ(plugin.registrations().size(), 1u);
  const simhost::Registration& r = plugin.registrations()[0];
  // The first argument must be the plug-in's own state pointer, so the host can tell which loaded
  // plug-in registered.
  EXPECT_EQ(r.in_ptr, static_cast<void*>(plugin.state()));
  EXPECT_EQ(r.name, "Host Probe");
  EXPECT_EQ(r.match_name, "QV Host Probe");
  EXPECT_EQ(r.category, "Probes");
  EXPECT_EQ(r.entry_point_name, "EffectMain");
  EXPECT_EQ(r.kind, A_long(PF_Kind_EFFECT));
  // Version numbers and reserved_info are checked as the exact values the probe registers with.
  EXPECT_EQ(r.api_version, 13);
  EXPECT_EQ(r.api_subversion, 27);
  EXPECT_EQ(r.reserved_info, 8);

  // With the registration callback faulted, the injected error reaches Register's caller. The call
  // is still recorded, so the count goes from 1 to 2.
  host.FailCallback(Callback::kRegistration, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(plugin.Register(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(plugin.registrations().size(), 2u);  // still recorded
}

// ---------------------------------------------------------------------------
// The command driver, end to end with the probe effect
// ---------------------------------------------------------------------------
class Driver : public ::testing::Test {
 protected:
  // Members are built in declaration order, so `host` exists before `plugin` is loaded through it,
  // and `inst` is default-made and only filled by SetUpInstance.
  Driver() : plugin(host.Load(PROBE_PLUGIN)) {}
  // Commands run in the order the host uses: global setup, parameter setup, then sequence setup of
  // a new instance. A failed ASSERT here only leaves this helper; the calling test goes on.
  void SetUpInstance() {
    ASSERT_EQ(plugin.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
    inst = plugin.NewInstance();
    ASSERT_EQ(inst.SequenceSetup(), PF_Err_NONE);
  }
  // Teardown reverses setup: the instance's sequence data is set down before the global data.
  void TearDownInstance() {
    EXPECT_EQ(inst.SequenceSetdown(), PF_Err_NONE);
    EXPECT_EQ(plugin.GlobalSetdown(), PF_Err_NONE);
  }
  Host host;
  simhost::Plugin plugin;
  simhost::Instance inst;
};

TEST_F(Driver, FullLifecycleLeavesNothingBehind) {
  SetUpInstance();
  EXPECT_NE(plugin.global_data(), nullptr);
  EXPECT_NE(inst.sequence_data(), nullptr);
  // Two live handles after setup: the global data and the instance's sequence data.
  EXPECT_EQ(host.LiveHandles(), 2);
  // The probe adds two parameters. num_params and the instance's parameter set count three because
  // index 0 is the effect's layer.
  ASSERT_EQ(plugin.added_params().size(), 2u);
  EXPECT_EQ(plugin.added_params()[0].name, "Gain");
  EXPECT_EQ(plugin.added_params()[0].index_passed, -1);
  EXPECT_EQ(plugin.num_params(), 3);
  EXPECT_EQ(inst.params().size(), 3);
  // Parameter 1 starts at its added default, 3.
  EXPECT_EQ(inst.params()[1].u.sd.value, 3);  // defaults as added

  World in(6, 4, Layout::kARGB32, 8, true), out(6, 4, Layout::kARGB32, 4);
  // FillCoords stores each pixel's column in red and its row in green. With Gain set to 10, pixel
  // (5, 3) goes from red 5 to 15, and green stays 3.
  in.FillCoords();
  inst.SetValue(1, 10);
  ASSERT_EQ(inst.SmartRender(in, out), PF_Err_NONE);
  EXPECT_EQ(out.P8(5, 3).red, 15);
  EXPECT_EQ(out.P8(5, 3).green, 3);
  // The output's guard check must still pass after the render.
  EXPECT_TRUE(out.GuardsIntact());

  World out2(6, 4, Layout::kARGB32);
  // The non-smart Render path must give pixels equal to the SmartRender output.
  ASSERT_EQ(inst.Render(in, out2), PF_Err_NONE);
  EXPECT_TRUE(out2.PixelsEqual(out));

  std::string about;
  EXPECT_EQ(plugin.About(&about), PF_Err_NONE);
  EXPECT_EQ(about, "Host Probe, v1.0");

  TearDownInstance();
  // After teardown both handles are gone. An empty Problems string means the host has nothing to
  // report, such as leftover handles or suites.
  EXPECT_EQ(plugin.global_data(), nullptr);
  EXPECT_EQ(inst.sequence_data(), nullptr);
  EXPECT_EQ(host.Problems(), "");
  // The render must have gone through the 8-bit iterate suite at least once.
  EXPECT_GT(host.SuiteAcquires(kPFIterate8Suite), 0);
}

TEST_F(Driver, PreRenderGivesRequestWithinLayerAndLayerBounds) {
  SetUpInstance();
  World in(20, 10, Layout::kARGB32);
  host.in_data_defaults().current_time = 48;
  PF_PreRenderOutput out{};
  // The request (left -5, top 2, right 12, bottom 30) on a 20 x 10 layer is clipped to (0, 2, 12,
  // 10). The largest possible result is the whole layer.
  ASSERT_EQ(inst.SmartPreRender(in, PF_LRect{-5, 2, 12, 30}, &out), PF_Err_NONE);
  EXPECT_EQ(out.result_rect.left, 0);
  EXPECT_EQ(out.result_rect.top, 2);
  EXPECT_EQ(out.result_rect.right, 12);
  EXPECT_EQ(out.result_rect.bottom, 10);
  EXPECT_EQ(out.max_result_rect.right, 20);
  EXPECT_EQ(out.max_result_rect.bottom, 10);
  // Exactly one layer checkout is recorded: layer 0, at the time set in the in_data defaults. Its
  // request keeps left -5, so it is passed on unclipped.
  const auto calls = host.checkout_layer_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].index, 0);
  EXPECT_EQ(calls[0].what_time, 48);
  EXPECT_EQ(calls[0].request.rect.left, -5);

  // A fault on the layer checkout callback is returned unchanged from pre-render.
  host.FailCallback(Callback::kCheckoutLayer, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(inst.SmartPreRender(in, PF_LRect{0, 0, 4, 4}, &out), PF_Err_OUT_OF_MEMORY);
  TearDownInstance();
}

TEST_F(Driver, SmartRenderCheckoutFaultsReachThePlugin) {
  SetUpInstance();
  World in(3, 3, Layout::kARGB32), out(3, 3, Layout::kARGB32);
  // The third FailCallback argument picks which call fails (1 is the next one). Each checkout
  // callback is faulted in turn, and the cancel must come back out of SmartRender.
  for (Callback c : {Callback::kCheckoutLayerPixels, Callback::kCheckoutOutput}) {
    host.FailCallback(c, PF_Interrupt_CANCEL, 1);
    EXPECT_EQ(inst.SmartRender(in, out), PF_Interrupt_CANCEL) << simhost::CallbackName(c);
    // The next render succeeds, so a fault given a call number fires once. The loop can then fault
    // the other callback cleanly.
    EXPECT_EQ(inst.SmartRender(in, out), PF_Err_NONE) << "only the first call fails";
  }
  TearDownInstance();
  EXPECT_EQ(host.Problems(), "");
}

// Each thread renders with its own copy of the parameters, Gain 20 * t, into its own output. Pixel
// (7, 50) starts with red 7, so thread 3 must get 7 + 60 = 67. Any value shared between concurrent
// renders would mix the gains.
TEST_F(Driver, ConcurrentRendersOfOneInstanceUseTheirOwnValues) {
  SetUpInstance();
  World in(16, 64, Layout::kARGB32);
  in.FillCoords();
  constexpr int kThreads = 6;
  std::vector<std::unique_ptr<World>> outs;
  for (int t = 0; t < kThreads; ++t)
    outs.push_back(std::make_unique<World>(16, 64, Layout::kARGB32));
  std::vector<std::thread> threads;
  // Atomic because the render threads increment it concurrently.
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      simhost::ParamSet values = inst.params();
      values.SetValue(1, 20 * t);
      for (int k = 0; k < 5; ++k)
        if (inst.SmartRender(in, *outs[size_t(t)], &values) != PF_Err_NONE) ++failures;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // The per-thread message names the thread whose output is wrong.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(outs[size_t(t)]->P8(7, 50).red, 7 + 20 * t) << t;
  TearDownInstance();
  EXPECT_EQ(host.Problems(), "");
}

TEST_F(Driver, RawCallWithoutSequenceDataAndPremiereIdentity) {
  SetUpInstance();
  auto f = inst.NewFrame();
  // A host made by default reports itself as After Effects, and a new frame carries the instance's
  // sequence data and the plug-in's global data.
  EXPECT_EQ(f->in_data.appl_id, PF_APPL_ID_AFTER_EFFECTS);
  EXPECT_EQ(f->in_data.sequence_data, inst.sequence_data());
  EXPECT_EQ(f->in_data.global_data, plugin.global_data());
  // The raw call below gets in_data with no sequence handle, and the test expects it to succeed.
  f->in_data.sequence_data = nullptr;
  // The probe ignores sequence data when rendering; the raw call runs as given.
  EXPECT_EQ(plugin.Call(PF_Cmd_DO_DIALOG, &f->in_data, &f->out_data, nullptr, nullptr, nullptr),
            PF_Err_NONE);
  TearDownInstance();

  {
    // While a Premiere host lives, its frames report the Premiere id and it is Host::Current.
    Host pr(Host::Premiere);
    simhost::Plugin p2 = pr.Load(PROBE_PLUGIN);
    EXPECT_EQ(p2.NewFrame()->in_data.appl_id, PF_APPL_ID_PREMIERE);
    EXPECT_EQ(Host::Current(), &pr);
  }
  // The earlier host serves the handle callbacks again.
  EXPECT_EQ(Host::Current(), &host);
  // A handle made through the earlier frame's utilities is counted by `host`, the current host
  // again. It is disposed so no live handle is left behind.
  PF_Handle h = f->in_data.utils->host_new_handle(4);
  EXPECT_EQ(host.LiveHandles(), 1);
  f->in_data.utils->host_dispose_handle(h);
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------
TEST_F(Driver, CheckoutHandsFullCopiesAndLayersAsSet) {
  SetUpInstance();
  World tex(7, 5, Layout::kARGB128);
  auto f = inst.NewFrame();
  f->params.SetLayer(2, &tex);
  PF_InteractCallbacks& cb = f->in_data.inter;
  PF_ParamDef a, b, c, d;
  // Filling `a` with 0xEE first means the byte comparison below passes only if checkout wrote
  // every byte of the definition.
  std::memset(&a, 0xEE, sizeof(a));
  // The arguments after the index are the time, time step and time scale of the checkout.
  ASSERT_EQ(cb.checkout_param(f->in_data.effect_ref, 1, 5, 1, 24, &a), PF_Err_NONE);
  EXPECT_EQ(std::memcmp(&a, &f->params[1], sizeof(a)), 0);
  ASSERT_EQ(cb.checkout_param(f->in_data.effect_ref, 2, 5, 1, 24, &b), PF_Err_NONE);
  // A layer parameter set to a world is handed out with that world's data pointer and width.
  EXPECT_EQ(b.u.ld.data, tex.def()->data);
  EXPECT_EQ(b.u.ld.width, 7);
  f->params.SetLayer(2, nullptr);
  ASSERT_EQ(cb.checkout_param(f->in_data.effect_ref, 2, 5, 1, 24, &c), PF_Err_NONE);
  EXPECT_EQ(c.u.ld.data, nullptr);
  // Index 9 is past the three parameters and fails, yet it is still counted. Four checkouts are
  // open until the four check-ins below.
  EXPECT_EQ(cb.checkout_param(f->in_data.effect_ref, 9, 5, 1, 24, &d), PF_Err_INVALID_INDEX);
  EXPECT_EQ(host.ParamsCheckedOut(), 4);

  for (PF_ParamDef* p : {&a, &b, &c, &d}) EXPECT_EQ(cb.checkin_param(f->in_data.effect_ref, p), 0);
  EXPECT_EQ(host.ParamsCheckedOut(), 0);
  // Checking the same definition in a second time is refused, counted as a bad check-in and
  // reported in Problems.
  EXPECT_NE(cb.checkin_param(f->in_data.effect_ref, &a), PF_Err_NONE);  // twice
  EXPECT_EQ(host.BadCheckins(), 1);
  EXPECT_NE(host.Problems().find("check-ins"), std::string::npos);
  TearDownInstance();
}

TEST_F(Driver, DefaultsOfPointsAndOwnLayerFollowTheEffectsLayer) {
  SetUpInstance();
  World input(8, 6, Layout::kARGB32), tex(3, 3, Layout::kARGB32);
  auto f = inst.NewFrame();
  // layer0 is the effect's own layer, which point and own-layer defaults are measured against.
  f->layer0 = &input;
  PF_ParamDef point{};
  point.param_type = PF_Param_POINT;
  // Defaults are percentages in 16.16 fixed point, as the effect adds them.
  point.u.td.x_value = point.u.td.x_dephault = 50 << 16;  // percent, as the effect adds it
  point.u.td.y_value = point.u.td.y_dephault = 100 << 16;
  f->params.Assign(1, point);
  PF_ParamDef own{};
  own.param_type = PF_Param_LAYER;
  own.u.ld.dephault = PF_LayerDefault_MYSELF;
  f->params.Assign(2, own);

  PF_InteractCallbacks& cb = f->in_data.inter;
  PF_ProgPtr effect = f->in_data.effect_ref;
  // Each checkout is checked in at once, so none stays open when the test tears down.
  auto checkout = [&](int index) {
    PF_ParamDef d{};
    EXPECT_EQ(cb.checkout_param(effect, index, 0, 1, 24, &d), PF_Err_NONE);
    EXPECT_EQ(cb.checkin_param(effect, &d), PF_Err_NONE);
    return d;
  };
  // Unset: percentages of the 8 x 6 layer in pixels, and the layer itself.
  PF_ParamDef p = checkout(1);
  // 50% of the 8-pixel width is 4 and 100% of the 6-pixel height is 6, returned as pixels in
  // 16.16.
  EXPECT_EQ(p.u.td.x_value, 4 << 16);
  EXPECT_EQ(p.u.td.y_value, 6 << 16);
  // An own-layer default with no layer set resolves to the frame's layer0.
  EXPECT_EQ(checkout(2).u.ld.data, input.def()->data);
  // Set by the test: handed out as set, a null layer included.
  f->params.SetPoint(1, 0x18000, -0x4000);
  p = checkout(1);
  EXPECT_EQ(p.u.td.x_value, 0x18000);
  EXPECT_EQ(p.u.td.y_value, -0x4000);
  f->params.SetLayer(2, &tex);
  EXPECT_EQ(checkout(2).u.ld.data, tex.def()->data);
  f->params.SetLayer(2, nullptr);
  EXPECT_EQ(checkout(2).u.ld.data, nullptr);
  TearDownInstance();
}

TEST_F(Driver, AddParamFailsAtTheChosenCall) {
  // With call number 2, the first add succeeds and the second fails. Setup stops there, after two
  // calls and one recorded parameter.
  host.FailCallback(Callback::kAddParam, PF_Err_OUT_OF_MEMORY, 2);
  EXPECT_EQ(plugin.ParamsSetup(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(plugin.added_params().size(), 1u);
  EXPECT_EQ(host.CallCount(Callback::kAddParam), 2);
  EXPECT_EQ(plugin.ParamsSetup(), PF_Err_NONE);  // the fault fired once
  // After the rerun the list holds two entries, not three, so it reflects only the latest setup's
  // additions.
  EXPECT_EQ(plugin.added_params().size(), 2u);
}

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------
class Callbacks : public ::testing::Test {
 protected:
  // A frame made straight from the loaded plug-in, without global setup, is enough to reach the
  // utility callbacks and the basic suite.
  Callbacks() : plugin(host.Load(PROBE_PLUGIN)), frame(plugin.NewFrame()) {}
  PF_UtilCallbacks* utils() { return frame->in_data.utils; }
  SPBasicSuite* basic() { return frame->in_data.pica_basicP; }
  Host host;
  simhost::Plugin plugin;
  std::unique_ptr<simhost::CallFrame> frame;
};

TEST_F(Callbacks, HandlesAreCountedResizedAndGuarded) {
  PF_Handle h = utils()->host_new_handle(16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(utils()->host_get_handle_size(h), 16u);
  // Locking returns the handle's current block, the same pointer as *h.
  EXPECT_EQ(utils()->host_lock_handle(h), *h);
  std::memset(*h, 7, 16);
  utils()->host_unlock_handle(h);
  EXPECT_EQ(host.LiveHandles(), 1);

  // In place: same handle, bytes kept.
  PF_Handle same = h;
  // With moving off, a resize keeps the handle and its bytes, so byte 15 still holds 7.
  ASSERT_EQ(utils()->host_resize_handle(32, &same), PF_Err_NONE);
  EXPECT_EQ(same, h);
  EXPECT_EQ(utils()->host_get_handle_size(h), 32u);
  EXPECT_EQ(static_cast<char*>(*h)[15], 7);

  // Moved: a new handle is stored, the old one is gone.
  host.SetResizeMovesHandle(true);
  PF_Handle moved = h;
  ASSERT_EQ(utils()->host_resize_handle(8, &moved), PF_Err_NONE);
  EXPECT_NE(moved, h);
  EXPECT_EQ(static_cast<char*>(*moved)[7], 7);
  EXPECT_EQ(host.LiveHandles(), 1);
  // The old handle is now unknown: its size reads 0, and the call counts as a bad handle
  // operation.
  EXPECT_EQ(utils()->host_get_handle_size(h), 0u);  // unknown handle now
  EXPECT_EQ(host.BadHandleOps(), 1);

  // A failed resize leaves the caller's handle and the block's size as they were.
  host.FailCallback(Callback::kResizeHandle, PF_Err_OUT_OF_MEMORY);
  PF_Handle keep = moved;
  EXPECT_EQ(utils()->host_resize_handle(64, &keep), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(keep, moved);
  EXPECT_EQ(utils()->host_get_handle_size(moved), 8u);

  // Writing one byte past the block is caught.
  static_cast<char*>(*moved)[8] = 0;
  EXPECT_EQ(host.BadHandleOps(), 2);
  utils()->host_dispose_handle(moved);
  EXPECT_EQ(host.LiveHandles(), 0);
  EXPECT_NE(host.Problems().find("bad handle"), std::string::npos);
}

TEST_F(Callbacks, EachHandleCallbackFailsInItsOwnWay) {
  PF_Handle h = utils()->host_new_handle(4);
  // A fault value of 0 makes these callbacks give their empty answers: a null handle, a null block
  // and size 0.
  host.FailCallback(Callback::kNewHandle, 0);
  host.FailCallback(Callback::kLockHandle, 0);
  host.FailCallback(Callback::kGetHandleSize, 0);
  EXPECT_EQ(utils()->host_new_handle(4), nullptr);
  EXPECT_EQ(utils()->host_lock_handle(h), nullptr);
  EXPECT_EQ(utils()->host_get_handle_size(h), 0u);
  // The faults changed only the answers, not the handle, which reads 4 bytes again. Problems lists
  // it as live until it is disposed.
  host.ClearFaults();
  EXPECT_EQ(utils()->host_get_handle_size(h), 4u);
  EXPECT_EQ(host.Problems(), "live handles: 1\n");
  utils()->host_dispose_handle(h);
  EXPECT_EQ(host.Problems(), "");
}

TEST_F(Callbacks, AnsiCopiesAndFormatsOrFailsWithoutWriting) {
  char buf[PF_MAX_EFFECT_MSG_LEN + 1] = "untouched";
  // "Probe v6.1" is 10 characters, the count sprintf returns.
  EXPECT_EQ(utils()->ansi.sprintf(buf, "%s v%d.%d", "Probe", 6, 1), 10);
  EXPECT_STREQ(buf, "Probe v6.1");
  EXPECT_EQ(utils()->ansi.strcpy(buf, "Internal Error"), buf);
  // Each copied text is recorded by the host.
  EXPECT_EQ(host.ansi_texts().back(), "Internal Error");
  host.FailCallback(Callback::kStrcpy, 0);
  host.FailCallback(Callback::kSprintf, 0);
  // Faulted, strcpy returns null and sprintf -1, and neither writes: the buffer still holds the
  // last good copy.
  EXPECT_EQ(utils()->ansi.strcpy(buf, "x"), nullptr);
  EXPECT_EQ(utils()->ansi.sprintf(buf, "y"), -1);
  EXPECT_STREQ(buf, "Internal Error");
}

// ---------------------------------------------------------------------------
// Suites
// ---------------------------------------------------------------------------
TEST_F(Callbacks, SuitesByExactNameAndVersionCountedPerName) {
  const void* s = nullptr;
  // A suite is found only by exact name and version. Version 1 and a differently cased name both
  // fail, and a failed acquire sets the out pointer to null.
  EXPECT_EQ(basic()->AcquireSuite(kPFWorldSuite, 2, &s), PF_Err_NONE);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(basic()->AcquireSuite(kPFWorldSuite, 1, &s), simhost::kSPSuiteNotFoundError);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(basic()->AcquireSuite("PF World suite", 2, &s), simhost::kSPSuiteNotFoundError);
  // Only the one success is held. The attempt count covers both tries under the exact name.
  EXPECT_EQ(host.SuitesHeld(), 1);
  EXPECT_EQ(host.SuiteAttempts(kPFWorldSuite), 2);
  EXPECT_NE(host.Problems().find("\"PF World Suite\" x1"), std::string::npos);
  // The second release has nothing left to release, so it is refused and counted.
  EXPECT_EQ(basic()->ReleaseSuite(kPFWorldSuite, 2), PF_Err_NONE);
  EXPECT_EQ(basic()->ReleaseSuite(kPFWorldSuite, 2), simhost::kSPBadReleaseError);
  EXPECT_EQ(host.BadReleases(), 1);
  EXPECT_EQ(host.SuitesHeld(kPFWorldSuite), 0);

  // A suite marked missing cannot be acquired, and the failed try does not count as an acquire.
  host.MissingSuite(kPFHandleSuite);
  EXPECT_EQ(basic()->AcquireSuite(kPFHandleSuite, 2, &s), simhost::kSPSuiteNotFoundError);
  EXPECT_EQ(host.SuiteAcquires(kPFHandleSuite), 0);
  host.NullSuite(kPFANSISuite);
  // The out pointer is set to non-null first, so the check below shows the host really wrote the
  // null.
  s = &s;
  EXPECT_EQ(basic()->AcquireSuite(kPFANSISuite, 1, &s), PF_Err_NONE);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(host.SuitesHeld(kPFANSISuite), 1);  // the host thinks it handed one out
  EXPECT_EQ(basic()->ReleaseSuite(kPFANSISuite, 1), PF_Err_NONE);

  // Every suite the effects use is there.
  host.ClearFaults();
  // The suites and versions the effects use. Each must be acquired with a pointer and released
  // again.
  const std::pair<const char*, A_long> all[] = {
      {kPFPixelFormatSuite, 1}, {kPFWorldSuite, 2},        {kPFHandleSuite, 2},
      {kAEGPUtilitySuite, 7},   {kPFANSISuite, 1},         {kPFIterate8Suite, 1},
      {kPFIterate16Suite, 1},   {kPFIterateFloatSuite, 1}, {kPFSampling8Suite, 1},
      {kPFSampling16Suite, 1},  {kPFSamplingFloatSuite, 1}};
  for (const auto& [name, version] : all) {
    s = nullptr;
    EXPECT_EQ(basic()->AcquireSuite(name, version, &s), PF_Err_NONE) << name;
    EXPECT_NE(s, nullptr) << name;
    EXPECT_EQ(basic()->ReleaseSuite(name, version), PF_Err_NONE) << name;
  }
  // Nothing is still held after the paired acquire and release calls.
  EXPECT_EQ(host.SuitesHeld(), 0);
}

TEST_F(Callbacks, PixelFormatQueriesAnswerTheWorldsFormats) {
  World argb(2, 2, Layout::kARGB64), bgra(2, 2, Layout::kBGRA32fLinear);
  const void* p = nullptr;
  const void* w = nullptr;
  ASSERT_EQ(basic()->AcquireSuite(kPFPixelFormatSuite, 1, &p), 0);
  ASSERT_EQ(basic()->AcquireSuite(kPFWorldSuite, 2, &w), 0);
  auto* pfs = static_cast<const PF_PixelFormatSuite1*>(p);
  auto* ws = static_cast<const PF_WorldSuite2*>(w);

  PF_PixelFormat ae = 0;
  // The format is found from a copy of the definition, so the lookup does not depend on the
  // plug-in passing the world's own struct.
  PF_LayerDef copy = *argb.def();  // a copy the plug-in made still counts
  EXPECT_EQ(ws->PF_GetPixelFormat(&copy, &ae), PF_Err_NONE);
  EXPECT_EQ(ae, PF_PixelFormat_ARGB64);
  PrPixelFormat pr = 0;
  EXPECT_EQ(pfs->GetPixelFormat(bgra.def(), &pr), PF_Err_NONE);
  EXPECT_EQ(pr, PrPixelFormat_BGRA_4444_32f_Linear);
  // A zeroed definition matches no world and gets an error.
  PF_LayerDef stranger{};
  EXPECT_NE(ws->PF_GetPixelFormat(&stranger, &ae), PF_Err_NONE);

  host.FailCallback(Callback::kPrGetPixelFormat, PF_Err_BAD_CALLBACK_PARAM);
  host.FailCallback(Callback::kWorldGetPixelFormat, PF_Err_BAD_CALLBACK_PARAM);
  // Outputs are preset to 1 to show a faulted call leaves them unwritten.
  pr = 1;
  ae = 1;
  EXPECT_NE(pfs->GetPixelFormat(bgra.def(), &pr), PF_Err_NONE);
  // A fault set without a call number keeps firing: both world-format calls below fail.
  EXPECT_NE(ws->PF_GetPixelFormat(argb.def(), &ae), PF_Err_NONE);
  EXPECT_EQ(pr, 1u);
  EXPECT_EQ(ae, 1);
  // In this mode a faulted call still writes the format while returning the error.
  host.SetWorldFormatFaultWrites(true);
  EXPECT_NE(ws->PF_GetPixelFormat(argb.def(), &ae), PF_Err_NONE);
  EXPECT_EQ(ae, PF_PixelFormat_ARGB64);

  // Clearing and declaring supported formats are recorded for the test to inspect.
  EXPECT_EQ(pfs->ClearSupportedPixelFormats(frame->in_data.effect_ref), 0);
  EXPECT_EQ(pfs->AddSupportedPixelFormat(frame->in_data.effect_ref, PrPixelFormat_BGRA_4444_8u), 0);
  EXPECT_EQ(host.formats_cleared(), 1);
  EXPECT_EQ(host.declared_formats(), std::vector<PrPixelFormat>{PrPixelFormat_BGRA_4444_8u});
  basic()->ReleaseSuite(kPFPixelFormatSuite, 1);
  basic()->ReleaseSuite(kPFWorldSuite, 2);
}

TEST_F(Callbacks, RegisterWithAEGPWritesThePluginIdUnlessFailed) {
  const void* s = nullptr;
  ASSERT_EQ(basic()->AcquireSuite(kAEGPUtilitySuite, 7, &s), 0);
  auto* u = static_cast<const AEGP_UtilitySuite7*>(s);
  AEGP_PluginID id = 0;
  // A successful registration writes plug-in id 7 and records the name. A faulted one returns the
  // error and leaves the id at 0.
  EXPECT_EQ(u->AEGP_RegisterWithAEGP(nullptr, "Probe", &id), PF_Err_NONE);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(host.aegp_registrations(), std::vector<std::string>{"Probe"});
  host.FailCallback(Callback::kRegisterWithAEGP, PF_Err_OUT_OF_MEMORY);
  id = 0;
  EXPECT_EQ(u->AEGP_RegisterWithAEGP(nullptr, "Probe", &id), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(id, 0);
  basic()->ReleaseSuite(kAEGPUtilitySuite, 7);
}

// ---------------------------------------------------------------------------
// iterate_origin
// ---------------------------------------------------------------------------
// A number per thread that no later thread gets (a thread id may come back).
int ThreadSerial() {
  // Shared by all threads. Each thread's thread_local serial is set once, on its first call, so a
  // later thread that reuses an old thread id still gets a new number.
  static std::atomic<int> next{0};
  thread_local const int serial = ++next;
  return serial;
}

// Everything a row call records, guarded by `mu`. LogRow locks it before touching any field.
struct RowLog {
  std::mutex mu;
  std::condition_variable called;
  std::vector<std::pair<A_long, A_long>> calls;  // (x, y)
  std::set<std::thread::id> threads;
  std::set<int> serials;     // ThreadSerial of each calling thread
  std::vector<int> src_red;  // red of the `in` pixel per call
  // A failing row returns PF_Err_OUT_OF_MEMORY plus its row, so the returned error names the row.
  // With fail_row 6, row 7 returns PF_Err_OUT_OF_MEMORY + 7.
  A_long fail_row = -1;      // this row and every row below it fail
  A_long slow_row = -1;      // sleeps 20 ms before anything else
  // This row waits until `rows` rows (itself included) have been called.
  A_long hold_row = -1;
  size_t rows = 0;
  bool held_until_the_rest_ran = false;
};

PF_Err LogRow(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  auto* log = static_cast<RowLog*>(refcon);
  // The sleep comes before the lock, so rows overlap across threads. It is 200 µs for most rows
  // and 20 ms for slow_row.
  std::this_thread::sleep_for(std::chrono::microseconds(y == log->slow_row ? 20000 : 200));
  std::unique_lock<std::mutex> lock(log->mu);
  log->calls.emplace_back(x, y);
  log->threads.insert(std::this_thread::get_id());
  log->serials.insert(ThreadSerial());
  // Red plus 1000 times green identifies which source pixel `in` pointed to, as FillCoords writes
  // x and y there.
  log->src_red.push_back(in->red + 1000 * in->green);
  log->called.notify_all();
  if (y == log->hold_row)
    log->held_until_the_rest_ran = log->called.wait_for(
        lock, std::chrono::seconds(10), [&] { return log->calls.size() == log->rows; });
  // Marks the output pixel so the test can see which destination pixel each row wrote.
  out->alpha = 1;
  return y >= log->fail_row && log->fail_row >= 0 ? PF_Err_OUT_OF_MEMORY + y : PF_Err_NONE;
}

// Rows 0 .. n - 1 (x = 0), each called exactly once.
void ExpectEachRowOnce(RowLog& log, A_long n) {
  // Calls come in thread order, so they are sorted first. With exactly n entries, entry y being
  // (0, y) proves each row ran once.
  std::vector<std::pair<A_long, A_long>> calls = log.calls;
  std::sort(calls.begin(), calls.end());
  ASSERT_EQ(calls.size(), size_t(n));
  for (A_long y = 0; y < n; ++y) EXPECT_EQ(calls[size_t(y)], std::make_pair(A_long(0), y));
}

class Iterate : public Callbacks {
 protected:
  PF_Err Run(World& src, World& dst, PF_LRect area, PF_Point origin, RowLog* log) {
    const void* s = nullptr;
    EXPECT_EQ(basic()->AcquireSuite(kPFIterate8Suite, 1, &s), 0);
    // Progress runs from 0 to the destination's height. The log is the reference value, and LogRow
    // is called per row.
    const PF_Err err = static_cast<const PF_Iterate8Suite1*>(s)->iterate_origin(
        &frame->in_data, 0, dst.height(), src.def(), &area, &origin, log, LogRow, dst.def());
    basic()->ReleaseSuite(kPFIterate8Suite, 1);
    return err;
  }
};

TEST_F(Iterate, OneCallPerRowWithTheOriginOffsetOnSeveralThreads) {
  World src(10, 40, Layout::kARGB32, 0, true), dst(10, 40, Layout::kARGB32, 4);
  src.FillCoords();
  RowLog log;
  host.SetThreadCount(4);
  // The area is column 2, rows 0 to 39. Origin (3, 5) makes row y read source pixel (5, y + 5).
  // The source has 40 rows, so only y < 35 runs: 35 calls.
  ASSERT_EQ(Run(src, dst, PF_LRect{2, 0, 3, 40}, PF_Point{3, 5}, &log), PF_Err_NONE);
  // Rows whose source row (y + 5) is outside the source are not called.
  ASSERT_EQ(log.calls.size(), 35u);
  std::sort(log.calls.begin(), log.calls.end());
  for (A_long y = 0; y < 35; ++y) EXPECT_EQ(log.calls[size_t(y)], std::make_pair(A_long(2), y));
  std::sort(log.src_red.begin(), log.src_red.end());
  // The smallest logged value is row 0's source pixel (5, 5): 5 + 1000 * 5.
  EXPECT_EQ(log.src_red.front(), 5 + 1000 * 5);  // in = src(2 + 3, y + 5)
  EXPECT_EQ(dst.P8(2, 34).alpha, 1);             // out = dst(2, y)
  EXPECT_EQ(dst.P8(2, 35).alpha, 0);
  EXPECT_TRUE(dst.GuardsIntact());
  EXPECT_GT(log.threads.size(), 1u);
  const auto rec = host.iterate_records().back();
  EXPECT_EQ(rec.rows_called, 35);
  EXPECT_EQ(rec.threads_used, int(log.threads.size()));
  // Final progress is 40, the height given as the progress end, even though only 35 rows were
  // called.
  EXPECT_EQ(rec.progress_final, 40);

  RowLog one;
  host.SetThreadCount(1);
  ASSERT_EQ(Run(src, dst, PF_LRect{0, 0, 1, 40}, PF_Point{0, 0}, &one), PF_Err_NONE);
  EXPECT_EQ(one.threads.size(), 1u);
  EXPECT_EQ(host.iterate_records().back().threads_used, 1);
}

TEST_F(Iterate, FirstRowErrorWinsAndInjectedCancelCallsNoRow) {
  World src(4, 16, Layout::kARGB32), dst(4, 16, Layout::kARGB32);
  RowLog log;
  log.fail_row = 6;
  // Rows 6 and later fail, and the error returned is row 6's.
  EXPECT_EQ(Run(src, dst, PF_LRect{0, 0, 1, 16}, PF_Point{0, 0}, &log), PF_Err_OUT_OF_MEMORY + 6);

  RowLog none;
  // A fault on the iterate call returns the cancel before any row runs. The call count includes
  // the earlier run.
  host.FailCallback(Callback::kIterate8, PF_Interrupt_CANCEL);
  EXPECT_EQ(Run(src, dst, PF_LRect{0, 0, 1, 16}, PF_Point{0, 0}, &none), PF_Interrupt_CANCEL);
  EXPECT_TRUE(none.calls.empty());
  EXPECT_EQ(host.CallCount(Callback::kIterate8), 2);
}

TEST_F(Iterate, AreaOutsideTheDestinationCallsNothing) {
  World src(4, 4, Layout::kARGB32), dst(4, 4, Layout::kARGB32);
  RowLog log;
  // An area from row -3 to row 1000000 is clipped to the destination's 4 rows.
  EXPECT_EQ(Run(src, dst, PF_LRect{0, -3, 1, 1000000}, PF_Point{0, 0}, &log), PF_Err_NONE);
  EXPECT_EQ(log.calls.size(), 4u);
  RowLog right;
  // An area starting at column 4 of a 4-wide destination lies outside it, so no row is called.
  EXPECT_EQ(Run(src, dst, PF_LRect{4, 0, 5, 4}, PF_Point{0, 0}, &right), PF_Err_NONE);
  EXPECT_TRUE(right.calls.empty());
}

// Every thread count from one up: that many threads take part (the calling
// thread among them), each row runs once, and one thread means the rows in
// order on the calling thread.
TEST_F(Iterate, EveryThreadOfTheSettingTakesPartAndRunsRowsOnce) {
  World src(4, 40, Layout::kARGB32), dst(4, 40, Layout::kARGB32);
  for (int n : {1, 2, 3, 6, 9}) {
    SCOPED_TRACE(n);
    host.SetThreadCount(n);
    RowLog log;
    ASSERT_EQ(Run(src, dst, PF_LRect{0, 0, 1, 40}, PF_Point{0, 0}, &log), PF_Err_NONE);
    // With one thread, rows run in order 0 to 39 on the calling thread.
    if (n == 1) {
      ASSERT_EQ(log.calls.size(), 40u);
      for (A_long y = 0; y < 40; ++y) EXPECT_EQ(log.calls[size_t(y)].second, y);
      EXPECT_EQ(log.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
    ExpectEachRowOnce(log, 40);
    // With any setting, exactly n distinct threads take part, the calling thread among them.
    EXPECT_EQ(log.threads.size(), size_t(n));
    EXPECT_EQ(log.threads.count(std::this_thread::get_id()), 1u);
    EXPECT_EQ(host.iterate_records().back().threads_used, n);
  }
}

// The host starts its workers once: calls after the first reuse them, and a
// larger setting adds only the threads it lacks.
TEST_F(Iterate, WorkersAreStartedOncePerHostNotPerCall) {
  World src(4, 16, Layout::kARGB32), dst(4, 16, Layout::kARGB32);
  std::set<int> serials;
  auto run_calls = [&](int n) {
    host.SetThreadCount(n);
    for (int k = 0; k < 10; ++k) {
      RowLog log;
      ASSERT_EQ(Run(src, dst, PF_LRect{0, 0, 1, 16}, PF_Point{0, 0}, &log), PF_Err_NONE);
      serials.insert(log.serials.begin(), log.serials.end());
    }
  };
  run_calls(4);
  // Ten calls at setting 4 yield only 4 serials, so the same workers served every call.
  EXPECT_EQ(serials.size(), 4u);  // this thread and three workers
  run_calls(2);
  run_calls(6);
  // After settings 2 and then 6, only two new serials appear: the host added just the threads it
  // lacked.
  EXPECT_EQ(serials.size(), 6u);
}

// Rows go to threads as they free up: a row that takes long holds up no row
// after it, which bands of rows fixed in advance would.
TEST_F(Iterate, ASlowRowHoldsUpNoOtherRow) {
  World src(4, 64, Layout::kARGB32), dst(4, 64, Layout::kARGB32);
  host.SetThreadCount(4);
  for (A_long hold : {1, 30}) {
    SCOPED_TRACE(hold);
    RowLog log;
    // The held row waits until all 64 rows have been called. That happens only if other threads
    // take every remaining row, those after it included. Rows fixed to the held thread in advance
    // would never run, and the wait would time out with the flag false.
    log.hold_row = hold;
    log.rows = 64;
    ASSERT_EQ(Run(src, dst, PF_LRect{0, 0, 1, 64}, PF_Point{0, 0}, &log), PF_Err_NONE);
    EXPECT_TRUE(log.held_until_the_rest_ran);
    ExpectEachRowOnce(log, 64);
  }
}

// The error returned is the first failing row's, as in a render in order,
// even when later rows fail first: every row before it ran, once. (Enough
// rows that threads take several at a time.)
TEST_F(Iterate, FirstFailingRowWinsWhicheverFailsFirst) {
  World src(4, 512, Layout::kARGB32), dst(4, 512, Layout::kARGB32);
  constexpr A_long kFail = 301;
  for (int n : {1, 2, 4, 8}) {
    SCOPED_TRACE(n);
    host.SetThreadCount(n);
    RowLog log;
    // Row 301 fails and is also slow, so later rows, which fail as well, can fail before it on
    // other threads. The result must still be row 301's error.
    log.fail_row = kFail;
    log.slow_row = kFail;
    EXPECT_EQ(Run(src, dst, PF_LRect{0, 0, 1, 512}, PF_Point{0, 0}, &log),
              PF_Err_OUT_OF_MEMORY + kFail);
    std::vector<std::pair<A_long, A_long>> calls = log.calls;
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(std::adjacent_find(calls.begin(), calls.end()), calls.end()) << "a row ran twice";
    ASSERT_GT(calls.size(), size_t(kFail));
    // Sorted, the first 302 calls are rows 0 to 301, so every row up to the failing one ran once.
    for (A_long y = 0; y <= kFail; ++y) ASSERT_EQ(calls[size_t(y)].second, y);
    const auto rec = host.iterate_records().back();
    // The host's record agrees with the log on how many rows were called.
    EXPECT_EQ(rec.rows_called, int(calls.size()));
    EXPECT_EQ(rec.result, PF_Err_OUT_OF_MEMORY + kFail);
  }
}

// Calls from several threads at once share the host's workers: each call
// runs its own rows once, on as many threads as the setting, and the host
// has started no more workers than one call needs.
TEST_F(Iterate, ConcurrentCallsShareTheWorkers) {
  host.SetThreadCount(3);
  constexpr int kCallers = 6, kCalls = 8;
  constexpr A_long kRows = 24;
  std::vector<std::unique_ptr<World>> srcs, dsts;
  std::vector<std::unique_ptr<RowLog>> logs;
  for (int t = 0; t < kCallers; ++t) {
    srcs.push_back(std::make_unique<World>(4, kRows, Layout::kARGB32));
    dsts.push_back(std::make_unique<World>(4, kRows, Layout::kARGB32));
  }
  for (int i = 0; i < kCallers * kCalls; ++i) logs.push_back(std::make_unique<RowLog>());
  // Preset to -1 so a call that never stored its result fails the check. Each caller writes only
  // its own slots.
  std::vector<PF_Err> results(size_t(kCallers * kCalls), -1);
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t)
    callers.emplace_back([&, t] {
      for (int k = 0; k < kCalls; ++k) {
        const size_t i = size_t(t * kCalls + k);
        results[i] = Run(*srcs[size_t(t)], *dsts[size_t(t)], PF_LRect{0, 0, 1, kRows},
                         PF_Point{0, 0}, logs[i].get());
      }
    });
  for (std::thread& th : callers) th.join();
  std::set<int> serials;
  for (size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], PF_Err_NONE);
    ExpectEachRowOnce(*logs[i], kRows);
    EXPECT_EQ(logs[i]->threads.size(), 3u);
    serials.insert(logs[i]->serials.begin(), logs[i]->serials.end());
  }
  // At most 8 distinct threads: the 6 callers plus the 2 workers a 3-thread setting needs.
  EXPECT_LE(serials.size(), size_t(kCallers + 2));
  const auto recs = host.iterate_records();
  ASSERT_EQ(recs.size(), size_t(kCallers * kCalls));
  for (const simhost::IterateRecord& r : recs) {
    EXPECT_EQ(r.rows_called, kRows);
    EXPECT_EQ(r.threads_used, 3);
  }
}

// A row function that iterates in turn (on a worker or on the calling
// thread) gets all its rows; no thread waits for a worker that waits itself.
struct Nested {
  // The counters are atomic because outer rows, and their inner iterations, run on several threads
  // at once.
  const PF_Iterate8Suite1* suite;
  PF_InData* in_data;
  World* src;
  World* dst;
  std::atomic<int> inner_rows{0};
  std::atomic<int> failures{0};
};

PF_Err CountRow(void* refcon, A_long, A_long, PF_Pixel*, PF_Pixel*) {
  ++static_cast<Nested*>(refcon)->inner_rows;
  return PF_Err_NONE;
}

// Every outer row runs a whole inner iteration over the destination's 12 rows. It returns success
// either way, and an inner error shows only in `failures`.
PF_Err IterateFromRow(void* refcon, A_long, A_long, PF_Pixel*, PF_Pixel*) {
  auto* n = static_cast<Nested*>(refcon);
  const PF_LRect area{0, 0, 1, n->dst->height()};
  const PF_Point origin{0, 0};
  if (n->suite->iterate_origin(n->in_data, 0, 1, n->src->def(), &area, &origin, n, CountRow,
                               n->dst->def()) != PF_Err_NONE)
    ++n->failures;
  return PF_Err_NONE;
}

TEST_F(Iterate, RowsThatIterateInTurnFinish) {
  World src(4, 12, Layout::kARGB32), dst(4, 12, Layout::kARGB32);
  host.SetThreadCount(4);
  const void* s = nullptr;
  ASSERT_EQ(basic()->AcquireSuite(kPFIterate8Suite, 1, &s), 0);
  Nested n{static_cast<const PF_Iterate8Suite1*>(s), &frame->in_data, &src, &dst};
  const PF_LRect area{0, 0, 1, 12};
  const PF_Point origin{0, 0};
  // The call must return at all: an outer row on a worker starts an inner iteration that itself
  // needs threads.
  EXPECT_EQ(n.suite->iterate_origin(&frame->in_data, 0, 12, src.def(), &area, &origin, &n,
                                    IterateFromRow, dst.def()),
            PF_Err_NONE);
  basic()->ReleaseSuite(kPFIterate8Suite, 1);
  EXPECT_EQ(n.failures.load(), 0);
  // 12 outer rows, each counting 12 inner rows, give 144.
  EXPECT_EQ(n.inner_rows.load(), 12 * 12);
}

}  // namespace
