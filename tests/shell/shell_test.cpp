// The effect shell as the host sees it: the probe plug-in (the shell over a
// small effect whose kernels write what they see, tests/shell/probe/) loaded
// and driven by the simulated host through its two exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/sim_host.h"
#include "shell/global.h"
#include "shell/pixels.h"
#include "tests/shell/probe/probe_effect.h"
#include "tests/support/loaded_plugin.h"

namespace {

using simhost::Callback;
using simhost::Host;
using simhost::Layout;
using simhost::World;

// Must equal sizeof(probe::EffectData), which probe_effect.h pins at 40. The sequence-data tests
// expect handles of exactly this many bytes.
constexpr A_long kProbeRecordSize = 40;
// The tag slider's default from ParamsSetup. Frames rendered without SetValue show it in green's
// low three bits.
constexpr int kTagDefault = 5;

// What the probe's kernel wrote into one output pixel (see probe_effect.h).
struct Seen {
  // x and y come from the alpha and red channels, where the kernel stores x & 255 and y & 255.
  // green holds the packed flags.
  int x, y, green;
};

// Float channels carry v * k8, and this turns them back into the integer v.
int To8(float c) { return shell::FloatTo8(c); }

// Reads the written channels at the layout's own pixel type. Float layouts go through To8, so all
// layouts yield comparable integers. Any layout not named is read as BGRA float.
Seen Decode(World& w, A_long x, A_long y) {
  switch (w.layout()) {
    case Layout::kARGB32: {
      const PF_Pixel p = w.P8(x, y);
      return {p.alpha, p.red, p.green};
    }
    case Layout::kARGB64: {
      const PF_Pixel16 p = w.P16(x, y);
      return {p.alpha, p.red, p.green};
    }
    case Layout::kARGB128: {
      const PF_PixelFloat p = w.PF(x, y);
      return {To8(p.alpha), To8(p.red), To8(p.green)};
    }
    case Layout::kBGRA8: {
      const simhost::BGRA8 p = w.B8(x, y);
      return {p.alpha, p.red, p.green};
    }
    default: {
      const simhost::BGRA32f p = w.BF(x, y);
      return {To8(p.alpha), To8(p.red), To8(p.green)};
    }
  }
}

// The blue channel's bytes of pixel (x, y).
std::vector<unsigned char> Blue(World& w, A_long x, A_long y) {
  // Blue is compared as raw bytes rather than as a value, so even float blues must match bit for
  // bit.
  const unsigned char* p = nullptr;
  std::size_t n = 0;
  // n is the size of one channel in this layout: 1 byte at 8 bits, 2 at 16 bits, 4 for float.
  switch (w.layout()) {
    case Layout::kARGB32:
      p = &w.P8(x, y).blue;
      n = 1;
      break;
    case Layout::kARGB64:
      p = reinterpret_cast<const unsigned char*>(&w.P16(x, y).blue);
      n = 2;
      break;
    case Layout::kARGB128:
      p = reinterpret_cast<const unsigned char*>(&w.PF(x, y).blue);
      n = 4;
      break;
    case Layout::kBGRA8:
      p = &w.B8(x, y).blue;
      n = 1;
      break;
    default:
      p = reinterpret_cast<const unsigned char*>(&w.BF(x, y).blue);
      n = 4;
      break;
  }
  return std::vector<unsigned char>(p, p + n);
}

// Picks the pixel type by size alone. The BGRA layouts of 4 and 16 bytes fall into the same cases
// as ARGB, which is enough because callers compare only pixel_size() bytes.
const unsigned char* PixelBytes(World& w, A_long x, A_long y) {
  switch (w.pixel_size()) {
    case 4:
      return reinterpret_cast<const unsigned char*>(&w.At<PF_Pixel>(x, y));
    case 8:
      return reinterpret_cast<const unsigned char*>(&w.At<PF_Pixel16>(x, y));
    default:
      return reinterpret_cast<const unsigned char*>(&w.At<PF_PixelFloat>(x, y));
  }
}

// Green as the probe encodes it.
int Green(int reader, bool array_ok, bool reader_matches, int tag) {
  // Mirrors probe::Green. For reader 3, array_ok and matches true, and tag 5, this gives 96 | 16 |
  // 8 | 5 = 125.
  return reader << 5 | (array_ok ? 16 : 0) | (reader_matches ? 8 : 0) | (tag & 7);
}

// Every output pixel of [0, w) x [0, h) carries its coordinates, `green`, and
// the blue of input pixel (x + dx, y + dy); pixels outside equal `before`.
void ExpectFrame(World& out, World& in, const World& before, A_long w, A_long h, int green,
                 A_long dx = 0, A_long dy = 0) {
  // PixelBytes takes a non-const World. `before` is only read through b.
  World& b = const_cast<World&>(before);
  // Walks the whole output, not just [0, w) x [0, h), so stray writes outside the rendered area
  // are caught too.
  for (A_long y = 0; y < out.height(); ++y)
    for (A_long x = 0; x < out.width(); ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      if (x < w && y < h) {
        const Seen s = Decode(out, x, y);
        ASSERT_EQ(s.x, x & 255);
        ASSERT_EQ(s.y, y & 255);
        ASSERT_EQ(s.green, green);
        // The kernels never write blue, so the output's blue must be the blue the row callback
        // handed them. With an origin, that is the input pixel shifted by (dx, dy).
        ASSERT_EQ(Blue(out, x, y), Blue(in, x + dx, y + dy));
      } else {
        // Outside the rendered area, every byte of the pixel must be unchanged.
        ASSERT_EQ(0, std::memcmp(PixelBytes(out, x, y), PixelBytes(b, x, y),
                                 std::size_t(out.pixel_size())));
      }
    }
  // Both worlds' guard checks must still pass after the whole frame has been compared.
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_TRUE(in.GuardsIntact());
}

// The probe plug-in, its frames at time 1200 of a 2400-per-second scale,
// 100 apart.
class ShellTest : public qvtest::LoadedPluginTest {
 protected:
  // The time defaults are set in the start hook, so every call frame built afterwards carries time
  // 1200, step 100 and scale 2400. The checkout tests assert exactly these numbers.
  void Start(Host::App app) {
    LoadedPluginTest::Start(app, QV_PROBE_PLUGIN, [](Host& host) {
      host.in_data_defaults().current_time = 1200;
      host.in_data_defaults().time_step = 100;
      host.in_data_defaults().time_scale = 2400;
    });
  }
};

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

TEST_F(ShellTest, DispatchHandlesExactlyTheTenCommands) {
  Start(Host::AfterEffects);
  // The command values the dispatcher must act on. Every other value in cmds, including the int
  // extremes and the numbers 0..30 not listed here, must be ignored.
  const std::vector<PF_Cmd> handled = {0, 1, 3, 4, 5, 6, 8, 11, 23, 24};
  std::vector<PF_Cmd> cmds = {INT_MIN, -100, -1, 100, 1000, INT_MAX};
  for (PF_Cmd c = 0; c <= 30; ++c) cmds.push_back(c);
  for (PF_Cmd cmd : cmds) {
    const bool is_handled = std::find(handled.begin(), handled.end(), cmd) != handled.end();
    // Without records a handled command stops at once with 512; every
    // other command returns 0 without looking at anything.
    EXPECT_EQ(plugin_.Call(cmd, nullptr, nullptr, nullptr, nullptr, nullptr),
              is_handled ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_NONE)
        << "command " << cmd;
    // Handled commands would do real work with real records, so only the ignored ones get the
    // second, record-bearing call.
    if (is_handled) continue;
    // With real records: nothing written, no host function called.
    std::unique_ptr<simhost::CallFrame> f = inst_.NewFrame();
    // Filling out_data with 0x5A makes any write by an ignored command show up in the memcmp
    // below.
    std::memset(&f->out_data, 0x5A, sizeof f->out_data);
    const PF_OutData before = f->out_data;
    int calls_before = 0;
    // Sums the call counts of every host callback, so one before/after comparison covers them all.
    for (int i = 0; i < simhost::kCallbackCount; ++i) calls_before += host_->CallCount(Callback(i));
    EXPECT_EQ(plugin_.Call(cmd, &f->in_data, &f->out_data, nullptr, nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(0, std::memcmp(&before, &f->out_data, sizeof before)) << "command " << cmd;
    int calls_after = 0;
    for (int i = 0; i < simhost::kCallbackCount; ++i) calls_after += host_->CallCount(Callback(i));
    EXPECT_EQ(calls_before, calls_after) << "command " << cmd;
  }
}

TEST_F(ShellTest, RegistrationPassesTheNineArgumentsOnce) {
  Start(Host::AfterEffects);
  ASSERT_EQ(plugin_.Register(), PF_Err_NONE);
  qvtest::ExpectRegisteredOnceAs(plugin_, "Probe Effect", "QVZD Probe");

  // With registration refused, the host's 1234 must come back unchanged. The count of 2 shows one
  // call per Register and no retry.
  host_->FailCallback(Callback::kRegistration, 1234);
  EXPECT_EQ(plugin_.Register(), 1234);
  EXPECT_EQ(host_->CallCount(Callback::kRegistration), 2);
}

TEST_F(ShellTest, ExceptionsBecomeErrorCodes) {
  Start(Host::AfterEffects);
  World in(4, 3, Layout::kARGB32), out(4, 3, Layout::kARGB32);
  struct Case {
    int fault;
    PF_Err expected;
  } cases[] = {{probe::kFaultBadAlloc, PF_Err_INTERNAL_STRUCT_DAMAGED},
               {probe::kFaultErrorCode, probe::kThrownCode}};
  // Fault 1 (std::bad_alloc) must become 512 and fault 2 (a thrown PF_Err) must pass through as
  // kThrownCode, on both render paths.
  for (const Case& c : cases) {
    inst_.SetValue(probe::PROBE_FAULT, c.fault);
    EXPECT_EQ(inst_.SmartRender(in, out), c.expected);
    ExpectNothingHeld();
    EXPECT_EQ(inst_.Render(in, out), c.expected);
    ExpectNothingHeld();
  }
  // A suite that can't be loaded surfaces as 516.
  inst_.SetValue(probe::PROBE_FAULT, 0);
  // The fault is reset first, so only the missing 8-bit iterate suite explains the 516.
  host_->MissingSuite(kPFIterate8Suite);
  EXPECT_EQ(inst_.SmartRender(in, out), PF_Err_BAD_CALLBACK_PARAM);
  ExpectNothingHeld();
}

// ---------------------------------------------------------------------------
// Global set-up, set-down, About
// ---------------------------------------------------------------------------

TEST_F(ShellTest, GlobalSetupUnderAfterEffects) {
  Start(Host::AfterEffects);
  const PF_OutData& od = global_out_;
  // Under After Effects, the version and both flag words come straight from probe::Effect's
  // constants.
  EXPECT_EQ(od.my_version, probe::Effect::kMyVersion);
  EXPECT_EQ(od.out_flags, probe::Effect::kOutFlags);
  EXPECT_EQ(od.out_flags2, probe::Effect::kOutFlags2);
  // After Effects gets no pixel formats declared. Registration with the utility suite uses the
  // effect's display name.
  EXPECT_TRUE(host_->declared_formats().empty());
  EXPECT_EQ(host_->aegp_registrations(), std::vector<std::string>{"Probe Effect"});
  PF_Handle h = plugin_.global_data();
  ASSERT_NE(h, nullptr);
  const auto* g = static_cast<const shell::GlobalData*>(*h);
  // The global record must be marked initialized, with both reserved words zero.
  EXPECT_EQ(g->initialized, 1);
  EXPECT_EQ(g->pluginId, 7);
  EXPECT_EQ(g->reserved1, 0u);
  EXPECT_EQ(g->reserved2, 0u);
  EXPECT_EQ(host_->LiveHandles(), 2);  // global and sequence
  // Every suite acquired during global setup must have been released again.
  EXPECT_EQ(host_->SuitesHeld(), 0);
}

TEST_F(ShellTest, GlobalSetupUnderPremiere) {
  Start(Host::Premiere);
  const PF_OutData& od = global_out_;
  EXPECT_EQ(od.my_version, probe::Effect::kMyVersion);
  // Under Premiere both flag words are fixed values different from Effect's constants.
  EXPECT_EQ(od.out_flags, 0x00000440);
  EXPECT_EQ(od.out_flags2, 0x18000480);
  // Premiere gets exactly one declared format, after the format list was cleared once.
  EXPECT_EQ(host_->declared_formats(), std::vector<PrPixelFormat>{PrPixelFormat_BGRA_4444_8u});
  EXPECT_EQ(host_->formats_cleared(), 1);
  EXPECT_TRUE(host_->aegp_registrations().empty());
  EXPECT_NE(plugin_.global_data(), nullptr);
  EXPECT_EQ(host_->SuitesHeld(), 0);
}

// Every way GlobalSetup can fail: its result, and no handle left behind.
TEST_F(ShellTest, GlobalSetupFailuresLeaveNoHandle) {
  struct Case {
    const char* what;
    Host::App app;
    // Callback::kCount marks a case with no callback fault.
    Callback cb;        // kCount: none
    const char* suite;  // missing suite, or null
    PF_Err expected;
    bool stored;
  } cases[] = {
      {"no handle", Host::AfterEffects, Callback::kNewHandle, nullptr, 512, false},
      {"lock gives no block", Host::AfterEffects, Callback::kLockHandle, nullptr, 512, false},
      {"registration refused", Host::AfterEffects, Callback::kRegisterWithAEGP, nullptr, 77, false},
      {"no utility suite", Host::AfterEffects, Callback::kCount, kAEGPUtilitySuite, 516, false},
      {"no handle suite", Host::AfterEffects, Callback::kCount, kPFHandleSuite, 516, false},
      {"no pixel format suite", Host::Premiere, Callback::kCount, kPFPixelFormatSuite, 0, true},
      {"lock gives no block, Premiere", Host::Premiere, Callback::kLockHandle, nullptr, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own Host and plug-in instead of the fixture's, so a fault never
    // outlives its case.
    Host host(c.app);
    simhost::Plugin plugin = host.Load(QV_PROBE_PLUGIN);
    if (c.cb != Callback::kCount) host.FailCallback(c.cb, 77);
    if (c.suite != nullptr) host.MissingSuite(c.suite);
    EXPECT_EQ(plugin.GlobalSetup(), c.expected);
    // my_version is written even when setup fails.
    EXPECT_EQ(plugin.LastOutData().my_version, probe::Effect::kMyVersion);
    EXPECT_EQ(plugin.global_data() != nullptr, c.stored);
    EXPECT_EQ(host.LiveHandles(), c.stored ? 1 : 0);
    EXPECT_EQ(host.SuitesHeld(), 0);
    // When Premiere has no pixel format suite, setup succeeds but declares no format.
    if (c.suite != nullptr && std::string(c.suite) == kPFPixelFormatSuite) {
      EXPECT_TRUE(host.declared_formats().empty());
    }
    // Faults are cleared before set-down, so set-down can dispose what setup stored and the host
    // reports no problems.
    host.ClearFaults();
    EXPECT_EQ(plugin.GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host.Problems(), "");
  }
}

TEST_F(ShellTest, GlobalSetdownFreesTheRecordOnce) {
  Start(Host::AfterEffects);
  EXPECT_EQ(host_->LiveHandles(), 2);
  EXPECT_EQ(plugin_.GlobalSetdown(), PF_Err_NONE);
  // Set-down disposes the global handle once, leaving only the sequence handle.
  EXPECT_EQ(host_->LiveHandles(), 1);
  EXPECT_EQ(host_->CallCount(Callback::kDisposeHandle), 1);
  // Without global data nothing is disposed.
  plugin_.set_global_data(nullptr);
  std::unique_ptr<simhost::CallFrame> f = plugin_.NewFrame();
  f->in_data.global_data = nullptr;
  // With null global_data there is nothing to dispose, so the dispose count stays at 1.
  EXPECT_EQ(RunKeep(*f, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
  EXPECT_EQ(host_->CallCount(Callback::kDisposeHandle), 1);
  // A host without its handle suite: 516, the handle stays.
  PF_Handle h = f->in_data.utils->host_new_handle(24);
  host_->MissingSuite(kPFHandleSuite);
  f = plugin_.NewFrame();
  f->in_data.global_data = h;
  EXPECT_EQ(RunKeep(*f, PF_Cmd_GLOBAL_SETDOWN), PF_Err_BAD_CALLBACK_PARAM);
  host_->ClearFaults();
  EXPECT_EQ(host_->LiveHandles(), 2);
  f->in_data.utils->host_dispose_handle(h);
}

TEST_F(ShellTest, AboutText) {
  Start(Host::AfterEffects);
  std::string text;
  EXPECT_EQ(plugin_.About(&text), PF_Err_NONE);
  // The text is the name, ", v", major.minor, a carriage return and then the description.
  EXPECT_EQ(text, "Probe Effect, v2.7\rShell probe\rfor tests");
  EXPECT_EQ(host_->SuitesHeld(), 0);
  host_->MissingSuite(kPFANSISuite);
  // Without the ANSI suite, About cannot format its text and returns 516.
  EXPECT_EQ(plugin_.About(&text), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(ShellTest, AboutUnderPremiereWritesNothing) {
  Start(Host::Premiere);
  // return_msg is preset, so any write by About under Premiere would show in text.
  std::strcpy(host_->out_data_defaults().return_msg, "untouched");
  std::string text;
  EXPECT_EQ(plugin_.About(&text), PF_Err_NONE);
  EXPECT_EQ(text, "untouched");
  // Under Premiere, About never even tries to acquire the ANSI suite.
  EXPECT_EQ(host_->SuiteAttempts(kPFANSISuite), 0);
}

// ---------------------------------------------------------------------------
// Sequence data
// ---------------------------------------------------------------------------

std::vector<unsigned char> Block(PF_Handle h, std::size_t n) {
  // Copies the first n bytes of the handle's block for comparison. The handle must hold at least n
  // bytes.
  const auto* p = static_cast<const unsigned char*>(*h);
  return std::vector<unsigned char>(p, p + n);
}

TEST_F(ShellTest, NewSequenceDataIsZeroedRecordSize) {
  Start(Host::AfterEffects);
  // Setup and resetup must behave the same when no sequence data exists yet.
  for (PF_Cmd cmd : {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP}) {
    std::unique_ptr<simhost::CallFrame> f = inst_.NewFrame();
    f->in_data.sequence_data = nullptr;
    ASSERT_EQ(RunKeep(*f, cmd), PF_Err_NONE);
    PF_Handle h = f->out_data.sequence_data;
    ASSERT_NE(h, nullptr);
    // The flat size reported and the handle's real size both equal the 40-byte record, and every
    // byte is zero.
    EXPECT_EQ(f->out_data.flat_sdata_size, kProbeRecordSize);
    EXPECT_EQ(f->in_data.utils->host_get_handle_size(h), A_u_longlong(kProbeRecordSize));
    EXPECT_EQ(Block(h, kProbeRecordSize), std::vector<unsigned char>(kProbeRecordSize, 0));
    // The test disposes the new handle itself so the host's handle count stays balanced.
    f->in_data.utils->host_dispose_handle(h);
  }
}

TEST_F(ShellTest, ExistingSequenceDataIsBroughtToSizeKeepingItsBytes) {
  Start(Host::AfterEffects);
  // Runs each size both with the handle kept in place on resize and with it moved.
  for (bool moves : {false, true}) {
    for (A_u_longlong size : {A_u_longlong(kProbeRecordSize), A_u_longlong(8), A_u_longlong(64)}) {
      for (PF_Cmd cmd : {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP}) {
        SCOPED_TRACE(testing::Message() << "moves " << moves << " size " << size << " cmd " << cmd);
        host_->SetResizeMovesHandle(moves);
        std::unique_ptr<simhost::CallFrame> f = inst_.NewFrame();
        PF_UtilCallbacks* u = f->in_data.utils;
        PF_Handle h = u->host_new_handle(size);
        // Fills byte i with i + 1, so each kept byte can be told from zero fill and from its
        // neighbours.
        for (A_u_longlong i = 0; i < size; ++i)
          static_cast<unsigned char*>(*h)[i] = A_u_char(i + 1);
        f->in_data.sequence_data = h;
        // out_data is prefilled so the memcmp can show the command wrote nothing there. The
        // resized handle is read back from in_data.
        std::memset(&f->out_data, 0x5A, sizeof f->out_data);
        const PF_OutData before = f->out_data;
        const int resizes = host_->CallCount(Callback::kResizeHandle);
        ASSERT_EQ(RunKeep(*f, cmd), PF_Err_NONE);
        EXPECT_EQ(0, std::memcmp(&before, &f->out_data, sizeof before));
        PF_Handle now = f->in_data.sequence_data;
        EXPECT_EQ(u->host_get_handle_size(now), A_u_longlong(kProbeRecordSize));
        // An 8-byte handle keeps bytes 1..8 and grows to 40. A 64-byte handle keeps bytes 1..40
        // and shrinks. A 40-byte handle is left alone.
        const A_u_longlong kept = std::min(size, A_u_longlong(kProbeRecordSize));
        for (A_u_longlong i = 0; i < kept; ++i)
          EXPECT_EQ(static_cast<unsigned char*>(*now)[i], A_u_char(i + 1));
        // Resize is called once only when the size differs from 40, and not at all for an exact
        // fit.
        EXPECT_EQ(host_->CallCount(Callback::kResizeHandle) - resizes,
                  size != A_u_longlong(kProbeRecordSize) ? 1 : 0);
        u->host_dispose_handle(now);
      }
    }
  }
}

TEST_F(ShellTest, FailedSequenceAllocationReportsInternalError) {
  Start(Host::AfterEffects);
  for (PF_Cmd cmd : {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP}) {
    host_->FailCallback(Callback::kNewHandle, 1);
    std::unique_ptr<simhost::CallFrame> f = inst_.NewFrame();
    f->in_data.sequence_data = nullptr;
    // Flags set before the call must survive, with the display-error flag added on failure.
    f->out_data.out_flags = PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_USE_OUTPUT_EXTENT;
    // A non-null marker pointer, so the assertion below proves the failure path cleared
    // sequence_data.
    f->out_data.sequence_data = reinterpret_cast<PF_Handle>(&f->out_data);  // must be cleared
    EXPECT_EQ(RunKeep(*f, cmd), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_STREQ(f->out_data.return_msg, "Internal Error");
    EXPECT_EQ(f->out_data.out_flags, PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_USE_OUTPUT_EXTENT |
                                         PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(f->out_data.sequence_data, nullptr);
    host_->ClearFaults();
  }
  // Only the global and instance handles remain, so the failed command left no extra handle alive.
  EXPECT_EQ(host_->LiveHandles(), 2);
}

TEST_F(ShellTest, FailedResizeIsReportedAndTheSmallHandleIsNeverRendered) {
  Start(Host::AfterEffects);
  std::unique_ptr<simhost::CallFrame> f = inst_.NewFrame();
  PF_UtilCallbacks* u = f->in_data.utils;
  PF_Handle old = inst_.sequence_data();
  PF_Handle small = u->host_new_handle(8);
  inst_.set_sequence_data(small);
  // The resize fails with 4, which resetup returns unchanged. The handle keeps its 8 bytes.
  host_->FailCallback(Callback::kResizeHandle, 4);
  EXPECT_EQ(inst_.SequenceResetup(), 4);
  host_->ClearFaults();
  EXPECT_EQ(u->host_get_handle_size(inst_.sequence_data()), 8u);
  World in(3, 2, Layout::kARGB32), out(3, 2, Layout::kARGB32);
  const World before(out);
  // Rendering with a record smaller than 40 bytes must return 512 on both paths before any
  // parameter is checked out, and must leave the output untouched.
  EXPECT_EQ(inst_.SmartRender(in, out), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(inst_.Render(in, out), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_TRUE(out.PixelsEqual(before));
  EXPECT_EQ(host_->CallCount(Callback::kCheckoutParam), 0);
  // The instance's own handle is restored and the small one disposed, so the fixture ends with its
  // usual handles.
  inst_.set_sequence_data(old);
  u->host_dispose_handle(small);
}

TEST_F(ShellTest, SequenceSetdown) {
  Start(Host::AfterEffects);
  std::unique_ptr<simhost::CallFrame> f = inst_.NewFrame();
  f->in_data.sequence_data = nullptr;
  // Set-down with no sequence data disposes nothing.
  EXPECT_EQ(RunKeep(*f, PF_Cmd_SEQUENCE_SETDOWN), PF_Err_NONE);
  EXPECT_EQ(host_->CallCount(Callback::kDisposeHandle), 0);
  EXPECT_EQ(inst_.SequenceSetdown(), PF_Err_NONE);
  EXPECT_EQ(host_->CallCount(Callback::kDisposeHandle), 1);
  // Set-down must clear the handle both in the instance and in out_data, leaving only the global
  // handle alive.
  EXPECT_EQ(inst_.sequence_data(), nullptr);
  EXPECT_EQ(inst_.LastOutData().sequence_data, nullptr);
  EXPECT_EQ(host_->LiveHandles(), 1);
}

// ---------------------------------------------------------------------------
// Render commands
// ---------------------------------------------------------------------------

TEST_F(ShellTest, EveryParameterIsCheckedOutAtTheFrameTimeAndCheckedIn) {
  Start(Host::AfterEffects);
  World in(5, 3, Layout::kARGB32), out(5, 3, Layout::kARGB32);
  in.FillCoords();
  // A tag of 3 differs from the default 5, so the frame proves the kernels saw the checked-out
  // value.
  inst_.SetValue(probe::PROBE_TAG, 3);
  for (int smart = 0; smart < 2; ++smart) {
    host_->ClearRecords();
    const int checkins = host_->CallCount(Callback::kCheckinParam);
    EXPECT_EQ(smart ? inst_.SmartRender(in, out) : inst_.Render(in, out), PF_Err_NONE);
    const std::vector<simhost::CheckoutParamCall> calls = host_->checkout_param_calls();
    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      // Parameters 1 to 4 are checked out in index order, each at the frame time set in Start. The
      // input slot 0 is never checked out.
      EXPECT_EQ(calls[std::size_t(i)].index, i + 1);
      EXPECT_EQ(calls[std::size_t(i)].what_time, 1200);
      EXPECT_EQ(calls[std::size_t(i)].time_step, 100);
      EXPECT_EQ(calls[std::size_t(i)].time_scale, 2400u);
    }
    EXPECT_EQ(host_->CallCount(Callback::kCheckinParam) - checkins, 4);
    ExpectNothingHeld();
    // ParamsAssign saw a zeroed record of its own, element 0 null and the
    // rest filled; the kernels saw its values.
    const World fresh(5, 3, Layout::kARGB32);
    // Reader 3 is the 8-bit reader. With arrayOk, a match and tag 3, green is 96 + 16 + 8 + 3 =
    // 123.
    ExpectFrame(out, in, fresh, 5, 3, Green(3, true, true, 3));
  }
}

// checkout_param and checkin_param wrapped so that a check-in knows which
// parameter it returns: chosen parameters fail their check-in with chosen
// errors, and the order of the check-ins is recorded.
struct CheckinFaults {
  // The state is static because host callbacks are plain function pointers with no context
  // argument. Install resets it for each case.
  static inline PF_Err (*real_checkout)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long,
                                        PF_ParamDef*) = nullptr;
  static inline PF_Err (*real_checkin)(PF_ProgPtr, PF_ParamDef*) = nullptr;
  static inline std::vector<std::pair<PF_ParamDef*, PF_ParamIndex>> out;
  static inline std::vector<PF_ParamIndex> order;  // parameter index of each check-in
  static inline std::vector<std::pair<PF_ParamIndex, PF_Err>> faults;

  // Replaces the check-out and check-in pointers only in this frame's in_data. Other frames keep
  // the host's functions.
  static void Install(PF_InData& in_data, std::vector<std::pair<PF_ParamIndex, PF_Err>> f) {
    real_checkout = in_data.inter.checkout_param;
    real_checkin = in_data.inter.checkin_param;
    out.clear();
    order.clear();
    faults = std::move(f);
    in_data.inter.checkout_param = &Checkout;
    in_data.inter.checkin_param = &Checkin;
  }
  static PF_Err Checkout(PF_ProgPtr ref, PF_ParamIndex index, A_long t, A_long step, A_u_long scale,
                         PF_ParamDef* def) {
    // Records which definition pointer belongs to which index, so a later check-in can be traced
    // back to its parameter.
    out.emplace_back(def, index);
    return real_checkout(ref, index, t, step, scale, def);
  }
  static PF_Err Checkin(PF_ProgPtr ref, PF_ParamDef* def) {
    // The real check-in always runs first, so the parameter is returned to the host even when a
    // fault is reported.
    const PF_Err err = real_checkin(ref, def);
    PF_ParamIndex index = -1;
    // The last matching check-out wins. A definition never checked out through this wrapper is
    // recorded as -1.
    for (const auto& o : out)
      if (o.first == def) index = o.second;
    order.push_back(index);
    // A configured fault for this index replaces the host's result.
    for (const auto& f : faults)
      if (f.first == index) return f.second;
    return err;
  }
};

TEST_F(ShellTest, ErrorPrecedence) {
  Start(Host::AfterEffects);
  World in(4, 2, Layout::kARGB32), out(4, 2, Layout::kARGB32);
  struct Case {
    const char* what;
    std::vector<std::pair<PF_ParamIndex, PF_Err>> checkin_faults;  // parameter, error
    PF_Err iterate_error;
    PF_Err expected;
  } cases[] = {
      {"lowest failing parameter wins", {{4, 602}, {2, 601}}, 0, 601},
      {"render error beats check-in error", {{1, 601}}, 600, 600},
      {"last check-in fails", {{4, 602}}, 0, 602},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<simhost::CallFrame> f = inst_.NewFrame();
    CheckinFaults::Install(f->in_data, c.checkin_faults);
    if (c.iterate_error != 0) host_->FailCallback(Callback::kIterate8, c.iterate_error);
    // The input layer is passed as params[0], and it is the only element the frame supplies.
    PF_ParamDef input{};
    input.u.ld = *in.def();
    PF_ParamDef* params[] = {&input};
    EXPECT_EQ(RunKeep(*f, PF_Cmd_RENDER, params, out.def()), c.expected);
    // Every parameter goes back, in increasing index order, whatever failed.
    EXPECT_EQ(CheckinFaults::order, (std::vector<PF_ParamIndex>{1, 2, 3, 4}));
    host_->ClearFaults();
    ExpectNothingHeld();
  }
}

TEST_F(ShellTest, MissingSequenceDataStopsBeforeAnyCheckout) {
  Start(Host::AfterEffects);
  World in(4, 2, Layout::kARGB32), out(4, 2, Layout::kARGB32);
  const World before(out);
  PF_Handle h = inst_.sequence_data();
  // No handle, and a handle whose block is gone.
  void* no_block = nullptr;
  // &no_block is a handle whose block pointer is null. It must be rejected just like a null
  // handle.
  for (PF_Handle missing : {PF_Handle(nullptr), PF_Handle(&no_block)}) {
    inst_.set_sequence_data(missing);
    EXPECT_EQ(inst_.SmartRender(in, out), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(inst_.Render(in, out), PF_Err_INTERNAL_STRUCT_DAMAGED);
  }
  inst_.set_sequence_data(h);
  // No layer, output or parameter was checked out in any of the four renders, and the output is
  // untouched.
  EXPECT_EQ(host_->CallCount(Callback::kCheckoutLayerPixels), 0);
  EXPECT_EQ(host_->CallCount(Callback::kCheckoutOutput), 0);
  EXPECT_EQ(host_->CallCount(Callback::kCheckoutParam), 0);
  EXPECT_TRUE(out.PixelsEqual(before));
}

// One render per fault: the command's result, and nothing held afterwards.
TEST_F(ShellTest, RenderFaultTable) {
  Start(Host::AfterEffects);
  World in(6, 4, Layout::kARGB32), out(6, 4, Layout::kARGB32);
  // The fill pattern gives each input pixel a distinct blue, so ExpectFrame can tell which input
  // pixel a row received.
  in.FillCoords(3);
  enum Kind { kFail, kMissing, kNull, kProbeFault };
  struct Case {
    const char* what;
    Kind kind;
    Callback cb;
    const char* suite;
    int probe_fault;
    PF_Err smart, plain;  // expected results of SmartRender and Render
    // Failures of kGetHandleSize and the format query surface as 512 and 516 whatever the host
    // returned. A missing World Suite passes the suite error through, while a missing or null
    // iterate suite becomes 516. Refused layer pixels or output fail only the smart path, and the
    // plain render succeeds with the default tag.
    int tag_seen;         // -1: output not checked
  } cases[] = {
      {"checkout_param fails", kFail, Callback::kCheckoutParam, nullptr, 0, 0, 0, 0},
      {"checkin_param fails", kFail, Callback::kCheckinParam, nullptr, 0, 650, 650, kTagDefault},
      {"handle size unknown", kFail, Callback::kGetHandleSize, nullptr, 0, 512, 512, -1},
      {"layer pixels refused", kFail, Callback::kCheckoutLayerPixels, nullptr, 0, 650, 0,
       kTagDefault},
      {"output refused", kFail, Callback::kCheckoutOutput, nullptr, 0, 650, 0, kTagDefault},
      {"iteration stopped", kFail, Callback::kIterate8, nullptr, 0, 650, 650, -1},
      {"format query fails", kFail, Callback::kWorldGetPixelFormat, nullptr, 0, 516, 516, -1},
      {"every acquire fails", kFail, Callback::kAcquireSuite, nullptr, 0, 650, 650, -1},
      {"no World Suite", kMissing, Callback::kCount, kPFWorldSuite, 0,
       simhost::kSPSuiteNotFoundError, simhost::kSPSuiteNotFoundError, -1},
      {"null World Suite", kNull, Callback::kCount, kPFWorldSuite, 0, 516, 516, -1},
      {"no iterate suite", kMissing, Callback::kCount, kPFIterate8Suite, 0, 516, 516, -1},
      {"null iterate suite", kNull, Callback::kCount, kPFIterate8Suite, 0, 516, 516, -1},
      {"allocation fails", kProbeFault, Callback::kCount, nullptr, probe::kFaultBadAlloc, 512, 512,
       -1},
      {"coded exception", kProbeFault, Callback::kCount, nullptr, probe::kFaultErrorCode,
       probe::kThrownCode, probe::kThrownCode, -1},
  };
  for (const Case& c : cases) {
    for (int smart = 0; smart < 2; ++smart) {
      SCOPED_TRACE(testing::Message() << c.what << (smart ? " (smart)" : " (plain)"));
      // Each pass renders into a fresh copy, so one case's output cannot hide another's writes.
      World o(out);
      const World before(o);
      const int checkouts = host_->CallCount(Callback::kCheckoutParam);
      const int checkins = host_->CallCount(Callback::kCheckinParam);
      switch (c.kind) {
        case kFail:
          host_->FailCallback(c.cb, 650);
          break;
        case kMissing:
          host_->MissingSuite(c.suite);
          break;
        case kNull:
          host_->NullSuite(c.suite);
          break;
        case kProbeFault:
          inst_.SetValue(probe::PROBE_FAULT, c.probe_fault);
          break;
      }
      const PF_Err err = smart ? inst_.SmartRender(in, o) : inst_.Render(in, o);
      // Faults and the probe's fault slider are reset before any assertion, so a failing check
      // cannot leave either set for the next case.
      host_->ClearFaults();
      inst_.SetValue(probe::PROBE_FAULT, 0);
      EXPECT_EQ(err, smart ? c.smart : c.plain);
      ExpectNothingHeld();
      // A command that stops before the frame's worlds are in hand checks
      // out no parameter.
      const bool stops_early =
          c.kind == kFail &&
          (c.cb == Callback::kGetHandleSize || (smart && (c.cb == Callback::kCheckoutLayerPixels ||
                                                          c.cb == Callback::kCheckoutOutput)));
      if (stops_early) {
        EXPECT_EQ(host_->CallCount(Callback::kCheckoutParam), checkouts);
      }
      // Whatever failed, every parameter that was checked out was checked back in.
      EXPECT_EQ(host_->CallCount(Callback::kCheckinParam) - checkins,
                host_->CallCount(Callback::kCheckoutParam) - checkouts);
      // A failed check-in comes after the kernels ran, so that frame is complete even though the
      // command fails. Any other error must leave every pixel as it was.
      if (c.tag_seen >= 0 && (err == PF_Err_NONE || c.cb == Callback::kCheckinParam)) {
        ExpectFrame(o, in, before, 6, 4, Green(3, true, true, c.tag_seen));
      } else if (err != PF_Err_NONE) {
        EXPECT_TRUE(o.PixelsEqual(before));
      }
    }
  }
}

// Every callback and every suite failing in turn: whatever the result,
// nothing is left checked out or acquired and no memory outside the worlds is
// written.
TEST_F(ShellTest, EveryHostFunctionFailingInTurnLeavesNothingHeld) {
  Start(Host::AfterEffects);
  // The 16-bit layout sends the render through the 16-bit iterate suite.
  World in(5, 3, Layout::kARGB64), out(5, 3, Layout::kARGB64);
  for (int i = 0; i < simhost::kCallbackCount; ++i) {
    const Callback cb = Callback(i);
    // Release and dispose are skipped; failing them would make ExpectNothingHeld fail whatever the
    // shell does.
    if (cb == Callback::kReleaseSuite || cb == Callback::kDisposeHandle) continue;
    SCOPED_TRACE(simhost::CallbackName(cb));
    for (int nth : {0, 1, 2}) {
      // Passes nth 0, 1 and 2 to FailCallback for each callback. Results are not checked, only
      // that nothing is left held afterwards.
      host_->FailCallback(cb, 650, nth);
      inst_.SmartRender(in, out);
      host_->ClearFaults();
      ExpectNothingHeld();
      host_->FailCallback(cb, 650, nth);
      inst_.Render(in, out);
      host_->ClearFaults();
      ExpectNothingHeld();
    }
  }
  for (const char* suite :
       {kPFWorldSuite, kPFPixelFormatSuite, kPFIterate8Suite, kPFIterate16Suite,
        kPFIterateFloatSuite, kPFHandleSuite, kPFANSISuite, kAEGPUtilitySuite}) {
    SCOPED_TRACE(suite);
    // Each suite is tried both missing and present but null.
    for (int null : {0, 1}) {
      if (null)
        host_->NullSuite(suite);
      else
        host_->MissingSuite(suite);
      inst_.SmartRender(in, out);
      inst_.Render(in, out);
      host_->ClearFaults();
      ExpectNothingHeld();
    }
  }
  EXPECT_TRUE(in.GuardsIntact());
  EXPECT_TRUE(out.GuardsIntact());
}

TEST_F(ShellTest, SmartPreRenderReportsWhatTheInputSupplies) {
  Start(Host::AfterEffects);
  World in(40, 30, Layout::kARGB32);
  // PF_LRect is left, top, right, bottom, so the request runs past the 40-pixel-wide input.
  const PF_LRect request{5, 6, 60, 20};
  struct Case {
    const char* what;
    PF_LRect out_result, out_max;
    bool fail;
    PF_LRect want_result, want_max;
  } cases[] = {
      {"empty output takes the input's",
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       false,
       {5, 6, 40, 20},
       {0, 0, 40, 30}},
      {"union with what is there",
       {-4, 10, 8, 50},
       {2, 2, 3, 3},
       false,
       {-4, 6, 40, 50},
       {0, 0, 40, 30}},
      {"failed checkout keeps the output",
       {1, 2, 3, 4},
       {5, 6, 7, 8},
       true,
       {1, 2, 3, 4},
       {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_->ClearRecords();
    if (c.fail) host_->FailCallback(Callback::kCheckoutLayer, 621);
    PF_PreRenderOutput out{};
    out.result_rect = c.out_result;
    out.max_result_rect = c.out_max;
    EXPECT_EQ(inst_.SmartPreRender(in, request, &out), c.fail ? 621 : 0);
    host_->ClearFaults();
    EXPECT_EQ(0, std::memcmp(&out.result_rect, &c.want_result, sizeof(PF_LRect)));
    EXPECT_EQ(0, std::memcmp(&out.max_result_rect, &c.want_max, sizeof(PF_LRect)));
    EXPECT_EQ(out.solid, 0);
    EXPECT_EQ(out.flags, 0);
    const auto calls = host_->checkout_layer_calls();
    // Exactly one layer checkout: the input at index 0 with id 0, asked for the unclipped request
    // at the frame time.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_EQ(calls[0].checkout_id, 0);
    EXPECT_EQ(0, std::memcmp(&calls[0].request.rect, &request, sizeof request));
    EXPECT_EQ(calls[0].what_time, 1200);
    EXPECT_EQ(calls[0].time_step, 100);
    EXPECT_EQ(calls[0].time_scale, 2400u);
  }
}

// Several frames of one instance rendered at once, each with its own
// parameter values: every frame shows its own settings. (The thread
// sanitizer build checks that no render writes what another reads.)
TEST_F(ShellTest, ConcurrentRendersOfOneInstanceKeepTheirOwnSettings) {
  Start(Host::AfterEffects);
  // Three host threads for six frames, so renders of the same instance overlap.
  host_->SetThreadCount(3);
  const int kFrames = 6;
  std::vector<std::unique_ptr<World>> ins, outs;
  std::vector<simhost::ParamSet> values(kFrames, inst_.params());
  for (int i = 0; i < kFrames; ++i) {
    ins.push_back(std::make_unique<World>(16, 24, Layout::kARGB128));
    outs.push_back(std::make_unique<World>(16, 24, Layout::kARGB128));
    ins.back()->FillCoords(i);
    // Each frame gets its own tag, 0 to 5. Any frame showing another's tag would mean settings
    // crossed between renders.
    values[std::size_t(i)].SetValue(probe::PROBE_TAG, i);
  }
  std::vector<PF_Err> results(kFrames, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kFrames; ++i)
    threads.emplace_back([&, i] {
      // Odd frames use the smart path and even frames the plain one, five rounds each, so both
      // paths run against each other.
      for (int round = 0; round < 5; ++round)
        results[std::size_t(i)] =
            i % 2 ? inst_.SmartRender(*ins[std::size_t(i)], *outs[std::size_t(i)],
                                      &values[std::size_t(i)])
                  : inst_.Render(*ins[std::size_t(i)], *outs[std::size_t(i)],
                                 &values[std::size_t(i)]);
    });
  for (std::thread& t : threads) t.join();
  const World fresh(16, 24, Layout::kARGB128);
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    EXPECT_EQ(results[std::size_t(i)], PF_Err_NONE);
    // Reader 1 is the float reader. arrayOk shows that each render's ParamsAssign got a zeroed
    // record of its own.
    ExpectFrame(*outs[std::size_t(i)], *ins[std::size_t(i)], fresh, 16, 24,
                Green(1, true, true, i));
  }
  ExpectNothingHeld();
  // The instance's sequence record is not written by renders.
  EXPECT_EQ(Block(inst_.sequence_data(), kProbeRecordSize),
            std::vector<unsigned char>(kProbeRecordSize, 0));
}

// ---------------------------------------------------------------------------
// Pixel-format dispatch and row loops
// ---------------------------------------------------------------------------

struct FormatCase {
  Host::App app;
  Layout layout;
  PF_Err expected;
  // 1 float, 2 16-bit, 3 8-bit, 4 BGRA 8-bit, 5 BGRA float, and 0 where the render must fail.
  int reader;  // probe reader index
};

class FormatTest : public ShellTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, EveryFormatOfTheTable) {
  const FormatCase& c = GetParam();
  Start(c.app);
  World in(7, 5, c.layout, 8), out(7, 5, c.layout, 0, true);
  in.FillCoords(1);
  // The extent hint covers the whole 7 x 5 output.
  out.SetExtentHint(PF_LRect{0, 0, 7, 5});
  const World before(out);
  for (int smart = 0; smart < 2; ++smart) {
    World o(out);
    host_->ClearRecords();
    EXPECT_EQ(smart ? inst_.SmartRender(in, o) : inst_.Render(in, o), c.expected);
    ExpectNothingHeld();
    const auto records = host_->iterate_records();
    // A rejected format must write nothing and start no iteration.
    if (c.expected != PF_Err_NONE) {
      EXPECT_TRUE(o.PixelsEqual(before));
      EXPECT_TRUE(records.empty());
      continue;
    }
    ExpectFrame(o, in, before, 7, 5, Green(c.reader, true, true, kTagDefault));
    // Premiere renders correctly without calling any iterate suite.
    if (c.app == Host::Premiere) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    // Under After Effects the iterate suite follows the reader: float for 1, 16-bit for 2, and
    // 8-bit for 3.
    const Callback want = c.reader == 1   ? Callback::kIterateFloat
                          : c.reader == 2 ? Callback::kIterate16
                                          : Callback::kIterate8;
    EXPECT_EQ(records[0].suite, want);
    EXPECT_EQ(records[0].progress_base, 0);
    EXPECT_EQ(records[0].progress_final, 5);
    // The area is one column wide and five rows tall, with progress running to the height. There
    // is one row callback per row.
    const PF_LRect area{0, 0, 1, 5};
    EXPECT_EQ(0, std::memcmp(&records[0].area, &area, sizeof area));
    EXPECT_EQ(records[0].origin.h, 0);
    EXPECT_EQ(records[0].origin.v, 0);
    EXPECT_EQ(records[0].rows_called, 5);
  }
}

// After Effects accepts the three ARGB depths and gives 516 for BGRA8 or an unknown layout.
// Premiere accepts the BGRA layouts, with both float variants reading as 5, and gives 514 for the
// rest.
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(FormatCase{Host::AfterEffects, Layout::kARGB128, 0, 1},
                                           FormatCase{Host::AfterEffects, Layout::kARGB64, 0, 2},
                                           FormatCase{Host::AfterEffects, Layout::kARGB32, 0, 3},
                                           FormatCase{Host::AfterEffects, Layout::kOther, 516, 0},
                                           FormatCase{Host::AfterEffects, Layout::kBGRA8, 516, 0},
                                           FormatCase{Host::Premiere, Layout::kBGRA8, 0, 4},
                                           FormatCase{Host::Premiere, Layout::kBGRA32f, 0, 5},
                                           FormatCase{Host::Premiere, Layout::kBGRA32fLinear, 0, 5},
                                           FormatCase{Host::Premiere, Layout::kOther, 514, 0},
                                           FormatCase{Host::Premiere, Layout::kARGB32, 514, 0}));

TEST_F(ShellTest, FormatQueryFailures) {
  Start(Host::AfterEffects);
  World in(3, 2, Layout::kARGB32), out(3, 2, Layout::kARGB32);
  // A failed query that still wrote the format renders it.
  host_->SetWorldFormatFaultWrites(true);
  host_->FailCallback(Callback::kWorldGetPixelFormat, 9);
  EXPECT_EQ(inst_.SmartRender(in, out), PF_Err_NONE);
  host_->ClearFaults();
  const World fresh(3, 2, Layout::kARGB32);
  ExpectFrame(out, in, fresh, 3, 2, Green(3, true, true, kTagDefault));
}

TEST_F(ShellTest, PremiereFormatQueryFailureMeansEightBit) {
  Start(Host::Premiere);
  World in(4, 3, Layout::kBGRA8), out(4, 3, Layout::kBGRA8);
  in.FillCoords(2);
  out.SetExtentHint(PF_LRect{0, 0, 4, 3});
  const World before(out);
  // With the format query failing, Premiere still renders and treats the buffer as 8-bit BGRA,
  // reader 4.
  host_->FailCallback(Callback::kPrGetPixelFormat, 9);
  EXPECT_EQ(inst_.Render(in, out), PF_Err_NONE);
  ExpectFrame(out, in, before, 4, 3, Green(4, true, true, kTagDefault));
}

TEST_F(ShellTest, PremiereWithoutItsPixelFormatSuiteRendersNothing) {
  Start(Host::Premiere);
  World in(4, 3, Layout::kBGRA8), out(4, 3, Layout::kBGRA8);
  out.SetExtentHint(PF_LRect{0, 0, 4, 3});
  const World before(out);
  host_->MissingSuite(kPFPixelFormatSuite);
  // A missing suite passes the suite-not-found error through, while a null suite gives 516.
  // Neither render writes a pixel.
  EXPECT_EQ(inst_.Render(in, out), simhost::kSPSuiteNotFoundError);
  host_->ClearFaults();
  host_->NullSuite(kPFPixelFormatSuite);
  EXPECT_EQ(inst_.Render(in, out), PF_Err_BAD_CALLBACK_PARAM);
  host_->ClearFaults();
  EXPECT_TRUE(out.PixelsEqual(before));
  ExpectNothingHeld();
}

// Premiere walks extent rows from the first row of each buffer, bounded by
// both buffers, over the narrower width.
TEST_F(ShellTest, PremiereRowsAndColumns) {
  Start(Host::Premiere);
  struct Case {
    const char* what;
    A_long in_w, in_h, out_w, out_h;
    PF_LRect extent;
    A_long want_w, want_h;
  } cases[] = {
      {"extent 2..5 gives rows 0..2", 6, 8, 6, 8, {0, 2, 6, 5}, 6, 3},
      {"extent taller than both buffers", 6, 3, 6, 4, {0, 0, 6, 100}, 6, 3},
      {"input narrower than output", 3, 4, 5, 4, {0, 0, 5, 4}, 3, 4},
      {"output narrower than input", 6, 4, 4, 4, {0, 0, 4, 4}, 4, 4},
      {"no rows: bottom not above top", 4, 4, 4, 4, {0, 3, 4, 3}, 0, 0},
      {"no rows: inverted extent", 4, 4, 4, 4, {0, 3, 4, 1}, 0, 0},
      {"no rows: zero height", 4, 4, 4, 0, {0, 0, 4, 4}, 0, 0},
  };
  for (Layout layout : {Layout::kBGRA8, Layout::kBGRA32f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      World in(c.in_w, c.in_h, layout, 4), out(c.out_w, c.out_h, layout, 0, true);
      in.FillCoords(4);
      out.FillBytes(0x33);
      out.SetExtentHint(c.extent);
      const World before(out);
      EXPECT_EQ(inst_.Render(in, out), PF_Err_NONE);
      ExpectFrame(out, in, before, c.want_w, c.want_h,
                  Green(layout == Layout::kBGRA8 ? 4 : 5, true, true, kTagDefault));
    }
  }
  ExpectNothingHeld();
}

// After Effects row callbacks: the iteration origin and area narrowed to 16
// bits, a narrower input row never read past, rows without pixels.
TEST_F(ShellTest, OriginNarrowing) {
  Start(Host::AfterEffects);
  struct Case {
    A_long x, y, want_h, want_v;
  } cases[] = {{70000, 40000, 4464, -25536}, {2, 1, 2, 1}, {-70000, 65536, -4464, 0}};
  World in(4, 3, Layout::kARGB32), out(4, 3, Layout::kARGB32);
  for (const Case& c : cases) {
    host_->ClearRecords();
    host_->in_data_defaults().output_origin_x = c.x;
    host_->in_data_defaults().output_origin_y = c.y;
    inst_.SmartRender(in, out);
    const auto records = host_->iterate_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].origin.h, c.want_h) << c.x;
    EXPECT_EQ(records[0].origin.v, c.want_v) << c.y;
  }
}

TEST_F(ShellTest, AreaBottomIsTheHeightNarrowedToSixteenBits) {
  Start(Host::AfterEffects);
  World in(1, 70000, Layout::kARGB32), out(1, 70000, Layout::kARGB32);
  EXPECT_EQ(inst_.SmartRender(in, out), PF_Err_NONE);
  const auto records = host_->iterate_records();
  ASSERT_EQ(records.size(), 1u);
  // The area's bottom is 70000 narrowed to 4464, and only that many rows are called back. Progress
  // still runs to the full 70000.
  EXPECT_EQ(records[0].area.bottom, 4464);
  EXPECT_EQ(records[0].progress_final, 70000);
  EXPECT_EQ(records[0].rows_called, 4464);
}

TEST_F(ShellTest, RowCallbacksStopAtTheEndOfTheInputRow) {
  Start(Host::AfterEffects);
  struct Case {
    const char* what;
    A_long in_w, out_w, origin_x, origin_y;
    A_long want_w;
  } cases[] = {
      {"input as wide as output", 5, 5, 0, 0, 5},
      {"input narrower", 3, 5, 0, 0, 3},
      {"origin moves into the row", 5, 5, 2, 0, 3},
      {"origin moves down", 5, 5, 0, 1, 5},
      {"input wider", 7, 5, 0, 0, 5},
  };
  for (Layout layout : {Layout::kARGB32, Layout::kARGB64, Layout::kARGB128}) {
    for (const Case& c : cases) {
      for (bool bottom_up : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << " bottom-up " << bottom_up);
        host_->in_data_defaults().output_origin_x = c.origin_x;
        host_->in_data_defaults().output_origin_y = c.origin_y;
        // Input and output get opposite row orders in each pass, so row addressing must hold
        // either way.
        World in(c.in_w, 4, layout, 12, bottom_up), out(c.out_w, 3, layout, 0, !bottom_up);
        in.FillCoords(5);
        out.FillBytes(0x44);
        const World before(out);
        EXPECT_EQ(inst_.SmartRender(in, out), PF_Err_NONE);
        const bool origin0 = c.origin_x == 0 && c.origin_y == 0;
        // Readers are 1 for float, 2 for 16-bit and 3 for 8-bit.
        const int reader = layout == Layout::kARGB128 ? 1 : layout == Layout::kARGB64 ? 2 : 3;
        // Each kernel gets the whole input pixel the host handed the row; it
        // is the input's (x, y) only without origin.
        ExpectFrame(out, in, before, c.want_w, 3, Green(reader, true, origin0, kTagDefault),
                    c.origin_x, c.origin_y);
      }
    }
  }
}

TEST_F(ShellTest, EmptyFramesCallNoKernel) {
  Start(Host::AfterEffects);
  World in(4, 3, Layout::kARGB32);
  // One output has no rows and the other no columns. Both must render successfully, and no world's
  // guard check may fail.
  World no_rows(4, 0, Layout::kARGB32), no_columns(0, 3, Layout::kARGB32);
  EXPECT_EQ(inst_.SmartRender(in, no_rows), PF_Err_NONE);
  EXPECT_EQ(inst_.SmartRender(in, no_columns), PF_Err_NONE);
  EXPECT_TRUE(in.GuardsIntact());
  EXPECT_TRUE(no_rows.GuardsIntact());
  EXPECT_TRUE(no_columns.GuardsIntact());
  ExpectNothingHeld();
}

}  // namespace
