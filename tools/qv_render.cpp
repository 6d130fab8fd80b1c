// qv_render: renders one frame of any of the effects' plug-in files through
// the simulated host and writes it as a PNG or PAM image.
//
//   qv_render [--plugin FILE] [--host ae|premiere] [--depth 8|16|32]
//             [--size WxH] [--texture N] [--threads N] [--plain]
//             [--set PARAM=VALUE]... [--point PARAM=X,Y]... [--color PARAM=R,G,B]...
//             [--out FILE.png|FILE.pam]
//   qv_render [--plugin FILE] [--host ae|premiere] --list
//
// The tool reads the effect's parameters from what the plug-in adds when the
// host asks for them, and feeds it what suits them:
// - an effect with a layer parameter (a UV remap) gets the UV pass of a
//   sphere as its input and an N x N checker in every layer parameter; its
//   points start at their default percentages of the checker, in pixels;
// - an effect without one (the position-pass matte) gets the position pass
//   of a sphere, and each colour parameter picks the position seen a little
//   above and left of the sphere's centre, so the matte shows there.
// PARAM is an index or a name (GROUP/NAME where a name occurs in several
// groups). --set takes the value as the host holds it, within the
// parameter's valid range (--list shows each range and default): checkboxes
// 0 or 1, popups 1 to the number of choices or a choice's name, sliders and
// angles as numbers. Prints the frame's FNV-1a 64 checksum and render time,
// and the values it chose for the points and colours left to it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/frame_checksum.h"
#include "host/sim_host.h"
#include "tools/image_file.h"
#include "tools/param_args.h"
#include "tools/synthetic.h"

#ifndef QV_DEFAULT_PLUGIN
#define QV_DEFAULT_PLUGIN ""
#endif

namespace {

// What the tool renders when not told otherwise.
constexpr long kDefaultDepth = 8, kDefaultWidth = 960, kDefaultHeight = 540, kDefaultTexture = 512,
               kDefaultThreads = 4;
std::string DefaultOut() { return imagefile::PngAvailable() ? "qv_render.png" : "qv_render.pam"; }

const char kUsage[] =
    "usage: qv_render [--plugin FILE] [--host ae|premiere] [--depth 8|16|32]\n"
    "                 [--size WxH] [--texture N] [--threads N] [--plain]\n"
    "                 [--set PARAM=VALUE]... [--point PARAM=X,Y]... [--color PARAM=R,G,B]...\n"
    "                 [--out FILE.png|FILE.pam]\n"
    "       qv_render [--plugin FILE] [--host ae|premiere] --list\n"
    "PARAM is a parameter's index or name; --list shows them with their ranges.\n"
    "--help describes every option and its default.\n";

void Help() {
  std::fputs(kUsage, stdout);
  std::printf(
      "\n"
      "  --plugin FILE        the plug-in file to render (default %s)\n"
      "  --host ae|premiere   the simulated host (default ae)\n"
      "  --depth 8|16|32      bits per channel, 32 being float (default %ld; Premiere Pro: 8 or "
      "32)\n"
      "  --size WxH           the frame's size in pixels, each 1 to 16384 (default %ldx%ld)\n"
      "  --texture N          the side of the checker in every layer parameter (default %ld)\n"
      "  --threads N          the host's render threads, 1 to 256 (default %ld)\n"
      "  --plain              the non-smart render command (default: smart render under\n"
      "                       After Effects; Premiere Pro always renders plainly)\n"
      "  --set PARAM=VALUE    a parameter's value as the host holds it (default: the\n"
      "                       parameter's own default, as --list shows)\n"
      "  --point PARAM=X,Y    a point in pixels (default: its default percentages of the\n"
      "                       checker)\n"
      "  --color PARAM=R,G,B  a colour, each 0 to 255 (default: the position pass's colour\n"
      "                       a little above and left of the sphere's centre)\n"
      "  --out FILE           a .png or .pam file, written whole or not at all (default %s)\n"
      "  --list               the effect's parameters: index, name, type, valid range,\n"
      "                       default and popup choices; renders nothing\n"
      "After a render the tool prints the frame's checksum and the values it chose for\n"
      "points and colours not given on the command line.\n",
      QV_DEFAULT_PLUGIN[0] != '\0' ? QV_DEFAULT_PLUGIN : "none: --plugin is needed", kDefaultDepth,
      kDefaultWidth, kDefaultHeight, kDefaultTexture, kDefaultThreads, DefaultOut().c_str());
}

int Usage(const std::string& msg) {
  if (!msg.empty()) std::fprintf(stderr, "qv_render: %s\n", msg.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// A refused parameter argument: the message alone, no usage text.
int Refuse(const std::string& option, const std::string& arg, const std::string& why) {
  std::fprintf(stderr, "qv_render: %s %s: %s\n", option.c_str(), arg.c_str(), why.c_str());
  return 2;
}

bool ParseInt(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "A,B" or "A,B,C": numbers separated by commas.
bool ParseNumbers(const std::string& text, size_t count, double* out) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t comma = i + 1 < count ? text.find(',', start) : text.size();
    if (comma == std::string::npos) return false;
    if (!qvparams::ParseNumber(text.substr(start, comma - start), &out[i])) return false;
    start = comma + 1;
  }
  return true;
}

struct ParamArg {
  std::string option, text;  // "--set", "Tile X=3"
};

struct Settings {
  struct Value {
    int index;
    double value;
  };
  struct Point {
    int index;
    double x, y;
  };
  struct Color {
    int index;
    PF_Pixel pixel;
  };
  std::vector<Value> values;
  std::vector<Point> points;
  std::vector<Color> colors;
};

// Checks every --set, --point and --color against the effect's parameters.
// Returns 0, or the exit code after printing why one is refused.
int Resolve(const std::vector<ParamArg>& args, const std::vector<qvparams::Param>& params,
            const std::string& effect, Settings* out) {
  for (const ParamArg& a : args) {
    std::string key, text, error;
    if (!qvparams::SplitKey(a.text, &key, &text)) {
      const char* form = a.option == "--set"     ? "PARAM=VALUE"
                         : a.option == "--point" ? "PARAM=X,Y"
                                                 : "PARAM=R,G,B";
      return Refuse(a.option, a.text, std::string("write it as ") + form);
    }
    const qvparams::Param* p = qvparams::Find(params, key, effect, &error);
    if (p == nullptr) return Refuse(a.option, a.text, error);
    const PF_ParamType type = p->def.param_type;
    const std::string idx = std::to_string(p->index);

    if (a.option == "--set") {
      double v = 0;
      if (!qvparams::ParseValue(*p, text, &v, &error)) return Refuse(a.option, a.text, error);
      out->values.push_back({p->index, v});
    } else if (a.option == "--point") {
      if (type != PF_Param_POINT)
        return Refuse(
            a.option, a.text,
            qvparams::Describe(*p) + " is not a point: use " +
                (type == PF_Param_COLOR ? "--color " + idx + "=R,G,B" : "--set " + idx + "=VALUE"));
      double xy[2];
      if (!ParseNumbers(text, 2, xy))
        return Refuse(a.option, a.text, qvparams::Name(*p) + " takes X,Y in pixels");
      // A 16.16 point holds -32768 to just below 32768 pixels.
      auto fits = [](double c) { return c >= -32768.0 && c * 65536.0 < 2147483647.5; };
      if (!fits(xy[0]) || !fits(xy[1]))
        return Refuse(a.option, a.text,
                      "X and Y of " + qvparams::Name(*p) + " are -32768 to 32767 pixels");
      out->points.push_back({p->index, xy[0], xy[1]});
    } else {
      if (type != PF_Param_COLOR)
        return Refuse(
            a.option, a.text,
            qvparams::Describe(*p) + " is not a colour: use " +
                (type == PF_Param_POINT ? "--point " + idx + "=X,Y" : "--set " + idx + "=VALUE"));
      double rgb[3];
      bool ok = ParseNumbers(text, 3, rgb);
      for (double c : rgb) ok = ok && c >= 0 && c <= 255 && c == std::floor(c);
      if (!ok)
        return Refuse(a.option, a.text,
                      qvparams::Name(*p) + " takes R,G,B, each a whole number 0 to 255");
      out->colors.push_back(
          {p->index, PF_Pixel{255, A_u_char(rgb[0]), A_u_char(rgb[1]), A_u_char(rgb[2])}});
    }
  }
  return 0;
}

bool HasType(const std::vector<qvparams::Param>& params, PF_ParamType type) {
  for (const qvparams::Param& p : params)
    if (p.def.param_type == type) return true;
  return false;
}

void List(const std::string& effect, const std::string& file,
          const std::vector<qvparams::Param>& params) {
  struct Row {
    std::string index, name, type, range, dflt;
  };
  std::vector<Row> rows{{"index", "name", "type", "valid range", "default"}};
  for (const qvparams::Param& p : params) {
    const bool end = p.def.param_type == PF_Param_GROUP_END;
    const bool group = end || p.def.param_type == PF_Param_GROUP_START;
    rows.push_back(
        {std::to_string(p.index),
         std::string(size_t(p.depth) * 2, ' ') + (end ? "(end of " + p.closes + ")" : p.name),
         qvparams::TypeName(p.def.param_type), group ? "" : qvparams::RangeText(p),
         group ? "" : qvparams::DefaultText(p)});
  }
  size_t w[4] = {0, 0, 0, 0};
  for (const Row& r : rows) {
    w[0] = std::max(w[0], r.index.size()), w[1] = std::max(w[1], r.name.size());
    w[2] = std::max(w[2], r.type.size()), w[3] = std::max(w[3], r.range.size());
  }
  std::printf("%s (%s): parameters 1 to %d; 0 is the input layer\n", effect.c_str(), file.c_str(),
              int(params.size()));
  for (const Row& r : rows) {
    std::string line = std::string(w[0] - r.index.size(), ' ') + r.index + "  " + r.name +
                       std::string(w[1] - r.name.size() + 2, ' ') + r.type +
                       std::string(w[2] - r.type.size() + 2, ' ') + r.range +
                       std::string(w[3] - r.range.size() + 2, ' ') + r.dflt;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
  if (HasType(params, PF_Param_LAYER))
    std::printf(
        "The tool renders the UV pass of a sphere with the checker texture in every layer\n"
        "parameter; points start at their default percentages of the texture.\n");
  else
    std::printf(
        "The tool renders the position pass of a sphere; colour parameters start at a\n"
        "position on the sphere.\n");
}

// The file to load for a --plugin argument: a bare file name that exists in
// the current folder is that file (the loader would search the library path
// for a name without a folder).
std::string LoadablePath(const std::string& file) {
#ifdef _WIN32
  const bool bare = file.find_first_of("/\\:") == std::string::npos;
  const char* here = ".\\";
#else
  const bool bare = file.find('/') == std::string::npos;
  const char* here = "./";
#endif
  std::error_code ec;
  return bare && std::filesystem::is_regular_file(file, ec) ? here + file : file;
}

std::string FrameText(long width, long height, long depth) {
  return std::to_string(width) + "x" + std::to_string(height) + " " +
         (depth == 32 ? std::string("float") : std::to_string(depth) + "-bit");
}

std::string Mebibytes(double bytes) {
  char text[40];
  std::snprintf(text, sizeof text, "%.0f MiB", bytes / 1048576.0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // Past a file size limit, writing fails with an error instead of ending the
  // process, so that the unfinished image is removed.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::string plugin = QV_DEFAULT_PLUGIN;
  std::string out = DefaultOut();
  bool premiere = false, plain = false, list = false;
  long depth = kDefaultDepth, width = kDefaultWidth, height = kDefaultHeight,
       texture = kDefaultTexture, threads = kDefaultThreads;
  std::vector<ParamArg> paramArgs;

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
    } else if (a == "--list") {
      list = true;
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
    } else if (a == "--set" || a == "--point" || a == "--color") {
      if (!need())
        return Usage(a + " needs PARAM=" +
                     (a == "--set"     ? "VALUE"
                      : a == "--point" ? "X,Y"
                                       : "R,G,B"));
      paramArgs.push_back({a, v});
    } else if (a == "--help" || a == "-h") {
      Help();
      return 0;
    } else {
      return Usage("unknown argument " + a);
    }
  }
  if (plugin.empty()) return Usage("no plug-in file given");
  if (premiere && depth == 16)
    return Usage("Premiere Pro renders 8-bit or float BGRA (depth 8 or 32)");
  imagefile::Format format = imagefile::Format::kPng;
  if (!list && !imagefile::FormatOf(out, &format)) return Usage("--out names a .png or .pam file");
  if (!list && format == imagefile::Format::kPng && !imagefile::PngAvailable())
    return Usage("this build writes no PNG files (built without libpng): name a .pam file");

  using simhost::Layout;
  const Layout layout = premiere ? (depth == 8 ? Layout::kBGRA8 : Layout::kBGRA32f)
                                 : (depth == 8    ? Layout::kARGB32
                                    : depth == 16 ? Layout::kARGB64
                                                  : Layout::kARGB128);
  const Layout texLayout = premiere ? Layout::kARGB128 : layout;

  try {
    simhost::Host host(premiere ? simhost::Host::Premiere : simhost::Host::AfterEffects);
    host.SetThreadCount(int(threads));
    simhost::Plugin p = host.Load(LoadablePath(plugin));
    PF_Err err = p.Register();
    if (!err) err = p.GlobalSetup();
    if (!err) err = p.ParamsSetup();
    if (err) {
      std::fprintf(stderr, "qv_render: set-up failed with error %d\n", int(err));
      return 1;
    }
    const std::string effect = p.registrations().empty() ? plugin : p.registrations().front().name;
    const std::vector<qvparams::Param> params = qvparams::FromRecorded(p.added_params());
    if (list) {
      List(effect, plugin, params);
      p.GlobalSetdown();
      return 0;
    }
    Settings settings;
    if (const int code = Resolve(paramArgs, params, effect, &settings)) return code;

    simhost::Instance inst = p.NewInstance();
    if ((err = inst.SequenceSetup()) != PF_Err_NONE) {
      std::fprintf(stderr, "qv_render: sequence set-up failed with error %d\n", int(err));
      return 1;
    }
    // What suits the effect: a UV pass and a texture for an effect that takes
    // a layer, a position pass for one that doesn't.
    const bool uvPass = HasType(params, PF_Param_LAYER);
    std::unique_ptr<simhost::World> inWorld, frameWorld, texWorld;
    try {
      inWorld = std::make_unique<simhost::World>(A_long(width), A_long(height), layout);
      frameWorld = std::make_unique<simhost::World>(A_long(width), A_long(height), layout);
      texWorld = std::make_unique<simhost::World>(uvPass ? A_long(texture) : 0,
                                                  uvPass ? A_long(texture) : 0, texLayout);
    } catch (const std::bad_alloc&) {
      const double bytes = double(width) * double(height) * simhost::PixelSize(layout);
      std::fprintf(stderr,
                   "qv_render: not enough memory for a %s frame: its input and output "
                   "take %s each%s\n",
                   FrameText(width, height, depth).c_str(), Mebibytes(bytes).c_str(),
                   uvPass ? (", the texture " + Mebibytes(double(texture) * double(texture) *
                                                          simhost::PixelSize(texLayout)))
                                .c_str()
                          : "");
      return 1;
    }
    simhost::World& in = *inWorld;
    simhost::World& frame = *frameWorld;
    simhost::World& tex = *texWorld;
    if (uvPass) {
      synth::FillSphereUV(in);
      synth::FillChecker(tex);
    } else {
      synth::FillSpherePosition(in);
    }
    const auto fixed = [](double v) { return PF_Fixed(std::lround(v * 65536.0)); };
    // The eyedropper of the colour parameters: the input pixel a little above
    // and left of the centre (on the sphere, whose radius is 0.45 of the
    // frame's smaller side), to 8 bits.
    const double reach = 0.45 * 0.35 * double(std::min(width, height));
    const A_long pickX = A_long(double(width) * 0.5 - reach);
    const A_long pickY = A_long(double(height) * 0.5 - reach);
    float picked[4] = {0, 0, 0, 0};
    synth::Get(in, pickX, pickY, picked);
    const auto to8 = [](float c) {
      return A_u_char(std::lround(std::fmin(std::fmax(double(c), 0.0), 1.0) * 255.0));
    };
    // The values chosen here for parameters that no argument sets, printed
    // after the render ("12 Anchor = 256,256 ...").
    std::vector<std::string> chosen;
    const auto given = [&](int index) {
      for (const auto& pt : settings.points)
        if (pt.index == index) return true;
      for (const auto& c : settings.colors)
        if (c.index == index) return true;
      return false;
    };
    char line[200];
    for (const qvparams::Param& q : params) {
      if (q.def.param_type == PF_Param_LAYER) {
        inst.SetLayer(q.index, &tex);
      } else if (q.def.param_type == PF_Param_POINT && uvPass) {
        const double px = double(q.def.u.td.x_dephault) / 65536.0;
        const double py = double(q.def.u.td.y_dephault) / 65536.0;
        const double x = px / 100.0 * double(texture);
        const double y = py / 100.0 * double(texture);
        inst.params().SetPoint(q.index, fixed(x), fixed(y));
        std::snprintf(line, sizeof line, "%d %s = %g,%g pixels (%g%%, %g%% of the %ldx%ld checker)",
                      q.index, q.name.c_str(), x, y, px, py, texture, texture);
        if (!given(q.index)) chosen.push_back(line);
      } else if (q.def.param_type == PF_Param_COLOR) {
        const PF_Pixel c{255, to8(picked[1]), to8(picked[2]), to8(picked[3])};
        inst.params().SetColor(q.index, c);
        std::snprintf(line, sizeof line, "%d %s = %d,%d,%d (the input's colour at pixel %ld,%ld)",
                      q.index, q.name.c_str(), int(c.red), int(c.green), int(c.blue), long(pickX),
                      long(pickY));
        if (!given(q.index)) chosen.push_back(line);
      }
    }
    for (const auto& pt : settings.points)
      inst.params().SetPoint(pt.index, fixed(pt.x), fixed(pt.y));
    for (const auto& c : settings.colors) inst.params().SetColor(c.index, c.pixel);
    for (const auto& s : settings.values) inst.SetValue(s.index, s.value);

    const auto t0 = std::chrono::steady_clock::now();
    err = (premiere || plain) ? inst.Render(in, frame) : inst.SmartRender(in, frame);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    inst.SequenceSetdown();
    p.GlobalSetdown();
    if (err) {
      const std::string why =
          err == PF_Err_OUT_OF_MEMORY
              ? " (out of memory, for a " + FrameText(width, height, depth) + " frame)"
              : "";
      std::fprintf(stderr, "qv_render: render failed with error %d%s\n", int(err), why.c_str());
      return 1;
    }
    if (!host.Clean()) {
      std::fprintf(stderr, "qv_render: the host found problems: %s\n", host.Problems().c_str());
      return 1;
    }
    std::string error;
    if (!imagefile::Write(frame, out, format, depth == 8 ? 8 : 16, &error)) {
      std::fprintf(stderr, "qv_render: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: %s, %ldx%ld, %s %ld-bit, %.1f ms, checksum 0x%016llx\n", out.c_str(),
                effect.c_str(), width, height, premiere ? "Premiere Pro" : "After Effects", depth,
                ms, static_cast<unsigned long long>(simhost::FrameChecksum(frame)));
    if (!chosen.empty()) {
      std::printf("values the tool chose:\n");
      for (const std::string& c : chosen) std::printf("  %s\n", c.c_str());
    }
    if (uvPass && premiere)
      std::printf(
          "note: under Premiere Pro the UV remap samples its own input layer, not the texture\n"
          "layer, so the frame shows no checker\n");
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qv_render: out of memory while rendering a %s frame\n",
                 FrameText(width, height, depth).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_render: %s\n", e.what());
    return 1;
  }
  return 0;
}
