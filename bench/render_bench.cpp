// Frames of qv-Mapvex Pro rendered through the simulated host, timed in the
// same run against OpenCV's per-frame remap pipeline on the same frames.
//
// The frame: the smooth UV pass of a sphere over a 1024 x 1024 checker
// texture, the texture's corners and anchor on the texture, bilinear sampling,
// Final view. With these settings every output pixel is the texture sampled
// bilinearly at (W * U, H * (1 - V)), U and V being the UV pass's red and
// green. OpenCV's pipeline does the same work the way an OpenCV program does
// it each frame: build the two float maps from the UV pass (in parallel, as
// cv::remap itself runs), then cv::remap with INTER_LINEAR and a transparent
// black border, at the frame's depth.
//
// Every case is measured in interleaved rounds: each round times a sample of
// ours and a sample of the peer back to back (the order alternating), each
// sample being enough whole frames to last --min-time. Rates and ratios are
// medians over the rounds; a ratio is taken within each round, so a slower
// moment of a shared machine weighs on both sides of it alike.
//
//   qv_render_bench [--rounds N] [--min-time SECONDS] [--filter TEXT]
//
// --filter keeps the rows whose text contains TEXT (e.g. "2160", "16-bit",
// "1 thread", "tiles"). QV_BENCH_PLUGIN in the environment names another
// plug-in file to measure (e.g. a build of an earlier revision).
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/sim_host.h"
#include "shell/cpu.h"
#include "tools/synthetic.h"
#include "uv_remap/pro/settings.h"

#ifndef QV_PRO_PLUGIN
#error "QV_PRO_PLUGIN must name the built plug-in file"
#endif

namespace {

using simhost::Layout;
using simhost::World;
using namespace uvremap_pro;

constexpr A_long kTexture = 1024;

struct Options {
  int rounds = 5;
  double minTime = 0.25;  // seconds per sample
  std::string filter;
};

// ---- timing ---------------------------------------------------------------

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Renders whole frames: one sample is `frames` of them.
class Side {
 public:
  explicit Side(std::function<void()> frame) : frame_(std::move(frame)) {}

  // Warms up with one frame, then sizes a sample to last at least minTime.
  void Calibrate(double minTime) {
    frame_();
    const double t0 = Now();
    frame_();
    const double once = std::max(Now() - t0, 1e-6);
    frames_ = std::max(1, int(std::ceil(minTime / once)));
  }
  // Seconds per frame over one sample.
  double Sample() {
    const double t0 = Now();
    for (int i = 0; i < frames_; ++i) frame_();
    return (Now() - t0) / frames_;
  }

 private:
  std::function<void()> frame_;
  int frames_ = 1;
};

struct Result {
  double oursMps, peerMps;         // medians
  double ratio, ratioLo, ratioHi;  // ours / peer: median, lowest, highest round
};

Result Interleave(Side& ours, Side& peer, double megapixels, const Options& opt) {
  ours.Calibrate(opt.minTime);
  peer.Calibrate(opt.minTime);
  std::vector<double> a, b, r;
  for (int round = 0; round < opt.rounds; ++round) {
    double ta, tb;
    if (round % 2 == 0) {
      ta = ours.Sample();
      tb = peer.Sample();
    } else {
      tb = peer.Sample();
      ta = ours.Sample();
    }
    a.push_back(megapixels / ta);
    b.push_back(megapixels / tb);
    r.push_back(tb / ta);
  }
  return {Median(a), Median(b), Median(r), *std::min_element(r.begin(), r.end()),
          *std::max_element(r.begin(), r.end())};
}

// ---- our side: the plug-in through the simulated host ---------------------

enum class Depth { k8, k16, kFloat, kPremiere8 };

const char* DepthName(Depth d) {
  switch (d) {
    case Depth::k8:
      return "AE 8-bit";
    case Depth::k16:
      return "AE 16-bit";
    case Depth::kFloat:
      return "AE float";
    case Depth::kPremiere8:
      return "Premiere 8-bit BGRA";
  }
  return "";
}

Layout FrameLayout(Depth d) {
  switch (d) {
    case Depth::k8:
      return Layout::kARGB32;
    case Depth::k16:
      return Layout::kARGB64;
    case Depth::kFloat:
      return Layout::kARGB128;
    case Depth::kPremiere8:
      return Layout::kBGRA8;
  }
  return Layout::kOther;
}

// One host with the plug-in loaded and one instance set up; one Host lives
// at a time in a process, so the After Effects and Premiere Pro rows each
// get theirs in turn.
class OurHost {
 public:
  OurHost(simhost::Host::App app, const std::string& file) : host_(app) {
    plugin_ = host_.Load(file);
    if (plugin_.Register() || plugin_.GlobalSetup() || plugin_.ParamsSetup())
      throw std::runtime_error("plug-in set-up failed");
    inst_ = plugin_.NewInstance();
    if (inst_.SequenceSetup()) throw std::runtime_error("sequence set-up failed");
  }
  ~OurHost() {
    inst_.SequenceSetdown();
    plugin_.GlobalSetdown();
  }
  OurHost(const OurHost&) = delete;
  OurHost& operator=(const OurHost&) = delete;

  bool premiere() const { return host_.app() == simhost::Host::Premiere; }
  void SetThreads(int n) { host_.SetThreadCount(n); }

  // The default settings with the texture `tex` placed over the whole frame
  // of texture: corners (0, 0) and (W, H), anchor at the centre.
  simhost::ParamSet Defaults(World* tex) {
    simhost::ParamSet p = inst_.params();
    p.SetLayer(UVREMAP_TEXTURE_IMAGE, tex);
    p.SetPoint(UVREMAP_TOP_LEFT_CORNER, 0, 0);
    p.SetPoint(UVREMAP_BOTTOM_RIGHT_CORNER, tex->width() << 16, tex->height() << 16);
    p.SetPoint(UVREMAP_ANCHOR, (tex->width() / 2) << 16, (tex->height() / 2) << 16);
    return p;
  }

  void Render(World& in, World& out, const simhost::ParamSet& values) {
    const PF_Err err =
        premiere() ? inst_.Render(in, out, &values) : inst_.SmartRender(in, out, &values);
    if (err) throw std::runtime_error("render failed with error " + std::to_string(err));
  }

 private:
  simhost::Host host_;
  simhost::Plugin plugin_;
  simhost::Instance inst_;
};

// ---- the peer: OpenCV's per-frame pipeline ---------------------------------

cv::Mat Wrap(World& w, int depth) {
  return cv::Mat(int(w.height()), int(w.width()), CV_MAKETYPE(depth, 4), w.def()->data,
                 size_t(w.rowbytes()));
}

class Peer {
 public:
  // `uv`: the UV pass (its red and green channel at redIndex, greenIndex, in
  // `white` units); `tex`: the texture, of the output's type.
  Peer(World& uv, int redIndex, int greenIndex, World& tex, int cvDepth, double white)
      : uv_(Wrap(uv, cvDepth)),
        tex_(Wrap(tex, cvDepth)),
        mapX_(uv_.rows, uv_.cols, CV_32FC1),
        mapY_(uv_.rows, uv_.cols, CV_32FC1),
        out_(uv_.rows, uv_.cols, tex_.type()),
        red_(redIndex),
        green_(greenIndex),
        scaleX_(float(tex_.cols / white)),
        scaleY_(float(tex_.rows / white)),
        height_(float(tex_.rows)) {}

  void Frame() {
    switch (uv_.depth()) {
      case CV_8U:
        BuildMaps<std::uint8_t>();
        break;
      case CV_16U:
        BuildMaps<std::uint16_t>();
        break;
      default:
        BuildMaps<float>();
        break;
    }
    cv::remap(tex_, out_, mapX_, mapY_, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  }
  const cv::Mat& out() const { return out_; }

 private:
  // x = W * U, y = H * (1 - V): the default placement with V inverted.
  template <class T>
  void BuildMaps() {
    cv::parallel_for_(cv::Range(0, uv_.rows), [this](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        const T* p = uv_.ptr<T>(y);
        float* mx = mapX_.ptr<float>(y);
        float* my = mapY_.ptr<float>(y);
        for (int x = 0; x < uv_.cols; ++x, p += 4) {
          mx[x] = float(p[red_]) * scaleX_;
          my[x] = height_ - float(p[green_]) * scaleY_;
        }
      }
    });
  }

  cv::Mat uv_, tex_, mapX_, mapY_, out_;
  int red_, green_;
  float scaleX_, scaleY_, height_;
};

// Share of the sphere's pixels whose red, green and blue agree within 1 % of
// white in our frame and the peer's: a guard that both sides draw the same
// picture. Counted where 0 < U < 1 and 0 < V < 1 (After Effects frames, red
// and green at 1 and 2); at U or V of exactly 0 or 1, as on the background,
// the tiles wrap to the texture's first column or row, where the peer's
// border gives transparent black.
double Agreement(World& uv, World& ours, const cv::Mat& peer, int cvDepth, double white) {
  cv::Mat fu, fa, fb;
  Wrap(uv, cvDepth).convertTo(fu, CV_32F);
  Wrap(ours, cvDepth).convertTo(fa, CV_32F);
  peer.convertTo(fb, CV_32F);
  const auto inside = [white](float c) { return c > 0.0f && c < white; };
  long long good = 0, counted = 0;
  for (int y = 0; y < fa.rows; ++y) {
    const float* u = fu.ptr<float>(y);
    const float* p = fa.ptr<float>(y);
    const float* q = fb.ptr<float>(y);
    for (int x = 0; x < fa.cols; ++x) {
      if (!inside(u[4 * x + 1]) || !inside(u[4 * x + 2])) continue;
      bool ok = true;
      for (int c = 1; c < 4; ++c)  // A, R, G, B: alpha is the UV pass's in ours
        ok = ok && std::fabs(p[4 * x + c] - q[4 * x + c]) <= 0.01 * white;
      good += ok;
      ++counted;
    }
  }
  return counted ? 100.0 * double(good) / double(counted) : 0.0;
}

// ---- the table -------------------------------------------------------------

std::string Threads(int n) { return std::to_string(n) + (n == 1 ? " thread" : " threads"); }

std::string Size(int height) {
  return std::to_string(height * 16 / 9) + "x" + std::to_string(height);
}

bool Wanted(const Options& opt, const std::string& row) {
  return opt.filter.empty() || row.find(opt.filter) != std::string::npos;
}

void PrintResult(const std::string& row, const Result& r) {
  std::printf("%-58s %9.1f %9.1f   %5.2fx  (%.2f-%.2f)\n", row.c_str(), r.oursMps, r.peerMps,
              r.ratio, r.ratioLo, r.ratioHi);
  std::fflush(stdout);
}

struct Scaling {
  std::string what;
  double ours1 = 0, oursN = 0, peer1 = 0, peerN = 0;
};

// Default Final view against OpenCV, at every depth, both frame sizes, one
// thread and all cores (Premiere Pro: one thread, its rows run in order on
// the calling thread).
void PeerRows(OurHost& host, const std::vector<Depth>& depths, int cores, int cvThreads,
              const Options& opt, std::vector<Scaling>* scaling) {
  for (Depth depth : depths) {
    const bool premiere = depth == Depth::kPremiere8;
    const int cvDepth = depth == Depth::k8 || premiere ? CV_8U
                        : depth == Depth::k16          ? CV_16U
                                                       : CV_32F;
    const double white = cvDepth == CV_8U ? 255.0 : cvDepth == CV_16U ? 32768.0 : 1.0;
    for (int height : {1080, 2160}) {
      std::vector<int> threads = {1};
      if (cores > 1 && !premiere) threads.push_back(cores);
      std::vector<std::string> rows;
      for (int n : threads)
        rows.push_back(std::string(DepthName(depth)) + "  " + Size(height) + "  " + Threads(n) +
                       (premiere ? " (by design)" : ""));
      if (std::none_of(rows.begin(), rows.end(),
                       [&](const std::string& s) { return Wanted(opt, s); }))
        continue;

      const A_long h = height, w = height * 16 / 9;
      World in{w, h, FrameLayout(depth)}, out{w, h, FrameLayout(depth)};
      // Premiere Pro hands the texture layer over as float; the peer remaps
      // an 8-bit texture into the 8-bit frame.
      World tex{kTexture, kTexture, premiere ? Layout::kARGB128 : FrameLayout(depth)};
      World peerTex{kTexture, kTexture, premiere ? Layout::kARGB32 : FrameLayout(depth)};
      synth::FillSphereUV(in);
      synth::FillChecker(tex);
      synth::FillChecker(peerTex);
      const simhost::ParamSet values = host.Defaults(&tex);
      // BGRA keeps red at byte 2 and green at 1; ARGB at 1 and 2.
      Peer peer(in, premiere ? 2 : 1, premiere ? 1 : 2, peerTex, cvDepth, white);
      Side ours([&] { host.Render(in, out, values); });
      Side theirs([&] { peer.Frame(); });

      bool ran = false;
      for (size_t i = 0; i < threads.size(); ++i) {
        if (!Wanted(opt, rows[i])) continue;
        ran = true;
        host.SetThreads(threads[i]);
        cv::setNumThreads(threads[i] == 1 ? 1 : cvThreads);
        const Result r = Interleave(ours, theirs, double(w) * double(h) / 1e6, opt);
        PrintResult(rows[i], r);
        if (premiere) continue;
        const std::string what = std::string(DepthName(depth)) + "  " + Size(height);
        auto it = std::find_if(scaling->begin(), scaling->end(),
                               [&](const Scaling& s) { return s.what == what; });
        if (it == scaling->end()) it = scaling->insert(scaling->end(), Scaling{what});
        (threads[i] == 1 ? it->ours1 : it->oursN) = r.oursMps;
        (threads[i] == 1 ? it->peer1 : it->peerN) = r.peerMps;
      }
      if (ran && height == 1080 && !premiere) {
        // Both frames were last rendered by the measurement above.
        std::printf("%-58s %.2f %% of the sphere within 1 %% of white on R, G, B\n",
                    ("  same picture as OpenCV, " + std::string(DepthName(depth)) + ":").c_str(),
                    Agreement(in, out, peer.out(), cvDepth, white));
      }
    }
  }
}

// Settings beyond the default, against the default settings of the same
// frame (no OpenCV counterpart): tiles with overlap, contrast, everything.
void SettingRows(OurHost& host, int cores, const Options& opt) {
  struct Setting {
    const char* name;
    std::vector<std::pair<int, double>> values;
  };
  const std::vector<std::pair<int, double>> tiles = {
      {UVREMAP_TILE_X, 3}, {UVREMAP_TILE_Y, 3}, {UVREMAP_OVERLAP_X, 50}, {UVREMAP_OVERLAP_Y, 50}};
  const std::vector<std::pair<int, double>> contrast = {{UVREMAP_CONTRAST_U, 30},
                                                        {UVREMAP_CONTRAST_V, -30}};
  std::vector<std::pair<int, double>> all = {
      {UVREMAP_INVERT_U, 1},      {UVREMAP_ANGLE, 30},        {UVREMAP_ZOOM_X, 120},
      {UVREMAP_ZOOM_Y, 80},       {UVREMAP_OFFSET_X, 0.1},    {UVREMAP_OFFSET_Y, -0.1},
      {UVREMAP_REPEAT_X, 1},      {UVREMAP_REPEAT_Y, 1},      {UVREMAP_MIRROR_X, 1},
      {UVREMAP_MIRROR_Y, 1},      {UVREMAP_BLEND_X, 20},      {UVREMAP_BLEND_Y, 20},
      {UVREMAP_TILE_MIRROR_X, 1}, {UVREMAP_TILE_MIRROR_Y, 1}, {UVREMAP_KEEP_ALPHA, 0},
      {UVREMAP_MIX, 75}};
  all.insert(all.end(), tiles.begin(), tiles.end());
  all.insert(all.end(), contrast.begin(), contrast.end());
  const Setting settings[] = {{"3x3 tiles, 50 % overlap", tiles},
                              {"contrast U 30, V -30", contrast},
                              {"everything on", all}};

  const int height = 1080;
  const A_long h = height, w = height * 16 / 9;
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    World in{w, h, FrameLayout(depth)}, out{w, h, FrameLayout(depth)};
    World tex{kTexture, kTexture, FrameLayout(depth)};
    synth::FillSphereUV(in);
    synth::FillChecker(tex);
    const simhost::ParamSet defaults = host.Defaults(&tex);
    Side base([&] { host.Render(in, out, defaults); });
    for (const Setting& s : settings) {
      simhost::ParamSet values = defaults;
      for (const auto& v : s.values) values.SetValue(v.first, v.second);
      Side side([&] { host.Render(in, out, values); });
      for (int n : {1, cores}) {
        const std::string row =
            std::string(s.name) + ", " + DepthName(depth) + "  " + Size(height) + "  " + Threads(n);
        if (!Wanted(opt, row)) continue;
        host.SetThreads(n);
        PrintResult(row, Interleave(side, base, double(w) * double(h) / 1e6, opt));
        if (cores == 1) break;
      }
    }
  }
}

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(f >> one >> five >> fifteen)) return "";
  return "load average " + one + " " + five + " " + fifteen;
}

// The instruction set the plug-in's row kernels run on this machine: the
// plug-in makes the same choice from the same detection.
const char* LevelName(shell::SimdLevel level) {
  switch (level) {
    case shell::SimdLevel::kAvx512:
      return "AVX-512";
    case shell::SimdLevel::kAvx2:
      return "AVX2";
    case shell::SimdLevel::kBaseline:
      break;
  }
  return "baseline x86-64";
}

std::string CpuName() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  return "unknown CPU";
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "qv_render_bench: %s\n"
               "usage: qv_render_bench [--rounds N] [--min-time SECONDS] [--filter TEXT]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + a).c_str());
    const char* v = argv[++i];
    char* end = nullptr;
    if (a == "--rounds") {
      opt.rounds = int(std::strtol(v, &end, 10));
      if (*end != '\0' || opt.rounds < 1) return Usage("--rounds is a whole number from 1");
    } else if (a == "--min-time") {
      opt.minTime = std::strtod(v, &end);
      if (*end != '\0' || !(opt.minTime >= 0.0)) return Usage("--min-time is seconds, 0 or more");
    } else if (a == "--filter") {
      opt.filter = v;
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }

  const char* other = std::getenv("QV_BENCH_PLUGIN");
  const std::string file = other != nullptr && *other ? other : QV_PRO_PLUGIN;
  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  const int cvDefaultThreads = cv::getNumThreads();
  if (cvDefaultThreads != cores)
    std::printf(
        "note: OpenCV's default is %d threads on this machine of %d cores; its "
        "all-core rows run with its default\n",
        cvDefaultThreads, cores);

  std::printf(
      "qv-Mapvex Pro (%s)\nagainst OpenCV %s: maps from the UV pass each frame, then "
      "cv::remap INTER_LINEAR\n%s, %d cores, row kernels for %s; %d interleaved rounds, "
      "samples of at least %.2f s; 1024x1024 texture\n",
      file.c_str(), CV_VERSION, CpuName().c_str(), cores, LevelName(shell::DetectSimdLevel()),
      opt.rounds, opt.minTime);
  std::printf(
      "MP/s: megapixels per second, median of the rounds. ratio: ours / the other "
      "column, median of the\nratios within each round (lowest-highest round in "
      "brackets); above 1.00x we are faster.\n"
      "Premiere Pro renders a frame's rows in order on the calling thread: its rows run "
      "one thread by design,\nagainst OpenCV's 8-bit pipeline on one thread.\n");
  std::printf("before: %s\n\n", LoadAverage().c_str());

  try {
    std::vector<Scaling> scaling;
    std::printf("%-58s %9s %9s   %s\n", "default settings, Final view", "ours", "OpenCV",
                "ours/OpenCV");
    {
      OurHost ae(simhost::Host::AfterEffects, file);
      PeerRows(ae, {Depth::k8, Depth::k16, Depth::kFloat}, cores, cvDefaultThreads, opt, &scaling);
    }
    {
      OurHost pr(simhost::Host::Premiere, file);
      PeerRows(pr, {Depth::kPremiere8}, cores, cvDefaultThreads, opt, &scaling);
    }

    if (cores > 1 && std::any_of(scaling.begin(), scaling.end(),
                                 [](const Scaling& s) { return s.ours1 > 0 && s.oursN > 0; })) {
      std::printf("\n%-58s %9s %9s\n", "all-core speed-up (medians above)", "ours", "OpenCV");
      for (const Scaling& s : scaling)
        if (s.ours1 > 0 && s.oursN > 0)
          std::printf("%-58s %8.2fx %8.2fx\n", (s.what + "  " + Threads(cores)).c_str(),
                      s.oursN / s.ours1, s.peerN / s.peer1);
    }

    std::printf("\n%-58s %9s %9s   %s\n", "other settings (no OpenCV counterpart)", "ours",
                "default", "ours/default");
    cv::setNumThreads(cvDefaultThreads);
    OurHost ae(simhost::Host::AfterEffects, file);
    SettingRows(ae, cores, opt);
    std::printf("\nafter: %s\n", LoadAverage().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_render_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
