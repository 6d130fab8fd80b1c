// The hostile sweep: every plug-in under both hosts, a fixed number of cases
// each decided from a fixed seed (random depths, settings far outside their
// ranges, popup values beyond the choices, points far out, world geometries
// with padded and bottom-up rows, texture layers of odd sizes and other
// depths), every world against guard pages. Each case must end with success
// or an error code, with nothing left checked out or held and nothing
// written outside the output's pixels.
//
// QV_HOSTILE_CASES=<n> runs n cases per plug-in and host instead of the
// default; QV_HOSTILE_ONLY=<i> runs case i alone and prints it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "tests/hostile/hostile_case.h"

namespace {

using hostile::Effect;
using simhost::Host;

constexpr std::uint64_t kSeed = 0x5EED0011u;
constexpr int kCases = 300;  // per plug-in and host
constexpr double kCaseSeconds = 20.0;

const hostile::Plugins& ThePlugins() {
  static const std::string paths[hostile::kEffectCount] = {QV_PRO_PLUGIN, QV_MAPVEX_PLUGIN,
                                                           QV_MATTE_PLUGIN};
  static const hostile::Plugins plugins(paths);
  return plugins;
}

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

struct SweepRun {
  Effect effect;
  Host::App app;
};

void PrintTo(const SweepRun& r, std::ostream* os) {
  *os << hostile::EffectName(r.effect)
      << (r.app == Host::Premiere ? " under Premiere Pro" : " under After Effects");
}

std::string RunName(const ::testing::TestParamInfo<SweepRun>& info) {
  static const char* const kNames[] = {"MapvexPro", "Mapvex", "Kovril"};
  return std::string(kNames[int(info.param.effect)]) +
         (info.param.app == Host::Premiere ? "Premiere" : "AfterEffects");
}

class HostileSweep : public ::testing::TestWithParam<SweepRun> {};

TEST_P(HostileSweep, EveryCaseEndsCleanly) {
  const SweepRun run = GetParam();
  const hostile::Plugins& plugins = ThePlugins();
  const long only = EnvNumber("QV_HOSTILE_ONLY", -1);
  const long cases = EnvNumber("QV_HOSTILE_CASES", kCases);
  hostile::Watchdog watchdog(kCaseSeconds);
  std::map<PF_Err, int> results;
  double slowest = 0.0;
  long slowest_case = -1;
  const auto start = std::chrono::steady_clock::now();

  for (long i = only >= 0 ? only : 0; i < (only >= 0 ? only + 1 : cases); ++i) {
    hostile::SeededChoices choices(kSeed + 0x1000003u * std::uint64_t(i) +
                                   0x100u * std::uint64_t(run.effect) + std::uint64_t(run.app));
    const hostile::Case k = hostile::Decide(plugins, run.effect, run.app, choices);
    const std::string what = "case " + std::to_string(i) + ": " + k.Describe(plugins);
    if (only >= 0) std::printf("%s\n", what.c_str());
    hostile::SetCrashNote(what);
    watchdog.Start(what);
    const auto t0 = std::chrono::steady_clock::now();
    const hostile::Outcome o = hostile::Render(plugins, k);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    watchdog.Stop();
    hostile::SetCrashNote("");
    EXPECT_EQ(o.problems, "") << what;
    ++results[o.err];
    if (seconds > slowest) slowest = seconds, slowest_case = i;
  }

  const double total =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string summary;
  for (const auto& r : results)
    summary += " " + std::to_string(r.first) + ":" + std::to_string(r.second);
  std::printf("%ld cases in %.2f s (slowest: case %ld, %.1f ms); results%s\n",
              only >= 0 ? 1L : cases, total, slowest_case, slowest * 1000.0, summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(, HostileSweep,
                         ::testing::Values(SweepRun{Effect::kMapvexPro, Host::AfterEffects},
                                           SweepRun{Effect::kMapvexPro, Host::Premiere},
                                           SweepRun{Effect::kMapvex, Host::AfterEffects},
                                           SweepRun{Effect::kMapvex, Host::Premiere},
                                           SweepRun{Effect::kKovril, Host::AfterEffects},
                                           SweepRun{Effect::kKovril, Host::Premiere}),
                         RunName);

}  // namespace
