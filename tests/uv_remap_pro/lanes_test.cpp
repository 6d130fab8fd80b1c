// The lane helpers that stand in for a math-library call or a scalar
// conversion, at each width this machine runs, against the scalar operation
// itself, bit for bit, over the values where such stand-ins go wrong: exact
// multiples and their neighbours, signed zeros, tiny and huge values,
// infinities and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "shell/cpu.h"
#include "tests/uv_remap_pro/lane_probe.h"
#include "tests/support/bits.h"
#include "tests/support/random.h"

namespace {

using shell::SimdLevel;

struct Width {
  SimdLevel level;
  const LaneProbe* probe;
  const char* name;
};

class Lanes : public ::testing::TestWithParam<Width> {
 protected:
  // Skips any width whose level is above the one DetectSimdLevel reports. The enum is compared as
  // integers, so a width runs when its value is at most the detected one.
  void SetUp() override {
    if (int(GetParam().level) > int(shell::DetectSimdLevel()))
      GTEST_SKIP() << "this machine doesn't run " << GetParam().name;
  }
};

// The lambda turns each Width's name into the test-name suffix, which gives names such as
// Widths/Lanes.FmodGivesTheMathLibrarysBits/Avx2.
INSTANTIATE_TEST_SUITE_P(
    Widths, Lanes,
    ::testing::Values(Width{SimdLevel::kBaseline, &kLaneProbeBaseline, "Baseline"},
                      Width{SimdLevel::kAvx2, &kLaneProbeAvx2, "Avx2"},
                      Width{SimdLevel::kAvx512, &kLaneProbeAvx512, "Avx512"}),
    [](const ::testing::TestParamInfo<Width>& w) { return std::string(w.param.name); });

constexpr double kInf = std::numeric_limits<double>::infinity();

using qvtest::Bits;

using qvtest::Random;

// Dividends for a divisor b: multiples of b and the doubles either side,
// fractions, values around the magnitudes where the exact way ends (2^52),
// and random values of every size, each with both signs.
std::vector<double> Dividends(double b, Random& r) {
  // 5e-324 is the smallest subnormal. 4503599627370496 is 2^52, from which doubles hold no
  // fractional part. 9007199254740992 is 2^53, from which they stop holding every integer.
  std::vector<double> v = {0.0,
                           1e-320,
                           5e-324,
                           1e-300,
                           0.5,
                           1.0,
                           kInf,
                           std::numeric_limits<double>::quiet_NaN(),
                           4503599627370496.0,
                           4503599627370495.5,
                           4503599627370497.0,
                           9007199254740992.0,
                           1e300};
  // The last two k place multiples of b just under and at 2^52. For b = 1 they give 2^52 - 1 and
  // 2^52. For b = 0 the quotient is infinite, so these products are NaN.
  for (double k : {0.0, 1.0, 2.0, 3.0, 999.0, 1000.0, 1001.0, 9999.0, 10000.0, 10001.0, 1e6,
                   4503599627370496.0 / b - 1.0, std::floor(4503599627370496.0 / b)}) {
    const double m = k * b;
    // Each point is taken together with the doubles on either side of it, so a result that is off
    // by one ulp near a multiple or a half-way point shows up.
    for (double x : {m, m + 0.5, m + b * 0.5, m + b - 0.5}) {
      v.push_back(x);
      v.push_back(std::nextafter(x, -kInf));
      v.push_back(std::nextafter(x, kInf));
    }
  }
  // The first value spans divisor multiples scaled by 2^-60 up to 2^59. The other two cluster
  // around 1000·b and 10000·b, where the quotients pass from three to five digits.
  for (int i = 0; i < 2000; ++i) {
    const double scale = std::ldexp(1.0, int(r.Next() % 120) - 60);
    v.push_back(r.Unit() * scale * b);
    v.push_back(b * 1000.0 + (r.Unit() - 0.5) * 4000.0 * b);
    v.push_back(b * 10000.0 + (r.Unit() - 0.5) * 40000.0 * b);
  }
  // n is read before the loop so that only the original values are negated. Negating 0.0 adds
  // -0.0, whose fmod result must keep the negative sign.
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

TEST_P(Lanes, FmodGivesTheMathLibrarysBits) {
  const LaneProbe& probe = *GetParam().probe;
  Random r{0x2545F4914F6CDD1Dull};
  // Texture sides (whole numbers from 1 to 2^31 - 1, where the lanes compute
  // the remainder themselves) and others (where they call fmod).
  const double divisors[] = {1.0,          2.0,
                             3.0,          7.0,
                             8.0,          13.0,
                             37.0,         1000.0,
                             1023.0,       1024.0,
                             4097.0,       65535.0,
                             1000001.0,    16777217.0,
                             2147483647.0, 0.0,
                             0.5,          1.5,
                             2147483648.0, 1e300,
                             kInf,         std::numeric_limits<double>::quiet_NaN()};
  for (double b : divisors) {
    const std::vector<double> a = Dividends(b, r);
    std::vector<double> got(a.size());
    probe.fmod(a.data(), int(a.size()), b, got.data());
    for (size_t i = 0; i < a.size(); ++i) {
      const double want = std::fmod(a[i], b);
      // Comparing bits tells 0.0 from -0.0. Any NaN is accepted for any NaN, whatever its sign or
      // payload.
      ASSERT_TRUE(Bits(got[i]) == Bits(want) || (std::isnan(got[i]) && std::isnan(want)))
          << "fmod(" << a[i] << ", " << b << "): got " << got[i] << " want " << want;
    }
  }
}

// The truncation to 64 bits of the pixel layer, kept by its low 32 bits.
std::int32_t Low32(std::int64_t v) { return std::int32_t(std::uint32_t(std::uint64_t(v))); }
// The bounds are ±2^63, and both are strict. NaN fails both comparisons and -2^63 fails the lower
// one, so each gives 0, as the probe's contract states.
std::int64_t Trunc64(double p) {
  return p > -9.2233720368547758e18 && p < 9.2233720368547758e18 ? std::int64_t(p) : 0;
}
// 9.2233720368547758e18f rounds to exactly 2^63 in single precision, so the float overload has the
// same range as the double one.
std::int64_t Trunc64(float p) {
  return p > -9.2233720368547758e18f && p < 9.2233720368547758e18f ? std::int64_t(p) : 0;
}

TEST_P(Lanes, TruncationsKeepTheLowBitsOfTheScalarTruncation) {
  const LaneProbe& probe = *GetParam().probe;
  Random r{0x9E3779B97F4A7C15ull};
  std::vector<double> d = {0.0,
                           -0.0,
                           0.99,
                           -0.99,
                           255.9,
                           256.0,
                           -40.5,
                           65535.9,
                           2147483647.0,
                           2147483647.9,
                           2147483648.0,
                           -2147483648.0,
                           -2147483648.9,
                           -2147483649.0,
                           4294967296.5,
                           -4294967297.5,
                           1e18,
                           -1e18,
                           9.2233720368547758e18,
                           -9.2233720368547758e18,
                           1e19,
                           -1e19,
                           kInf,
                           -kInf,
                           std::numeric_limits<double>::quiet_NaN()};
  // Magnitudes reach up to about 2^68, past the 2^63 bound, so random values also fall into the
  // zero branch.
  for (int i = 0; i < 4000; ++i)
    d.push_back((r.Unit() - 0.5) * std::ldexp(1.0, int(r.Next() % 70)));
  std::vector<std::int32_t> got(d.size());
  probe.lowBits(d.data(), int(d.size()), got.data());
  // For example, 2147483648.0 keeps bit 31 and reads as INT32_MIN. -4294967297.5 truncates to
  // -(2^32 + 1), whose low 32 bits read as -1.
  for (size_t i = 0; i < d.size(); ++i) ASSERT_EQ(got[i], Low32(Trunc64(d[i]))) << d[i];

  std::vector<float> f;
  // The float copies round some entries: 2147483647.9 becomes 2^31, and 1e19 stays beyond 2^63.
  for (double v : d) f.push_back(float(v));
  probe.lowBitsF(f.data(), int(f.size()), got.data());
  for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(got[i], Low32(Trunc64(f[i]))) << f[i];
}

TEST_P(Lanes, BroadcastsKeepEveryBitOfTheValue) {
  const LaneProbe& probe = *GetParam().probe;
  for (double v :
       {0.0, -0.0, 1.0, -2.5, 1e-310, kInf, -kInf, std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN()}) {
    // Eight entries hold the widest probe's lanes. Only the first probe.lanes entries are checked.
    double d[8];
    float f[8];
    probe.broadcast(v, d, f);
    // 1e-310 becomes float 0. The float lane is compared with memcmp so that NaN and -0.0 must
    // match bit for bit.
    const float vf = float(v);
    for (int i = 0; i < probe.lanes; ++i) {
      EXPECT_EQ(Bits(d[i]), Bits(v)) << v << " lane " << i;
      EXPECT_EQ(std::memcmp(&f[i], &vf, sizeof vf), 0) << v << " lane " << i;
    }
  }
}

}  // namespace
