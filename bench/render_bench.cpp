// Frames of qv-Mapvex Pro rendered through the simulated host: the smooth UV
// pass of a sphere over a 1024 x 1024 checker texture, default settings with
// the texture's corners and anchor on the texture, bilinear sampling.
//
// Arguments of each case: depth (8, 16, 32 for After Effects smart render;
// 108 for Premiere Pro 8-bit BGRA), frame height (1080 or 2160) and the
// number of threads the host iterates with. Counter "MP/s": megapixels
// rendered per second of wall time.
//
// QV_BENCH_PLUGIN in the environment names another plug-in file to measure
// (e.g. a build of an earlier revision), instead of this build's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/sim_host.h"
#include "tools/synthetic.h"

#ifndef QV_PRO_PLUGIN
#error "QV_PRO_PLUGIN must name the built plug-in file"
#endif

namespace {

constexpr int kPremiere8 = 108;
constexpr A_long kTexture = 1024;

void RenderFrame(benchmark::State& state) {
  const int depth = int(state.range(0));
  const A_long height = A_long(state.range(1));
  const A_long width = height * 16 / 9;
  const int threads = int(state.range(2));
  const bool premiere = depth == kPremiere8;

  using simhost::Layout;
  const Layout layout = premiere      ? Layout::kBGRA8
                        : depth == 8  ? Layout::kARGB32
                        : depth == 16 ? Layout::kARGB64
                                      : Layout::kARGB128;
  simhost::Host host(premiere ? simhost::Host::Premiere : simhost::Host::AfterEffects);
  host.SetThreadCount(threads);
  const char* other = std::getenv("QV_BENCH_PLUGIN");
  simhost::Plugin plugin = host.Load(other != nullptr && *other ? other : QV_PRO_PLUGIN);
  if (plugin.Register() || plugin.GlobalSetup() || plugin.ParamsSetup()) {
    state.SkipWithError("plug-in set-up failed");
    return;
  }
  simhost::Instance inst = plugin.NewInstance();
  if (inst.SequenceSetup()) {
    state.SkipWithError("sequence set-up failed");
    return;
  }
  simhost::World in{width, height, layout}, out{width, height, layout};
  simhost::World tex{kTexture, kTexture, premiere ? Layout::kARGB128 : layout};
  synth::FillSphereUV(in);
  synth::FillChecker(tex);
  inst.SetLayer(1, &tex);
  inst.params().SetPoint(10, 0, 0);
  inst.params().SetPoint(11, kTexture << 16, kTexture << 16);
  inst.params().SetPoint(12, (kTexture / 2) << 16, (kTexture / 2) << 16);

  for (auto _ : state) {
    const PF_Err err = premiere ? inst.Render(in, out) : inst.SmartRender(in, out);
    if (err) {
      state.SkipWithError(("render failed: " + std::to_string(err)).c_str());
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(double(width) * double(height) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(premiere      ? "Premiere 8-bit BGRA"
                             : depth == 32 ? "AE float"
                                           : "AE " + std::to_string(depth) + "-bit") +
                 ", " + std::to_string(width) + "x" + std::to_string(height) + ", " +
                 std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
  inst.SequenceSetdown();
  plugin.GlobalSetdown();
}

void Cases(benchmark::internal::Benchmark* b) {
  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  for (int depth : {8, 16, 32, kPremiere8})
    for (int height : {1080, 2160})
      for (int threads : {1, cores}) {
        b->Args({depth, height, threads});
        if (cores == 1) break;
      }
}

BENCHMARK(RenderFrame)
    ->Apply(Cases)
    ->ArgNames({"depth", "height", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
