// The PiPL of qvKovril64.aex, byte by byte.
#include "position_matte/settings.h"
#include "resources/pipl/pipl.h"
#include "tests/resources/pipl_expect.h"

namespace {

using pipl_test::Hex;

const char* const kExpected =
    "01 00  00 00 00 00  0C 00 00 00"  // marker, version, 12 properties
    "4D 49 42 38  64 6E 69 6B  00 00 00 00  04 00 00 00  54 4B 46 65"  // kind 'eFKT'
    "4D 49 42 38  65 6D 61 6E  00 00 00 00  0C 00 00 00"               // name, length 12:
    "  09 71 76 2D 4B 6F 76 72 69 6C 00 00"                            //   9 "qv-Kovril", 2 zeros
    "4D 49 42 38  67 74 61 63  00 00 00 00  10 00 00 00"               // catg, length 16:
    "  0C 6F 72 76 65 6C 2D 64 61 73 74 69 6E 00 00 00"   //   12 "orvel-dastin", 3 zeros
    "4D 49 42 38  34 36 36 38  00 00 00 00  0C 00 00 00"  // 8664, length 12:
    "  45 66 66 65 63 74 4D 61 69 6E 00 00"               //   "EffectMain", 0, 1 zero
    "4D 49 42 38  52 56 50 65  00 00 00 00  04 00 00 00  02 00 00 00"  // ePVR 2.0
    "4D 49 42 38  52 56 53 65  00 00 00 00  04 00 00 00  0D 00 1B 00"  // eSVR 13.27
    "4D 49 42 38  52 45 56 65  00 00 00 00  04 00 00 00  00 00 18 00"  // eVER 0x00180000
    "4D 49 42 38  46 4E 49 65  00 00 00 00  02 00 00 00  00 00 00 00"  // eINF 0, 2 uncounted zeros
    "4D 49 42 38  4F 4C 47 65  00 00 00 00  04 00 00 00  40 04 00 02"  // eGLO 0x02000440
    "4D 49 42 38  32 4C 47 65  00 00 00 00  04 00 00 00  40 14 00 18"  // eGL2 0x18001440
    "4D 49 42 38  41 4E 4D 65  00 00 00 00  0C 00 00 00"               // eMNA, length 12:
    "  0B 51 56 5A 44 20 4B 6F 76 72 69 6C"  //   11 "QVZD Kovril", no zeros
    "4D 49 42 38  4C 46 65 61  00 00 00 00  04 00 00 00  08 00 00 00";  // aeFL 8

TEST(PiplKovril, BuiltFromTheEffectDescription) {
  EXPECT_TRUE(pipl_test::SameBytes(Hex(kExpected), pipl::Build<matte::Identity>()));
}

TEST(PiplKovril, FileWrittenByTheBuild) {
  const std::string path = pipl_test::BuiltFile("qvKovril");
  if (path.empty()) GTEST_SKIP() << "no generated file in this build";
  EXPECT_TRUE(pipl_test::SameBytes(Hex(kExpected), pipl_test::ReadFile(path)));
}

}  // namespace
