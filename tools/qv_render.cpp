// qv_render: renders one frame of a UV remap plug-in file through the
// simulated host and writes it as an image.
//
// The input layer is the smooth UV pass of a sphere, the texture a checker.
//
//   qv_render [--plugin FILE] [--host ae|premiere] [--depth 8|16|32]
//             [--size WxH] [--texture N] [--threads N] [--plain]
//             [--set INDEX=VALUE]... [--point INDEX=X,Y]... [--out FILE.pam]
//
// The texture's corners (parameters 10 and 11) start at the texture's own
// corners and the anchor (12) at its centre, in pixels; --point moves them.
// --set gives parameter INDEX the VALUE as the host would hold it: checkbox
// and popup values as integers, sliders and angles as shown in the effect's
// controls (percent sliders in percent). Prints the frame's FNV-1a 64
// checksum and the render time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/frame_checksum.h"
#include "host/sim_host.h"
#include "tools/synthetic.h"

#ifndef QV_DEFAULT_PLUGIN
#define QV_DEFAULT_PLUGIN ""
#endif

namespace {

int Usage(const char* msg) {
  if (msg != nullptr) std::fprintf(stderr, "qv_render: %s\n", msg);
  std::fprintf(stderr,
               "usage: qv_render [--plugin FILE] [--host ae|premiere] [--depth 8|16|32]\n"
               "                 [--size WxH] [--texture N] [--threads N] [--plain]\n"
               "                 [--set INDEX=VALUE]... [--point INDEX=X,Y]... [--out FILE.pam]\n");
  return 2;
}

bool ParseInt(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin = QV_DEFAULT_PLUGIN, out = "qv_render.pam";
  bool premiere = false, plain = false;
  long depth = 8, width = 960, height = 540, texture = 512, threads = 4;
  std::vector<std::pair<long, double>> sets;
  struct Point {
    long index;
    double x, y;
  };
  std::vector<Point> points;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto need = [&]() -> const char* {
      if (v == nullptr) return nullptr;
      ++i;
      return v;
    };
    if (a == "--plain") {
      plain = true;
    } else if (a == "--plugin") {
      if (!need()) return Usage("--plugin needs a file");
      plugin = v;
    } else if (a == "--out") {
      if (!need()) return Usage("--out needs a file");
      out = v;
    } else if (a == "--host") {
      if (!need()) return Usage("--host needs ae or premiere");
      if (std::strcmp(v, "ae") == 0)
        premiere = false;
      else if (std::strcmp(v, "premiere") == 0)
        premiere = true;
      else
        return Usage("--host is ae or premiere");
    } else if (a == "--depth") {
      if (!need() || !ParseInt(v, 8, 32, &depth) || (depth != 8 && depth != 16 && depth != 32))
        return Usage("--depth is 8, 16 or 32");
    } else if (a == "--size") {
      if (!need()) return Usage("--size needs WxH");
      const char* x = std::strchr(v, 'x');
      if (x == nullptr) return Usage("--size is WxH");
      const std::string w(v, x);
      if (!ParseInt(w.c_str(), 1, 16384, &width) || !ParseInt(x + 1, 1, 16384, &height))
        return Usage("--size is WxH, each 1 to 16384");
    } else if (a == "--texture") {
      if (!need() || !ParseInt(v, 1, 16384, &texture)) return Usage("--texture is 1 to 16384");
    } else if (a == "--threads") {
      if (!need() || !ParseInt(v, 1, 256, &threads)) return Usage("--threads is 1 to 256");
    } else if (a == "--set") {
      if (!need()) return Usage("--set needs INDEX=VALUE");
      const char* eq = std::strchr(v, '=');
      long index = 0;
      if (eq == nullptr || !ParseInt(std::string(v, eq).c_str(), 1, 1000, &index))
        return Usage("--set is INDEX=VALUE");
      char* end = nullptr;
      const double value = std::strtod(eq + 1, &end);
      if (end == eq + 1 || *end != '\0') return Usage("--set VALUE is a number");
      sets.emplace_back(index, value);
    } else if (a == "--point") {
      if (!need()) return Usage("--point needs INDEX=X,Y");
      const char* eq = std::strchr(v, '=');
      long index = 0;
      if (eq == nullptr || !ParseInt(std::string(v, eq).c_str(), 1, 1000, &index))
        return Usage("--point is INDEX=X,Y");
      char* end = nullptr;
      const double x = std::strtod(eq + 1, &end);
      if (end == eq + 1 || *end != ',') return Usage("--point is INDEX=X,Y");
      const char* ys = end + 1;
      const double y = std::strtod(ys, &end);
      if (end == ys || *end != '\0') return Usage("--point is INDEX=X,Y");
      // A 16.16 point holds whole pixels from -32768 to 32767.
      if (!(x >= -32768.0 && x < 32768.0 && y >= -32768.0 && y < 32768.0))
        return Usage("--point X and Y are -32768 to 32767 pixels");
      points.push_back(Point{index, x, y});
    } else if (a == "--help" || a == "-h") {
      return Usage(nullptr);
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }
  if (plugin.empty()) return Usage("no plug-in file given");
  if (premiere && depth == 16)
    return Usage("Premiere Pro renders 8-bit or float BGRA (depth 8 or 32)");

  using simhost::Layout;
  const Layout layout = premiere ? (depth == 8 ? Layout::kBGRA8 : Layout::kBGRA32f)
                                 : (depth == 8    ? Layout::kARGB32
                                    : depth == 16 ? Layout::kARGB64
                                                  : Layout::kARGB128);
  const Layout texLayout = premiere ? Layout::kARGB128 : layout;

  try {
    simhost::Host host(premiere ? simhost::Host::Premiere : simhost::Host::AfterEffects);
    host.SetThreadCount(int(threads));
    simhost::Plugin p = host.Load(plugin);
    PF_Err err = p.Register();
    if (!err) err = p.GlobalSetup();
    if (!err) err = p.ParamsSetup();
    if (err) {
      std::fprintf(stderr, "qv_render: set-up failed with error %d\n", int(err));
      return 1;
    }
    simhost::Instance inst = p.NewInstance();
    if ((err = inst.SequenceSetup()) != PF_Err_NONE) {
      std::fprintf(stderr, "qv_render: sequence set-up failed with error %d\n", int(err));
      return 1;
    }
    simhost::World in{A_long(width), A_long(height), layout};
    simhost::World frame{A_long(width), A_long(height), layout};
    simhost::World tex{A_long(texture), A_long(texture), texLayout};
    synth::FillSphereUV(in);
    synth::FillChecker(tex);
    inst.SetLayer(1, &tex);
    const auto fixed = [](double v) { return PF_Fixed(v * 65536.0); };
    inst.params().SetPoint(10, 0, 0);
    inst.params().SetPoint(11, fixed(double(texture)), fixed(double(texture)));
    inst.params().SetPoint(12, fixed(double(texture / 2)), fixed(double(texture / 2)));
    for (const Point& pt : points) {
      if (pt.index >= p.num_params()) {
        std::fprintf(stderr, "qv_render: the effect has no parameter %ld\n", pt.index);
        return 2;
      }
      inst.params().SetPoint(int(pt.index), fixed(pt.x), fixed(pt.y));
    }
    for (const auto& s : sets) {
      if (s.first >= p.num_params()) {
        std::fprintf(stderr, "qv_render: the effect has no parameter %ld\n", s.first);
        return 2;
      }
      inst.SetValue(int(s.first), s.second);
    }

    const auto t0 = std::chrono::steady_clock::now();
    err = (premiere || plain) ? inst.Render(in, frame) : inst.SmartRender(in, frame);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    inst.SequenceSetdown();
    p.GlobalSetdown();
    if (err) {
      std::fprintf(stderr, "qv_render: render failed with error %d\n", int(err));
      return 1;
    }
    if (!synth::WritePam(frame, out)) {
      std::fprintf(stderr, "qv_render: can't write %s\n", out.c_str());
      return 1;
    }
    std::printf("%s: %ldx%ld, %s %ld-bit, %.1f ms, checksum 0x%016llx\n", out.c_str(), width,
                height, premiere ? "Premiere Pro" : "After Effects", depth, ms,
                static_cast<unsigned long long>(simhost::FrameChecksum(frame)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_render: %s\n", e.what());
    return 1;
  }
  return 0;
}
