// libFuzzer target: one render per input. The input's bytes choose the
// plug-in (of three), the host, the depth, every parameter's value, the
// worlds' geometry (size, row padding, bottom-up rows, which end sits
// against a guard page) and the texture layer's size and depth; the
// simulated host renders the case through the plug-in file's exported entry
// point in guard-paged worlds. A fault, a sanitizer report, a result that is
// not an error code, anything left checked out or held, or a write outside
// the output's pixels ends the run as a finding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/hostile/hostile_case.h"

namespace {

const hostile::Plugins* g_plugins = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Loaded once, before the first input, so their coverage counts from the
  // start; each case's host loads them again cheaply.
  static const std::string paths[hostile::kEffectCount] = {QV_PRO_PLUGIN, QV_MAPVEX_PLUGIN,
                                                           QV_MATTE_PLUGIN};
  static const hostile::Plugins plugins(paths);
  g_plugins = &plugins;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // QV_FUZZ_DESCRIBE=1 prints every case before it renders, once.
  static const bool describe_all = std::getenv("QV_FUZZ_DESCRIBE") != nullptr;
  hostile::ByteChoices choices(data, size);
  const auto effect = hostile::Effect(choices.Below(hostile::kEffectCount));
  const auto app = choices.Below(2) == 0 ? simhost::Host::AfterEffects : simhost::Host::Premiere;
  hostile::Case k = hostile::Decide(*g_plugins, effect, app, choices);
  // One render thread: the fuzzer hunts memory faults and undefined
  // behaviour; threaded renders are the sweep's, under ThreadSanitizer too.
  k.threads = 1;
  const std::string what = k.Describe(*g_plugins);
  // libFuzzer runs an input a second time straight after the first when the
  // first left more allocations than it freed (to tell a leak from a cache):
  // that run is not a new case.
  static std::vector<std::uint8_t> last;
  const bool again = last.size() == size && std::equal(data, data + size, last.begin());
  if (describe_all && !again) std::fprintf(stderr, "%s\n", what.c_str());
  if (describe_all) last.assign(data, data + size);
  hostile::SetCrashNote(what);
  const hostile::Outcome o = hostile::Render(*g_plugins, k);
  hostile::SetCrashNote("");
  if (!o.problems.empty()) {
    std::fprintf(stderr, "\n*** %s\n%s", what.c_str(), o.problems.c_str());
    std::abort();
  }
  return 0;
}
