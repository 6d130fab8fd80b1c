// qv-Mapvex Pro kernels against the step-by-step reference
// (tests/uv_remap_pro/reference.h): random settings within the parameters'
// ranges (as the settings record holds them) and random pixels, at every
// depth and under both hosts; every output bit must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "shell/pixels.h"
#include "tests/support/bits.h"
#include "tests/uv_remap_pro/random_settings.h"
#include "tests/uv_remap_pro/reference.h"
#include "tests/uv_remap_pro/rig.h"
#include "uv_remap/pro/kernels.h"
#include "uv_remap/pro/settings.h"

namespace {

using pro_random::Any16;
using pro_random::Any8;
using pro_random::AnyF;
using pro_random::Random;
using pro_random::RandomSettings;
using pro_random::RandomTexture;
using pro_reference::Ops16;
using pro_reference::Ops8;
using pro_reference::ProcessFloat;
using pro_reference::ProcessInt;
using pro_rig::Img;
using pro_rig::Is;
using pro_rig::Rig;
using qvtest::SameBits;
using uvremap_pro::EffectData;

TEST(Reference, KernelsGiveTheBitsOfTheStepByStepRules) {
  // A fixed seed makes each run draw the same settings and pixels, so a failing round and pixel
  // index can be replayed exactly.
  Random r{0x2545F4914F6CDD1Dull};
  Img<PF_PixelFloat> input(9, 6);  // Premiere Pro samples this layer
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) input.at(x, y) = AnyF(r);
  for (int round = 0; round < 600; ++round) {
    auto t8 = RandomTexture(r, Any8);
    auto t16 = RandomTexture(r, Any16);
    auto tf = RandomTexture(r, AnyF);
    // Every fourth round (rounds 3, 7, 11 and so on, 150 of the 600) runs the float rig as
    // Premiere Pro; the 8- and 16-bit rigs always run as After Effects.
    const bool premiere = round % 4 == 3;
    Rig r8(&t8.def), r16(&t16.def), rf(&tf.def, premiere);
    r8.e = RandomSettings(r, &t8.def);
    r16.e = RandomSettings(r, &t16.def);
    rf.e = RandomSettings(r, &tf.def);
    // Only the float rig is given the input layer and the shell's float pixel getter, since only
    // that rig can be set up as Premiere Pro, which reads the input layer.
    rf.rd.input = &input.def;
    rf.rd.getPixel = shell::GetPixelFloat;
    for (int i = 0; i < 200; ++i) {
      // Subtracting 2 lets positions fall left of and above the layers as well as inside them.
      const A_long x = r.Below(44) - 2, y = r.Below(28) - 2;

      // Kernel and reference start from the same pixel and read the same render record, so any
      // difference in output comes from the arithmetic alone.
      PF_Pixel p8 = Any8(r), q8 = p8;
      uvremap_pro::ProcessPixel8(x, y, &p8, &r8.rd);
      ProcessInt<Ops8, A_u_char>(x, y, &q8, r8.rd, 0.003921569f, 255.0, 0.00392156862745098, 255);
      ASSERT_TRUE(SameBits(p8, q8)) << "8-bit round " << round << " pixel " << i << ": "
                                    << Is(p8, q8.alpha, q8.red, q8.green, q8.blue).message();

      PF_Pixel16 p16 = Any16(r), q16 = p16;
      uvremap_pro::ProcessPixel16(x, y, &p16, &r16.rd);
      ProcessInt<Ops16, A_u_short>(x, y, &q16, r16.rd, 0.000030517578125f, 32768.0,
                                   0.000030517578125, 32768);
      ASSERT_TRUE(SameBits(p16, q16)) << "16-bit round " << round << " pixel " << i << ": "
                                      << Is(p16, q16.alpha, q16.red, q16.green, q16.blue).message();

      PF_PixelFloat pf = AnyF(r);
      // Every 50th pixel (i = 0, 50, 100, 150) gets a NaN red. SameBits compares raw bits, so
      // matching NaNs pass where == would fail, and the NaN's exact bits must agree.
      if (i % 50 == 0) pf.red = std::numeric_limits<float>::quiet_NaN();
      PF_PixelFloat qf = pf;
      uvremap_pro::Process(x, y, &pf, &rf.rd);
      ProcessFloat(x, y, &qf, rf.rd);
      ASSERT_TRUE(SameBits(pf, qf))
          << "float round " << round << " pixel " << i << " premiere " << premiere << ": got "
          << pf.alpha << "," << pf.red << "," << pf.green << "," << pf.blue << " want " << qf.alpha
          << "," << qf.red << "," << qf.green << "," << qf.blue;
    }
  }
}

}  // namespace
