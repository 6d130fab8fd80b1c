// The PiPL of every plug-in file, byte by byte, as the description builds it
// and as the build wrote it. What all of them say alike is written out once;
// what each says of itself (name, version, flags, match name) is a row.
#include <sstream>
#include <string>
#include <vector>

#include "position_matte/settings.h"
#include "resources/pipl/pipl.h"
#include "tests/resources/pipl_expect.h"
#include "uv_remap/plain/settings.h"
#include "uv_remap/pro/settings.h"

namespace {

using pipl_test::Hex;

// Every property: vendor '8BIM', key, id 0, length, data (+ uncounted
// padding), in the order the list holds them.
const char* const kStart =
    "01 00  00 00 00 00  0C 00 00 00"                                   // marker, version, 12
    "4D 49 42 38  64 6E 69 6B  00 00 00 00  04 00 00 00  54 4B 46 65";  // kind 'eFKT'
const char* const kName = "4D 49 42 38  65 6D 61 6E  00 00 00 00";      // name
const char* const kCategoryToApi =
    "4D 49 42 38  67 74 61 63  00 00 00 00  10 00 00 00"  // catg, length 16:
    "  0C 6F 72 76 65 6C 2D 64 61 73 74 69 6E 00 00 00"   //   12 "orvel-dastin", 3 zeros
    "4D 49 42 38  34 36 36 38  00 00 00 00  0C 00 00 00"  // 8664, length 12:
    "  45 66 66 65 63 74 4D 61 69 6E 00 00"               //   "EffectMain", 0, 1 zero
    "4D 49 42 38  52 56 50 65  00 00 00 00  04 00 00 00  02 00 00 00"               // ePVR 2.0
    "4D 49 42 38  52 56 53 65  00 00 00 00  04 00 00 00  0D 00 1B 00";              // eSVR 13.27
const char* const kVersion = "4D 49 42 38  52 45 56 65  00 00 00 00  04 00 00 00";  // eVER
const char* const kInfo =
    "4D 49 42 38  46 4E 49 65  00 00 00 00  02 00 00 00  00 00 00 00";            // eINF 0, 2 zeros
const char* const kFlags = "4D 49 42 38  4F 4C 47 65  00 00 00 00  04 00 00 00";  // eGLO
const char* const kFlags2 = "4D 49 42 38  32 4C 47 65  00 00 00 00  04 00 00 00";  // eGL2
const char* const kMatchName = "4D 49 42 38  41 4E 4D 65  00 00 00 00";            // eMNA
const char* const kEnd =
    "4D 49 42 38  4C 46 65 61  00 00 00 00  04 00 00 00  08 00 00 00";  // aeFL 8

// A plug-in's own properties: the name and the match name as length and
// data, the version and the flags as data.
struct Plugin {
  const char* base;        // the plug-in file's base name
  pipl::Bytes (*build)();  // the PiPL its effect description builds
  const char* name;
  const char* version;
  const char* flags;
  const char* flags2;
  const char* match_name;
};

const Plugin kPlugins[] = {
    {"qvMapvexPro", pipl::Build<uvremap_pro::Identity>,
     "10 00 00 00  0D 71 76 2D 4D 61 70 76 65 78 20 50 72 6F 00 00",  // 13 "qv-Mapvex Pro", 2 zeros
     "00 80 30 00", "40 04 00 02", "80 14 00 18",  // 0x00308000, 0x02000440, 0x18001480
     "10 00 00 00  0F 51 56 5A 44 20 4D 61 70 76 65 78 20 50 72 6F"},  // 15 "QVZD Mapvex Pro"
    {"qvMapvex", pipl::Build<uvremap_plain::Identity>,
     "0C 00 00 00  09 71 76 2D 4D 61 70 76 65 78 00 00",  // 9 "qv-Mapvex", 2 zeros
     "00 80 30 00", "40 04 20 02", "80 14 00 18",  // 0x00308000, 0x02200440 (obsolete), 0x18001480
     "0C 00 00 00  0B 51 56 5A 44 20 4D 61 70 76 65 78"},  // 11 "QVZD Mapvex"
    {"qvKovril", pipl::Build<matte::Identity>,
     "0C 00 00 00  09 71 76 2D 4B 6F 76 72 69 6C 00 00",   // 9 "qv-Kovril", 2 zeros
     "00 00 18 00", "40 04 00 02", "40 14 00 18",          // 0x00180000, 0x02000440, 0x18001440
     "0C 00 00 00  0B 51 56 5A 44 20 4B 6F 76 72 69 6C"},  // 11 "QVZD Kovril"
};

pipl::Bytes Expected(const Plugin& p) {
  const std::string hex = std::string(kStart) + kName + p.name + kCategoryToApi + kVersion +
                          p.version + kInfo + kFlags + p.flags + kFlags2 + p.flags2 + kMatchName +
                          p.match_name + kEnd;
  return Hex(hex.c_str());
}

TEST(Pipl, EveryPluginBuiltFromItsDescriptionAndWrittenByTheBuild) {
  for (const Plugin& p : kPlugins) {
    SCOPED_TRACE(p.base);
    const pipl::Bytes expected = Expected(p);
    EXPECT_TRUE(pipl_test::SameBytes(expected, p.build()));
    const std::string path = pipl_test::BuiltFile(p.base);
    if (!path.empty()) {
      EXPECT_TRUE(pipl_test::SameBytes(expected, pipl_test::ReadFile(path)));
    }
  }
}

// Every plug-in the build makes has its row (a new one needs its own).
TEST(Pipl, EveryPluginOfTheBuildHasARow) {
  std::istringstream built(QV_PLUGIN_NAMES);
  std::vector<std::string> names;
  for (std::string name; built >> name;) names.push_back(name);
  EXPECT_FALSE(names.empty());
  for (const std::string& name : names) {
    bool found = false;
    for (const Plugin& p : kPlugins) found = found || name == p.base;
    EXPECT_TRUE(found) << name << " has no row in kPlugins";
  }
}

}  // namespace
