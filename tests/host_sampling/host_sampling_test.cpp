// Host sampling wrappers (fixed-point positions, channel mapping, host
// errors, missing suites) and the five pixel writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "host/sim_host.h"
#include "shell/host_sampling.h"
#include "shell/render_data.h"

namespace {

using simhost::Callback;
using simhost::Host;
using simhost::Layout;
using simhost::World;

// Empty settings type, so `RD` carries only the render data the wrappers read; the fixture fills
// in its `inData` pointer.
struct NoSettings {};
using RD = shell::RenderDataT<NoSettings>;

// Each test gets a fresh simulated host with the probe plug-in loaded and `rd.inData` pointing at
// a call frame's in_data. The sampling wrappers reach the host's callbacks through that pointer,
// and the host records every sample call it receives.
class Sampling : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and this initialiser list depends on it: `host`
  // must exist before `host.Load`, and `plugin` before `plugin.NewFrame`.
  Sampling() : plugin(host.Load(PROBE_PLUGIN)), frame(plugin.NewFrame()) {
    rd.inData = &frame->in_data;
  }
  // `back()` on an empty record is undefined, so call this only after at least one sample has
  // reached the host.
  simhost::SampleCall LastCall() const { return host.sample_calls().back(); }
  Host host;
  simhost::Plugin plugin;
  std::unique_ptr<simhost::CallFrame> frame;
  RD rd{};
};

// ToHostFixed scales by 65536, rounds halves away from zero, saturates to the int32 range and maps
// NaN to 0. For example, 1.5 × 65536 = 98304 exactly. 0.5/65536 scales to 0.5 and rounds up to 1,
// while 0.25/65536 scales to 0.25 and rounds to 0. 32767.998046875 × 65536 = 2147483648 − 128 =
// 2147483520.
TEST(HostFixed, RoundsHalvesAwayFromZeroAndSaturates) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x;
    PF_Fixed expect;
  } cases[] = {
      {1.5f, 98304},
      {-1.5f, -98304},
      {0.5f / 65536.0f, 1},
      {-0.5f / 65536.0f, -1},
      {0.0f, 0},
      {-0.0f, 0},
      {0.25f / 65536.0f, 0},
      {-0.25f / 65536.0f, 0},
      {3.0f, 196608},
      {32767.998046875f, 2147483520},  // largest float below 32768
      {32768.0f, INT32_MAX},
      {-32768.0f, INT32_MIN},  // -2147483648.5 truncates into range
      {-32769.0f, INT32_MIN},
      {1e30f, INT32_MAX},
      {inf, INT32_MAX},
      {-inf, INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  // The streamed input names the failing case, because the table holds no labels.
  for (const auto& c : cases) EXPECT_EQ(shell::ToHostFixed(c.x), c.expect) << c.x;
}

// 2.0 and 3.0 reach the host as 131072 and 196608, the 16.16 fixed-point values.
TEST_F(Sampling, HostReceivesTheFixedPointPositionAndWorld) {
  World w(4, 4, Layout::kARGB128);
  w.FillCoords();
  PF_PixelFloat out{};
  shell::HostSampleFloat(&rd, w.def(), 2.0f, 3.0f, &out);
  EXPECT_EQ(LastCall().suite, Callback::kSubpixelSampleFloat);
  EXPECT_EQ(LastCall().x, 2 * 65536);
  EXPECT_EQ(LastCall().y, 3 * 65536);
  EXPECT_EQ(LastCall().src, w.def());
  // At whole coordinates the host's sample is the pixel itself.
  EXPECT_EQ(std::memcmp(&out, &w.PF(2, 3), sizeof(out)), 0);

  // Uses the same rounding as ToHostFixed: −1.5 becomes −98304, and half of 1/65536 becomes 1.
  shell::HostSample8(&rd, w.def(), -1.5f, 0.5f / 65536.0f, &out);
  EXPECT_EQ(LastCall().suite, Callback::kSubpixelSample8);
  EXPECT_EQ(LastCall().x, -98304);
  EXPECT_EQ(LastCall().y, 1);
  // Every suite a wrapper acquires must be released again before it returns.
  EXPECT_EQ(host.SuitesHeld(), 0);
}

// Each world stores a recognisable pixel at (1, 1) in its own channel order, and every wrapper
// must return it as alpha, red, green, blue. The 16-bit case shows a scale of 32768 to 1.0: 16384
// becomes 0.5 and 1 becomes 1/32768.
TEST_F(Sampling, EachWrapperMapsTheHostsChannelsByName) {
  World argb8(2, 2, Layout::kARGB32), bgra8(2, 2, Layout::kBGRA8, 4, true);
  World argb16(2, 2, Layout::kARGB64), argbf(2, 2, Layout::kARGB128);
  World bgraf(2, 2, Layout::kBGRA32f, 0, true);
  argb8.P8(1, 1) = PF_Pixel{10, 20, 30, 255};
  bgra8.B8(1, 1) = simhost::BGRA8{10, 20, 30, 255};
  argb16.P16(1, 1) = PF_Pixel16{32768, 16384, 1, 0};
  argbf.PF(1, 1) = PF_PixelFloat{0.5f, -1.0f, 2.0f, 0.25f};
  bgraf.BF(1, 1) = simhost::BGRA32f{0.1f, 0.2f, 0.3f, 0.4f};

  // The expected 8-bit values use the same `k8` products that the wrapper is expected to form, so
  // exact float equality is meaningful.
  const float k8 = shell::k8;
  struct Case {
    const char* what;
    void (*sample)(RD*, PF_LayerDef*, float, float, PF_PixelFloat*);
    World* world;
    PF_PixelFloat expect;
  } cases[] = {
      {"8", shell::HostSample8<RD>, &argb8, {10 * k8, 20 * k8, 30 * k8, 255 * k8}},
      {"8 BGRA", shell::HostSample8_BGRA<RD>, &bgra8, {1.0f, 30 * k8, 20 * k8, 10 * k8}},
      {"16", shell::HostSample16<RD>, &argb16, {1.0f, 0.5f, 1.0f / 32768.0f, 0.0f}},
      {"float", shell::HostSampleFloat<RD>, &argbf, {0.5f, -1.0f, 2.0f, 0.25f}},
      {"float BGRA", shell::HostSampleFloat_BGRA<RD>, &bgraf, {0.4f, 0.3f, 0.2f, 0.1f}},
  };
  for (const Case& c : cases) {
    // Pre-filled with −9 so that any channel a wrapper fails to write shows up as a mismatch.
    PF_PixelFloat out{-9, -9, -9, -9};
    c.sample(&rd, c.world->def(), 1.0f, 1.0f, &out);
    EXPECT_EQ(out.alpha, c.expect.alpha) << c.what;
    EXPECT_EQ(out.red, c.expect.red) << c.what;
    EXPECT_EQ(out.green, c.expect.green) << c.what;
    EXPECT_EQ(out.blue, c.expect.blue) << c.what;
  }
  EXPECT_EQ(host.SuitesHeld(), 0);
}

// Each host sample callback fails. The four wrappers checked here must return normally, with no
// exception, leaving the output pixel zeroed rather than the caller's earlier 7s.
TEST_F(Sampling, FailedHostSampleLeavesTheClearedLocalPixel) {
  World w8(2, 2, Layout::kARGB32), w16(2, 2, Layout::kARGB64), wf(2, 2, Layout::kBGRA32f);
  w8.Fill(PF_PixelFloat{1, 1, 1, 1});
  w16.Fill(PF_PixelFloat{1, 1, 1, 1});
  wf.Fill(PF_PixelFloat{1, 1, 1, 1});
  host.FailCallback(Callback::kSubpixelSample8, PF_Err_BAD_CALLBACK_PARAM);
  host.FailCallback(Callback::kSubpixelSample16, PF_Err_BAD_CALLBACK_PARAM);
  host.FailCallback(Callback::kSubpixelSampleFloat, PF_Err_BAD_CALLBACK_PARAM);
  auto zero = [](const PF_PixelFloat& p) {
    return p.alpha == 0 && p.red == 0 && p.green == 0 && p.blue == 0;
  };
  // Reset to 7 before each call, so a zero can only come from the wrapper clearing it.
  PF_PixelFloat out{7, 7, 7, 7};
  shell::HostSample8(&rd, w8.def(), 0, 0, &out);
  EXPECT_TRUE(zero(out));
  out = PF_PixelFloat{7, 7, 7, 7};
  shell::HostSample8_BGRA(&rd, w8.def(), 0, 0, &out);
  EXPECT_TRUE(zero(out));
  out = PF_PixelFloat{7, 7, 7, 7};
  shell::HostSample16(&rd, w16.def(), 0, 0, &out);
  EXPECT_TRUE(zero(out));
  out = PF_PixelFloat{7, 7, 7, 7};
  shell::HostSampleFloat_BGRA(&rd, wf.def(), 0, 0, &out);
  EXPECT_TRUE(zero(out));
  EXPECT_EQ(host.SuitesHeld(), 0);
}

// A suite that is absent, or acquired as null, must make the wrapper throw
// PF_Err_BAD_CALLBACK_PARAM as a `PF_Err` exception. No suite may stay held and no sample may
// reach the host.
TEST_F(Sampling, MissingOrNullSuiteRaises516AndHoldsNothing) {
  World w(2, 2, Layout::kARGB128);
  const struct {
    const char* suite;
    void (*sample)(RD*, PF_LayerDef*, float, float, PF_PixelFloat*);
  } cases[] = {
      {kPFSampling8Suite, shell::HostSample8<RD>},
      {kPFSampling8Suite, shell::HostSample8_BGRA<RD>},
      {kPFSampling16Suite, shell::HostSample16<RD>},
      {kPFSamplingFloatSuite, shell::HostSampleFloat<RD>},
      {kPFSamplingFloatSuite, shell::HostSampleFloat_BGRA<RD>},
  };
  for (bool null_suite : {false, true}) {
    for (const auto& c : cases) {
      // Clears the fault set by the previous iteration, so only this case's suite is missing or
      // null.
      host.ClearFaults();
      if (null_suite)
        host.NullSuite(c.suite);
      else
        host.MissingSuite(c.suite);
      PF_PixelFloat out{};
      try {
        c.sample(&rd, w.def(), 0.5f, 0.5f, &out);
        // Reached only if the wrapper returned instead of throwing.
        ADD_FAILURE() << c.suite << ": no error raised";
      } catch (PF_Err e) {
        EXPECT_EQ(e, PF_Err_BAD_CALLBACK_PARAM) << c.suite;
      }
      EXPECT_EQ(host.SuitesHeld(), 0) << c.suite;
    }
  }
  // Across all ten attempts, no sample call may reach the host.
  EXPECT_TRUE(host.sample_calls().empty());
  EXPECT_EQ(host.Problems(), "");
}

// Four threads sample through the same `rd` and world at once. All 4 × 100 calls must be recorded,
// so the host's record has to tolerate concurrent callers.
TEST_F(Sampling, ConcurrentSamplesAreAllRecorded) {
  World w(8, 8, Layout::kARGB32);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        PF_PixelFloat out;
        shell::HostSample8(&rd, w.def(), float(t), float(i % 8), &out);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(host.sample_calls().size(), 400u);
  EXPECT_EQ(host.SuitesHeld(), 0);
}

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------
TEST(Writers, StoreTruncatedLowBitsInTheLayoutsOrder) {
  // `World(w, h, layout, padding, bottom-up)`: the ARGB world has 4 bytes of row padding, and the
  // BGRA world stores its rows bottom-up.
  World argb(3, 2, Layout::kARGB32, 4), bgra(3, 2, Layout::kBGRA8, 0, true);
  // The channels are scaled by 255 and truncated: 1.0 becomes 255, and 0.5 × 255 = 127.5 becomes
  // 127.
  const PF_PixelFloat p{1.0f, 0.5f, 0.2f, 0.0f};
  shell::SetPixel8(argb.def(), 2, 1, &p);
  shell::SetPixel8_BGRA(bgra.def(), 2, 1, &p);
  const PF_Pixel a = argb.P8(2, 1);
  EXPECT_EQ((std::vector<int>{a.alpha, a.red, a.green, a.blue}),
            (std::vector<int>{255, 127, 51, 0}));
  const simhost::BGRA8 b = bgra.B8(2, 1);
  EXPECT_EQ((std::vector<int>{b.blue, b.green, b.red, b.alpha}),
            (std::vector<int>{0, 51, 127, 255}));

  // No clamping: the low 8 bits of the truncated product.
  const PF_PixelFloat wrap{1.5f, -0.25f, 0.0f, 0.0f};
  shell::SetPixel8(argb.def(), 0, 0, &wrap);
  EXPECT_EQ(argb.P8(0, 0).alpha, 126);
  EXPECT_EQ(argb.P8(0, 0).red, 193);

  // The 16-bit writer scales by 32768, so 1.0 becomes 32768 and 0.5 becomes 16384.
  World w16(2, 2, Layout::kARGB64, 8, true);
  const PF_PixelFloat h{1.0f, 0.5f, 0.0f, 1.0f};
  shell::SetPixel16(w16.def(), 1, 1, &h);
  EXPECT_EQ(w16.P16(1, 1).alpha, 32768);
  EXPECT_EQ(w16.P16(1, 1).red, 16384);
  EXPECT_EQ(w16.P16(1, 1).blue, 32768);

  World f(2, 2, Layout::kARGB128, 16);
  shell::SetPixelFloat(f.def(), 1, 0, &wrap);
  // The float writer copies the pixel bit for bit, so the out-of-range 1.5 and −0.25 are kept
  // unchanged.
  EXPECT_EQ(std::memcmp(&f.PF(1, 0), &wrap, sizeof(wrap)), 0);

  // Only the addressed pixel changed; nothing outside the pixels was touched.
  EXPECT_EQ(argb.P8(1, 1).alpha, 0);
  EXPECT_EQ(bgra.B8(2, 0).alpha, 0);
  EXPECT_EQ(w16.P16(1, 0).alpha, 0);
  // The guards around each world's rows and padding must be unchanged after the writes.
  for (const World* w : {&argb, &bgra, &w16, &f}) EXPECT_TRUE(w->GuardsIntact());
}

// Runs with 16 bytes of row padding, both top-down and bottom-up.
TEST(Writers, FloatBGRARoundTripsThroughTheReaderAtAnyStride) {
  for (bool negative : {false, true}) {
    World w(3, 3, Layout::kBGRA32f, 16, negative);
    // The denormal and 1e20 would reveal any flush-to-zero or conversion on the way through,
    // because the comparison below is bitwise.
    const PF_PixelFloat p{0.75f, -2.0f, std::numeric_limits<float>::denorm_min(), 1e20f};
    shell::SetPixelFloat_BGRA(w.def(), 2, 2, &p);
    // `p`'s last field is blue and its first is alpha, so this checks that the writer reverses the
    // channel order into BGRA.
    EXPECT_EQ(w.BF(2, 2).blue, 1e20f);
    EXPECT_EQ(w.BF(2, 2).alpha, 0.75f);
    PF_PixelFloat back;
    shell::GetPixelFloat_BGRA(w.def(), 2, 2, &back);
    EXPECT_EQ(std::memcmp(&back, &p, sizeof(p)), 0) << negative;
    EXPECT_TRUE(w.GuardsIntact());
  }
}

}  // namespace
