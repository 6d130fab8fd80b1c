// Frames of both UV remap effects rendered through the simulated host, timed
// in the same run against OpenCV's per-frame remap pipeline on the same
// frames.
//
// The frames are UV passes over a 1024 x 1024 checker texture:
//   sphere  the smooth UV pass of a sphere on a black background
//           (tools/synthetic.h); flat areas, so many pixels repeat;
//   noise   a gradient with +-2/255 of noise per pixel, no pixel repeating
//           its left neighbour (frames.h);
//   plane   a plane filling the frame, turned 30 degrees, scaled 0.7, with a
//           2 % sine warp (frames.h).
// The effects, both sampling bilinearly, in the Final view: qv-Mapvex Pro
// with its default settings, the texture's corners and anchor on the
// texture; qv-Mapvex with its default settings, its texture size set to the
// texture's. Each output pixel is then the texture sampled at a position
// made from the UV pass's red and green (U and V), W x H being the texture's
// size:
//   Pro    (W * U, H * (1 - V))
//   plain  ((W - 1) * U + 0.5, (H - 1) * (1 - V) + 0.5), kept at or below
//          (W - 1.5, H - 1.5)
// OpenCV's pipeline does the same work the way an OpenCV program does it each
// frame: build the two float maps from the UV pass with the effect's
// formula (in parallel, as cv::remap itself runs), then cv::remap with
// INTER_LINEAR and a transparent black border, at the frame's depth.
//
// Every row is measured in interleaved rounds: each round times a sample of
// ours and a sample of the peer back to back (the order alternating), each
// sample being enough whole frames to last --min-time. Rates and ratios are
// medians over the rounds; a ratio is taken within each round, so a slower
// moment of a shared machine weighs on both sides of it alike. --help lists
// the options, among them --once for instruction counts of one row.
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/frames.h"
#include "host/sim_host.h"
#include "shell/cpu.h"
#include "tools/synthetic.h"
#include "uv_remap/plain/settings.h"
#include "uv_remap/pro/settings.h"

#ifndef QV_PRO_PLUGIN
#error "QV_PRO_PLUGIN must name the built qv-Mapvex Pro plug-in file"
#endif
#ifndef QV_PLAIN_PLUGIN
#error "QV_PLAIN_PLUGIN must name the built qv-Mapvex plug-in file"
#endif

namespace {

using simhost::Layout;
using simhost::World;

constexpr A_long kTexture = 1024;

const char kUsage[] =
    "usage: qv_render_bench [--filter TEXT]... [--rounds N] [--min-time SECONDS]\n"
    "       qv_render_bench [--filter TEXT]... --list\n"
    "       qv_render_bench --filter TEXT... --once [--side ours|opencv] [--frames N]\n"
    "\n"
    "Renders frames of qv-Mapvex Pro and qv-Mapvex through the simulated host and\n"
    "times OpenCV's per-frame remap pipeline on the same frames in the same rounds.\n"
    "Frames: sphere (a sphere's UV pass, flat areas repeat), noise (a gradient with\n"
    "+-2/255 of noise per pixel, no repeats), plane (a plane filling the frame,\n"
    "turned 30 degrees, scaled 0.7, with a 2 % sine warp); 8-bit, 16-bit and float,\n"
    "1920x1080 and 3840x2160, one thread and all cores.\n"
    "\n"
    "  --filter TEXT   keep the rows whose name contains TEXT, ignoring case and\n"
    "                  the amount of space between words (\"1 thread\" matches\n"
    "                  \"1  thread\"); given more than once, a row must contain\n"
    "                  each. A filter that matches no row is an error.\n"
    "  --list          print the names of the rows that would run, and stop\n"
    "  --rounds N      interleaved rounds per row (default 5)\n"
    "  --min-time S    seconds each side renders per round, at least one frame\n"
    "                  (default 0.1)\n"
    "  --once          render the one row the filters keep, untimed, and nothing\n"
    "                  else: for instruction counts\n"
    "  --side S        with --once: ours (the plug-in, default) or opencv\n"
    "  --frames N      with --once: frames to render (default 1; 0 only sets up)\n"
    "  --help          print this and stop\n"
    "\n"
    "QV_BENCH_PLUGIN and QV_BENCH_PLAIN_PLUGIN name other builds of the Pro and\n"
    "the plain plug-in file (e.g. of an earlier revision).\n"
    "\n"
    "Instructions per pixel of one row, deterministic (use a 1-thread row; under\n"
    "valgrind the row kernels take their AVX2 set, valgrind has no AVX-512):\n"
    "  bench/callgrind-row build/default/bench/qv_render_bench \\\n"
    "      \"Pro noise AE 8-bit 1920x1080 1 thread\" [opencv]\n"
    "runs the row under callgrind with --once --frames 1 and --frames 2 and\n"
    "divides the difference, one frame without the setup, by the frame's pixels.\n";

struct Options {
  int rounds = 5;
  double minTime = 0.1;              // seconds per sample
  std::vector<std::string> filters;  // as Normalized
  bool list = false;
  bool once = false;
  bool peerSide = false;  // --once --side opencv
  int frames = 1;         // --once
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

// ---- the rows -------------------------------------------------------------

enum class Edition { kPro, kPlain };
enum class Frame { kSphere, kNoise, kPlane };
enum class Depth { k8, k16, kFloat, kPremiere8 };

const char* EditionName(Edition e) { return e == Edition::kPro ? "Pro" : "plain"; }

const char* FrameName(Frame f) {
  switch (f) {
    case Frame::kSphere:
      return "sphere";
    case Frame::kNoise:
      return "noise";
    case Frame::kPlane:
      return "plane";
  }
  return "";
}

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

int CvDepth(Depth d) { return d == Depth::k16 ? CV_16U : d == Depth::kFloat ? CV_32F : CV_8U; }

double White(Depth d) { return d == Depth::k16 ? 32768.0 : d == Depth::kFloat ? 1.0 : 255.0; }

void FillFrame(Frame f, World& w) {
  switch (f) {
    case Frame::kSphere:
      synth::FillSphereUV(w);
      break;
    case Frame::kNoise:
      bench::FillNoiseGradient(w);
      break;
    case Frame::kPlane:
      bench::FillTurnedPlane(w);
      break;
  }
}

// Settings beyond the default (no OpenCV counterpart), timed against the
// default settings on the same frame.
struct Setting {
  const char* name;
  std::vector<std::pair<int, double>> values;
};

const std::vector<Setting>& OtherSettings() {
  static const std::vector<Setting> settings = [] {
    using namespace uvremap_pro;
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
    return std::vector<Setting>{{"3x3 tiles, 50 % overlap", tiles},
                                {"contrast U 30, V -30", contrast},
                                {"everything on", all}};
  }();
  return settings;
}

std::string Threads(int n) { return std::to_string(n) + (n == 1 ? " thread" : " threads"); }

std::string Size(int height) {
  return std::to_string(height * 16 / 9) + "x" + std::to_string(height);
}

// One row of the table: an edition on a frame against OpenCV, or (setting
// >= 0) qv-Mapvex Pro with other settings against its default settings.
struct Row {
  Edition edition;
  Frame frame;
  Depth depth;
  int height;
  int threads;
  int setting;  // index into OtherSettings(), or -1
  std::string name;

  bool premiere() const { return depth == Depth::kPremiere8; }
  // Rows that share a group render the same frames with the same host.
  bool SameGroup(const Row& o) const {
    return frame == o.frame && depth == o.depth && height == o.height &&
           (setting < 0) == (o.setting < 0);
  }
};

// The start of a row's name: edition and frame, in columns.
std::string EditionAndFrame(Edition e, Frame f) {
  char text[32];
  std::snprintf(text, sizeof text, "%-5s  %-6s  ", EditionName(e), FrameName(f));
  return text;
}

Row MakeRow(Edition e, Frame f, Depth d, int height, int threads, int setting = -1) {
  Row r{e, f, d, height, threads, setting, ""};
  r.name = EditionAndFrame(e, f);
  if (setting >= 0) r.name += std::string(OtherSettings()[size_t(setting)].name) + ", ";
  r.name += std::string(DepthName(d)) + "  " + Size(height) + "  " + Threads(threads);
  if (r.premiere()) r.name += " (by design)";
  return r;
}

// Every row, in the order they run: After Effects against OpenCV, grouped by
// frame, depth and size; Premiere Pro (one thread by design: that host renders
// a frame's rows in order on the calling thread); other settings.
std::vector<Row> AllRows(int cores) {
  std::vector<int> threads = {1};
  if (cores > 1) threads.push_back(cores);
  const Frame frames[] = {Frame::kSphere, Frame::kNoise, Frame::kPlane};
  std::vector<Row> rows;
  for (Frame f : frames)
    for (Depth d : {Depth::k8, Depth::k16, Depth::kFloat})
      for (int height : {1080, 2160})
        for (Edition e : {Edition::kPro, Edition::kPlain})
          for (int n : threads) rows.push_back(MakeRow(e, f, d, height, n));
  // Under Premiere Pro both editions sample the input layer, not the
  // texture: qv-Mapvex Pro's speed only.
  for (Frame f : frames)
    for (int height : {1080, 2160})
      rows.push_back(MakeRow(Edition::kPro, f, Depth::kPremiere8, height, 1));
  for (Depth d : {Depth::k8, Depth::k16, Depth::kFloat})
    for (int s = 0; s < int(OtherSettings().size()); ++s)
      for (int n : threads) rows.push_back(MakeRow(Edition::kPro, Frame::kSphere, d, 1080, n, s));
  return rows;
}

// Lower case, every run of white space one space, none at either end.
std::string Normalized(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isspace(u)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += char(std::tolower(u));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool Wanted(const Options& opt, const Row& row) {
  const std::string name = Normalized(row.name);
  return std::all_of(opt.filters.begin(), opt.filters.end(),
                     [&](const std::string& f) { return name.find(f) != std::string::npos; });
}

// ---- our side: the plug-ins through the simulated host ---------------------

// One host with the plug-ins loaded as needed and one instance of each set
// up; one Host lives at a time in a process, so the After Effects and
// Premiere Pro rows each get theirs in turn.
class OurHost {
 public:
  OurHost(simhost::Host::App app, std::string proFile, std::string plainFile)
      : host_(app), files_{std::move(proFile), std::move(plainFile)} {}
  ~OurHost() {
    for (auto& e : effects_)
      if (e) {
        e->inst.SequenceSetdown();
        e->plugin.GlobalSetdown();
      }
  }
  OurHost(const OurHost&) = delete;
  OurHost& operator=(const OurHost&) = delete;

  simhost::Host::App app() const { return host_.app(); }
  void SetThreads(int n) { host_.SetThreadCount(n); }

  // The default settings with the texture `tex` placed over the whole frame
  // of texture. Pro: corners (0, 0) and (W, H), anchor at the centre; plain:
  // texture size W x H.
  simhost::ParamSet Defaults(Edition e, World* tex) {
    simhost::ParamSet p = Loaded(e).inst.params();
    const PF_Fixed w = tex->width() << 16, h = tex->height() << 16;
    if (e == Edition::kPro) {
      using namespace uvremap_pro;
      p.SetLayer(UVREMAP_TEXTURE_IMAGE, tex);
      p.SetPoint(UVREMAP_TOP_LEFT_CORNER, 0, 0);
      p.SetPoint(UVREMAP_BOTTOM_RIGHT_CORNER, w, h);
      p.SetPoint(UVREMAP_ANCHOR, w / 2, h / 2);
    } else {
      using namespace uvremap_plain;
      p.SetLayer(UVREMAP_PLAIN_TEXTURE_IMAGE, tex);
      p.SetPoint(UVREMAP_PLAIN_TEXTURE_SIZE, w, h);
    }
    return p;
  }

  void Render(Edition e, World& in, World& out, const simhost::ParamSet& values) {
    simhost::Instance& inst = Loaded(e).inst;
    const PF_Err err = host_.app() == simhost::Host::Premiere ? inst.Render(in, out, &values)
                                                              : inst.SmartRender(in, out, &values);
    if (err) throw std::runtime_error("render failed with error " + std::to_string(err));
  }

 private:
  struct Effect {
    simhost::Plugin plugin;
    simhost::Instance inst;
  };

  Effect& Loaded(Edition e) {
    std::unique_ptr<Effect>& slot = effects_[int(e)];
    if (!slot) {
      auto fx = std::make_unique<Effect>();
      fx->plugin = host_.Load(files_[int(e)]);
      if (fx->plugin.Register() || fx->plugin.GlobalSetup() || fx->plugin.ParamsSetup())
        throw std::runtime_error("plug-in set-up failed: " + files_[int(e)]);
      fx->inst = fx->plugin.NewInstance();
      if (fx->inst.SequenceSetup())
        throw std::runtime_error("sequence set-up failed: " + files_[int(e)]);
      slot = std::move(fx);
    }
    return *slot;
  }

  simhost::Host host_;
  std::string files_[2];
  std::unique_ptr<Effect> effects_[2];
};

// ---- the peer: OpenCV's per-frame pipeline ---------------------------------

cv::Mat Wrap(World& w, int depth) {
  return cv::Mat(int(w.height()), int(w.width()), CV_MAKETYPE(depth, 4), w.def()->data,
                 size_t(w.rowbytes()));
}

class Peer {
 public:
  // `uv`: the UV pass (its red and green channel at redIndex, greenIndex, in
  // `white` units); `tex`: the texture, of the output's type. The maps follow
  // the edition's formula.
  Peer(Edition e, World& uv, int redIndex, int greenIndex, World& tex, int cvDepth, double white)
      : uv_(Wrap(uv, cvDepth)),
        tex_(Wrap(tex, cvDepth)),
        mapX_(uv_.rows, uv_.cols, CV_32FC1),
        mapY_(uv_.rows, uv_.cols, CV_32FC1),
        out_(uv_.rows, uv_.cols, tex_.type()),
        red_(redIndex),
        green_(greenIndex) {
    // Pro: x = W * U, y = H - H * V; plain: x = (W - 1) * U + 0.5,
    // y = (H - 0.5) - (H - 1) * V.
    const double grid = e == Edition::kPro ? 0.0 : 1.0, half = e == Edition::kPro ? 0.0 : 0.5;
    scaleX_ = float((tex_.cols - grid) / white);
    scaleY_ = float((tex_.rows - grid) / white);
    offsetX_ = float(half);
    offsetY_ = float(tex_.rows - half);
  }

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
  const cv::Mat& mapX() const { return mapX_; }
  const cv::Mat& mapY() const { return mapY_; }
  int texWidth() const { return tex_.cols; }
  int texHeight() const { return tex_.rows; }

 private:
  template <class T>
  void BuildMaps() {
    cv::parallel_for_(cv::Range(0, uv_.rows), [this](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        const T* p = uv_.ptr<T>(y);
        float* mx = mapX_.ptr<float>(y);
        float* my = mapY_.ptr<float>(y);
        for (int x = 0; x < uv_.cols; ++x, p += 4) {
          mx[x] = float(p[red_]) * scaleX_ + offsetX_;
          my[x] = offsetY_ - float(p[green_]) * scaleY_;
        }
      }
    });
  }

  cv::Mat uv_, tex_, mapX_, mapY_, out_;
  int red_, green_;
  float scaleX_ = 0, scaleY_ = 0, offsetX_ = 0, offsetY_ = 0;
};

// Share (%) of the pixels whose red, green and blue agree within 1 % of
// white in our After Effects frame and the peer's: a guard that both sides
// draw the same picture. Counted where the peer's position lies in
// [0, W - 1.5] x [0, H - 1.5] on the texture: beyond it each side has its
// own edge rule (ours repeats the last column and row, wraps at U or V of
// exactly 0 or 1 as on the sphere's background, or keeps the position at
// W - 1.5; the peer blends with its transparent border). OpenCV's bilinear
// weights come in steps of 1/32 of a texel, so a float frame's pixels on
// the checker's steps may differ by more.
template <class T>
double AgreementOf(World& ours, const Peer& peer, double white) {
  const double maxX = peer.texWidth() - 1.5, maxY = peer.texHeight() - 1.5;
  long long good = 0, counted = 0;
  for (int y = 0; y < peer.out().rows; ++y) {
    const T* p = reinterpret_cast<const T*>(bench::PixelBytes(ours, 0, y));
    const T* q = peer.out().ptr<T>(y);
    const float* mx = peer.mapX().ptr<float>(y);
    const float* my = peer.mapY().ptr<float>(y);
    for (int x = 0; x < peer.out().cols; ++x, p += 4, q += 4) {
      if (!(mx[x] >= 0.0f && mx[x] <= maxX && my[x] >= 0.0f && my[x] <= maxY)) continue;
      bool ok = true;
      for (int c = 1; c < 4; ++c)  // A, R, G, B: alpha is the UV pass's in ours
        ok = ok && std::fabs(double(p[c]) - double(q[c])) <= 0.01 * white;
      good += ok;
      ++counted;
    }
  }
  return counted ? 100.0 * double(good) / double(counted) : 0.0;
}

double Agreement(World& ours, const Peer& peer, Depth d) {
  switch (CvDepth(d)) {
    case CV_8U:
      return AgreementOf<std::uint8_t>(ours, peer, White(d));
    case CV_16U:
      return AgreementOf<std::uint16_t>(ours, peer, White(d));
    default:
      return AgreementOf<float>(ours, peer, White(d));
  }
}

// ---- the run ----------------------------------------------------------------

// The pixels the row kernels take at a time on this machine: the plug-in
// makes the same choice from the same detection.
int Lanes(shell::SimdLevel level) {
  switch (level) {
    case shell::SimdLevel::kAvx512:
      return 8;
    case shell::SimdLevel::kAvx2:
      return 4;
    case shell::SimdLevel::kBaseline:
      break;
  }
  return 2;
}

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

// The frames of one group of rows: the UV pass, our output, the texture
// (under Premiere Pro a float texture for ours, an 8-bit one for the peer),
// and per edition its settings and its peer, made when first needed.
struct Group {
  Group(const Row& r, OurHost& h)
      : row(r),
        host(h),
        in(A_long(r.height * 16 / 9), r.height, FrameLayout(r.depth)),
        out(A_long(r.height * 16 / 9), r.height, FrameLayout(r.depth)),
        tex(kTexture, kTexture, r.premiere() ? Layout::kARGB128 : FrameLayout(r.depth)),
        peerTex(kTexture, kTexture, r.premiere() ? Layout::kARGB32 : FrameLayout(r.depth)) {
    FillFrame(r.frame, in);
    synth::FillChecker(tex);
    synth::FillChecker(peerTex);
  }

  const simhost::ParamSet& Values(Edition e) {
    auto& v = values[int(e)];
    if (!v) v = std::make_unique<simhost::ParamSet>(host.Defaults(e, &tex));
    return *v;
  }
  Peer& PeerOf(Edition e) {
    auto& p = peers[int(e)];
    // BGRA keeps red at byte 2 and green at 1; ARGB at 1 and 2.
    if (!p)
      p = std::make_unique<Peer>(e, in, row.premiere() ? 2 : 1, row.premiere() ? 1 : 2, peerTex,
                                 CvDepth(row.depth), White(row.depth));
    return *p;
  }
  double megapixels() const { return double(in.width()) * double(in.height()) / 1e6; }

  Row row;  // the first row of the group
  OurHost& host;
  World in, out, tex, peerTex;
  std::unique_ptr<simhost::ParamSet> values[2];
  std::unique_ptr<Peer> peers[2];
  double agreement[2] = {-1, -1};  // %, once measured
  bool printed = false;            // a row of the table
};

struct Scaling {
  std::string what;
  double ours1 = 0, oursN = 0, peer1 = 0, peerN = 0;
};

class Runner {
 public:
  Runner(std::string proFile, std::string plainFile, int cvThreads)
      : files_{std::move(proFile), std::move(plainFile)}, cvThreads_(cvThreads) {}
  ~Runner() { EndGroup(); }

  // Ends the last group (prints its agreement with the peer).
  void Finish() { EndGroup(); }

  // The group of `row`, its frames made (and the host of its application
  // started) unless the previous row's group is the same.
  Group& GroupOf(const Row& row) {
    const simhost::Host::App app =
        row.premiere() ? simhost::Host::Premiere : simhost::Host::AfterEffects;
    if (group_ && group_->row.SameGroup(row) && host_->app() == app) return *group_;
    EndGroup();
    if (!host_ || host_->app() != app) {
      host_.reset();  // one Host at a time
      host_ = std::make_unique<OurHost>(app, files_[0], files_[1]);
    }
    group_ = std::make_unique<Group>(row, *host_);
    return *group_;
  }

  void SetThreads(int n) {
    host_->SetThreads(n);
    cv::setNumThreads(n == 1 ? 1 : cvThreads_);
  }

  // Times the row and prints it.
  void Measure(const Row& row, const Options& opt, int width) {
    const bool fresh = !group_ || !group_->row.SameGroup(row);
    Group& g = GroupOf(row);
    if (fresh && row.setting < 0 && !row.premiere()) {
      const int lanes = Lanes(shell::DetectSimdLevel());
      std::printf("%s  %s  %s: the repeat shortcut takes %.1f %% of the pixels (%d at a time)\n",
                  FrameName(row.frame), DepthName(row.depth), Size(row.height).c_str(),
                  100.0 * bench::RepeatShare(g.in, lanes), lanes);
    }
    SetThreads(row.threads);
    Result r;
    if (row.setting >= 0) {
      simhost::ParamSet values = g.Values(Edition::kPro);
      for (const auto& v : OtherSettings()[size_t(row.setting)].values)
        values.SetValue(v.first, v.second);
      Side side([&] { g.host.Render(Edition::kPro, g.in, g.out, values); });
      Side base([&] { g.host.Render(Edition::kPro, g.in, g.out, g.Values(Edition::kPro)); });
      r = Interleave(side, base, g.megapixels(), opt);
    } else {
      const simhost::ParamSet& values = g.Values(row.edition);
      Peer& peer = g.PeerOf(row.edition);
      Side ours([&] { g.host.Render(row.edition, g.in, g.out, values); });
      Side theirs([&] { peer.Frame(); });
      r = Interleave(ours, theirs, g.megapixels(), opt);
      // Both frames were last rendered by the measurement. Under Premiere Pro
      // the effect samples its input layer, not the texture: speed only.
      if (!row.premiere()) {
        double& same = g.agreement[int(row.edition)];
        if (same < 0) same = Agreement(g.out, peer, row.depth);
        Record(row, r);
      }
    }
    g.printed = true;
    std::printf("%-*s %9.1f %9.1f   %5.2fx  (%.2f-%.2f)\n", width, row.name.c_str(), r.oursMps,
                r.peerMps, r.ratio, r.ratioLo, r.ratioHi);
    std::fflush(stdout);
  }

  // Renders `frames` frames of the row on one side, untimed.
  void Once(const Row& row, const Options& opt) {
    Group& g = GroupOf(row);
    SetThreads(row.threads);
    const Edition e = row.edition;
    if (opt.peerSide) {
      Peer& peer = g.PeerOf(e);
      for (int i = 0; i < opt.frames; ++i) peer.Frame();
    } else {
      simhost::ParamSet values = g.Values(e);
      if (row.setting >= 0)
        for (const auto& v : OtherSettings()[size_t(row.setting)].values)
          values.SetValue(v.first, v.second);
      for (int i = 0; i < opt.frames; ++i) g.host.Render(e, g.in, g.out, values);
    }
    std::printf("%s (%s): %d frame%s rendered\npixels per frame: %lld\n", row.name.c_str(),
                opt.peerSide ? "OpenCV" : "ours", opt.frames, opt.frames == 1 ? "" : "s",
                (long long)g.in.width() * g.in.height());
  }

  const std::vector<Scaling>& scaling() const { return scaling_; }

 private:
  void Record(const Row& row, const Result& r) {
    const std::string what =
        EditionAndFrame(row.edition, row.frame) + DepthName(row.depth) + "  " + Size(row.height);
    auto it = std::find_if(scaling_.begin(), scaling_.end(),
                           [&](const Scaling& s) { return s.what == what; });
    if (it == scaling_.end()) it = scaling_.insert(scaling_.end(), Scaling{what});
    (row.threads == 1 ? it->ours1 : it->oursN) = r.oursMps;
    (row.threads == 1 ? it->peer1 : it->peerN) = r.peerMps;
  }

  // Prints the group's agreement with the peer, if any was measured.
  void EndGroup() {
    if (!group_ || !group_->printed) {
      group_.reset();
      return;
    }
    std::string line;
    for (Edition e : {Edition::kPro, Edition::kPlain}) {
      const double same = group_->agreement[int(e)];
      if (same < 0) continue;
      char part[64];
      std::snprintf(part, sizeof part, "%s%s %.2f %%", line.empty() ? "" : ", ", EditionName(e),
                    same);
      line += part;
    }
    if (!line.empty())
      std::printf("  same picture as OpenCV: %s of the pixels within 1 %% of white on R, G, B\n",
                  line.c_str());
    std::printf("\n");
    group_.reset();
  }

  std::string files_[2];
  int cvThreads_;
  std::unique_ptr<OurHost> host_;
  std::unique_ptr<Group> group_;
  std::vector<Scaling> scaling_;
};

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(f >> one >> five >> fifteen)) return "";
  return "load average " + one + " " + five + " " + fifteen;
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

int Usage(const std::string& why) {
  std::fprintf(stderr, "qv_render_bench: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Reads the arguments into `opt`; false after printing why not (`exitCode`
// then says how to end: 0 after --help).
bool ParseArguments(int argc, char** argv, Options* opt, int* exitCode) {
  bool side = false, frames = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      *exitCode = 0;
      return false;
    }
    if (a == "--list" || a == "--once") {
      (a == "--list" ? opt->list : opt->once) = true;
      continue;
    }
    *exitCode = 2;
    if (a != "--rounds" && a != "--min-time" && a != "--filter" && a != "--side" &&
        a != "--frames") {
      Usage("unknown argument " + a);
      return false;
    }
    if (i + 1 >= argc) {
      Usage("missing value after " + a);
      return false;
    }
    const std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--rounds") {
      opt->rounds = int(std::strtol(v.c_str(), &end, 10));
      if (v.empty() || *end != '\0' || opt->rounds < 1) {
        Usage("--rounds is a whole number from 1");
        return false;
      }
    } else if (a == "--min-time") {
      opt->minTime = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !(opt->minTime >= 0.0 && opt->minTime <= 3600.0)) {
        Usage("--min-time is seconds, 0 to 3600");
        return false;
      }
    } else if (a == "--frames") {
      frames = true;
      opt->frames = int(std::strtol(v.c_str(), &end, 10));
      if (v.empty() || *end != '\0' || opt->frames < 0) {
        Usage("--frames is a whole number from 0");
        return false;
      }
    } else if (a == "--side") {
      side = true;
      if (v != "ours" && v != "opencv") {
        Usage("--side is ours or opencv");
        return false;
      }
      opt->peerSide = v == "opencv";
    } else {
      opt->filters.push_back(Normalized(v));
    }
  }
  *exitCode = 2;
  if ((side || frames) && !opt->once) {
    Usage("--side and --frames go with --once");
    return false;
  }
  if (opt->once && opt->list) {
    Usage("--once and --list don't go together");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  int exitCode = 0;
  if (!ParseArguments(argc, argv, &opt, &exitCode)) return exitCode;

  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  std::vector<Row> rows;
  for (const Row& r : AllRows(cores))
    if (Wanted(opt, r)) rows.push_back(r);
  if (rows.empty()) {
    std::string filters;
    for (const std::string& f : opt.filters) filters += " \"" + f + "\"";
    std::fprintf(stderr, "qv_render_bench: no row matches the filter%s%s (--list shows the rows)\n",
                 opt.filters.size() == 1 ? "" : "s", filters.c_str());
    return 2;
  }
  if (opt.list) {
    for (const Row& r : rows) std::printf("%s\n", r.name.c_str());
    return 0;
  }
  if (opt.once && rows.size() != 1) {
    std::fprintf(stderr,
                 "qv_render_bench: --once renders one row; the filters keep %zu (--list shows "
                 "them)\n",
                 rows.size());
    return 2;
  }
  if (opt.once && opt.peerSide && rows[0].setting >= 0) {
    std::fprintf(stderr, "qv_render_bench: the row \"%s\" has no OpenCV side\n",
                 rows[0].name.c_str());
    return 2;
  }

  const char* pro = std::getenv("QV_BENCH_PLUGIN");
  const char* plain = std::getenv("QV_BENCH_PLAIN_PLUGIN");
  const std::string proFile = pro != nullptr && *pro ? pro : QV_PRO_PLUGIN;
  const std::string plainFile = plain != nullptr && *plain ? plain : QV_PLAIN_PLUGIN;
  const int cvDefaultThreads = cv::getNumThreads();

  try {
    Runner runner(proFile, plainFile, cvDefaultThreads);
    if (opt.once) {
      runner.Once(rows[0], opt);
      return 0;
    }

    const shell::SimdLevel level = shell::DetectSimdLevel();
    std::printf(
        "qv-Mapvex Pro (%s)\nqv-Mapvex (%s)\nagainst OpenCV %s: maps from the UV pass each "
        "frame, then cv::remap INTER_LINEAR\n%s, %d cores, row kernels for %s (%d pixels at a "
        "time); %d interleaved rounds,\nsamples of at least %.2f s; 1024x1024 texture\n",
        proFile.c_str(), plainFile.c_str(), CV_VERSION, CpuName().c_str(), cores, LevelName(level),
        Lanes(level), opt.rounds, opt.minTime);
    if (cvDefaultThreads != cores)
      std::printf(
          "note: OpenCV's default is %d threads on this machine of %d cores; its all-core rows "
          "run with its default\n",
          cvDefaultThreads, cores);
    std::printf(
        "Frames: sphere, a sphere's UV pass (flat areas repeat); noise, a gradient with "
        "+-2/255 of noise per\npixel (no pixel repeats its left neighbour); plane, a plane "
        "filling the frame, turned 30 degrees,\nscaled 0.7, with a 2 %% sine warp. Pro: "
        "qv-Mapvex Pro, plain: qv-Mapvex, default settings, Final view.\n"
        "MP/s: megapixels per second, median of the rounds. ratio: ours / the other column, "
        "median of the\nratios within each round (lowest-highest round in brackets); above "
        "1.00x we are faster.\n"
        "Premiere Pro renders a frame's rows in order on the calling thread: its rows run one "
        "thread by design,\nagainst OpenCV's 8-bit pipeline on one thread; speed only, as under "
        "that host the effect samples\nits input layer, not the texture.\n");
    std::printf("before: %s\n\n", LoadAverage().c_str());

    size_t width = 0;
    for (const Row& r : rows) width = std::max(width, r.name.size());
    int section = -1;  // 0: against OpenCV, 1: other settings
    for (const Row& r : rows) {
      const int now = r.setting >= 0 ? 1 : 0;
      if (now != section) {
        runner.Finish();
        if (now == 0)
          std::printf("%-*s %9s %9s   %s\n", int(width), "default settings, Final view", "ours",
                      "OpenCV", "ours/OpenCV");
        else
          std::printf("%-*s %9s %9s   %s\n", int(width), "other settings (no OpenCV counterpart)",
                      "ours", "default", "ours/default");
        section = now;
      }
      runner.Measure(r, opt, int(width));
    }

    runner.Finish();
    bool scaled = false;
    for (const Scaling& s : runner.scaling()) {
      if (!(s.ours1 > 0 && s.oursN > 0)) continue;
      if (!scaled)
        std::printf("%-*s %9s %9s\n", int(width), "all-core speed-up (medians above)", "ours",
                    "OpenCV");
      scaled = true;
      std::printf("%-*s %8.2fx %8.2fx\n", int(width), (s.what + "  " + Threads(cores)).c_str(),
                  s.oursN / s.ours1, s.peerN / s.peer1);
    }
    std::printf("%safter: %s\n", scaled ? "\n" : "", LoadAverage().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_render_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
