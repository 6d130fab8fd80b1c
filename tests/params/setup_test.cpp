// Every parameter definition each plug-in file hands the host at
// PF_Cmd_PARAMS_SETUP, compared byte for byte with the definitions saved
// projects were made with: names, ids, ranges, defaults, precision, display
// flags, popup choices, and zero in every field not listed. The texts behind
// the popup and checkbox pointers are compared as texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/sim_host.h"

namespace {

using simhost::Host;

// One definition as the host must receive it.
struct Expected {
  // Built field by field from a zeroed struct; for popups and checkboxes the text pointer stays
  // null here and is replaced by the received pointer just before the byte comparison.
  PF_ParamDef def;
  const char* text;  // popup choices or checkbox label; null for other types
};

// The memset clears padding bytes as well as fields, which value-initialisation alone need not do;
// the Hex comparison covers every byte, so nonzero padding would fail. The name must fit in the
// definition's name array.
Expected Def(A_long id, PF_ParamType type, const char* name) {
  Expected e{};
  std::memset(&e.def, 0, sizeof e.def);
  e.def.uu.id = id;
  e.def.param_type = type;
  std::strcpy(e.def.name, name);
  e.text = nullptr;
  return e;
}

Expected Layer(A_long id, const char* name) {
  Expected e = Def(id, PF_Param_LAYER, name);
  e.def.u.ld.dephault = -1;  // the effect's own layer
  return e;
}

// The host counts choices from 1, so dflt names a choice directly: the Output popup of the first
// table has three choices and default 3, the last of them.
Expected Popup(A_long id, const char* name, A_short choices, A_short dflt, const char* text) {
  Expected e = Def(id, PF_Param_POPUP, name);
  e.def.u.pd.value = dflt;
  e.def.u.pd.dephault = dflt;
  e.def.u.pd.num_choices = choices;
  e.text = text;
  return e;
}

// The slider's value is a double while its default is a float, so the value expected is the
// widened float: a default of 0.85f is expected as 0.85000002384185791, not 0.85. Valid and slider
// ranges are expected to be equal.
Expected Float(A_long id, const char* name, float min, float max, float dflt,
               PF_Precision precision, PF_ValueDisplayFlags display) {
  Expected e = Def(id, PF_Param_FLOAT_SLIDER, name);
  PF_FloatSliderDef& f = e.def.u.fs_d;
  f.value = double(dflt);
  f.dephault = dflt;
  f.valid_min = f.slider_min = min;
  f.valid_max = f.slider_max = max;
  f.precision = precision;
  f.display_flags = display;
  f.curve_tolerance = 0.05f;
  return e;
}

Expected Int(A_long id, const char* name, A_long min, A_long max, A_long dflt) {
  Expected e = Def(id, PF_Param_SLIDER, name);
  PF_SliderDef& s = e.def.u.sd;
  s.value = s.dephault = dflt;
  s.valid_min = s.slider_min = min;
  s.valid_max = s.slider_max = max;
  return e;
}

// A checkbox gets an empty text, not null, so the comparison still requires a non-null label
// pointer and an empty label behind it.
Expected Box(A_long id, const char* name, int on) {
  Expected e = Def(id, PF_Param_CHECKBOX, name);
  e.def.u.bd.value = on;
  e.def.u.bd.dephault = PF_Boolean(on);
  e.text = "";
  return e;
}

Expected Point(A_long id, const char* name, PF_Fixed x, PF_Fixed y) {
  Expected e = Def(id, PF_Param_POINT, name);
  e.def.u.td.x_value = e.def.u.td.x_dephault = x;
  e.def.u.td.y_value = e.def.u.td.y_dephault = y;
  return e;
}

Expected Color(A_long id, const char* name, PF_Pixel dflt) {
  Expected e = Def(id, PF_Param_COLOR, name);
  e.def.u.cd.value = e.def.u.cd.dephault = dflt;
  return e;
}

// Display flags given as a number; only the float sliders for zoom, offset, blend, overlap and mix
// carry it.
constexpr PF_ValueDisplayFlags kPct = 1;

// Entries in the order the plug-in must add them; each id equals its position in the table counted
// from 1.
const std::vector<Expected> kPro = {
    Layer(1, "Texture Image"),
    Popup(2, "Output", 3, 3, "UV|Texture|Final"),
    Def(3, PF_Param_GROUP_START, "UV Settings"),
    Float(4, "Contrast U", -100, 100, 0, 2, 0),
    Float(5, "Contrast V", -100, 100, 0, 2, 0),
    Box(6, "Invert U", 0),
    Box(7, "Invert V", 1),
    Def(8, PF_Param_GROUP_END, ""),
    Def(9, PF_Param_GROUP_START, "Texture Settings"),
    Point(10, "Top-Left Corner", 0, 0),
    Point(11, "Bottom-Right Corner", 0x00640000, 0x00640000),
    Point(12, "Anchor", 0x00320000, 0x00320000),
    Def(13, PF_Param_ANGLE, "Angle"),
    Float(14, "Zoom X", 1, 500, 100, 2, kPct),
    Float(15, "Zoom Y", 1, 500, 100, 2, kPct),
    Float(16, "Offset X", -1, 1, 0, 2, kPct),
    Float(17, "Offset Y", -1, 1, 0, 2, kPct),
    Box(18, "Repeat X", 0),
    Box(19, "Repeat Y", 0),
    Box(20, "Mirror X", 0),
    Box(21, "Mirror Y", 0),
    Float(22, "Blend X", 0, 100, 0, 0, kPct),
    Float(23, "Blend Y", 0, 100, 0, 0, kPct),
    Def(24, PF_Param_GROUP_END, ""),
    Def(25, PF_Param_GROUP_START, "Tile Settings"),
    Float(26, "Tile X", 0.1f, 10, 1, 1, 0),
    Float(27, "Tile Y", 0.1f, 10, 1, 1, 0),
    Float(28, "Overlap X", 0, 100, 0, 0, kPct),
    Float(29, "Overlap Y", 0, 100, 0, 0, kPct),
    Box(30, "Mirror X", 0),
    Box(31, "Mirror Y", 0),
    Def(32, PF_Param_GROUP_END, ""),
    Box(33, "Keep Alpha", 1),
    Float(34, "Mix", 0, 100, 100, 2, kPct),
    Box(35, "Use Subsampling", 1),
};

const std::vector<Expected> kPlain = {
    Layer(1, "Texture Image"),
    Point(2, "Texture Size", 0x00640000, 0x00640000),
    Float(3, "Texture Offset X", -1, 1, 0, 2, 0),
    Float(4, "Texture Offset Y", -1, 1, 0, 2, 0),
    Box(5, "Repeat Texture", 0),
    Int(6, "Tile X", 1, 10, 1),
    Int(7, "Tile Y", 1, 10, 1),
    Box(8, "Use Original Alpha", 1),
    Float(9, "Mix", 0, 100, 100, 2, kPct),
    Box(10, "Use Subsampling", 1),
};

const std::vector<Expected> kMatte = {
    Popup(1, "Luma Mode", 2, 1, "sRGB|Linear"),
    Color(2, "Point on the object", PF_Pixel{255, 0, 0, 0}),
    Float(3, "Radius Selection X", 0.0001f, 100, 1, 2, 0),
    Float(4, "Radius Selection Y", 0.0001f, 100, 1, 2, 0),
    Float(5, "Radius Selection Z", 0.0001f, 100, 1, 2, 0),
    Float(6, "FallOff", 1, 10, 5, 2, 0),
    Float(7, "Hardness", 0, 1, 0.85f, 2, 0),
    Float(8, "Mix", 0, 100, 100, 2, kPct),
    Popup(9, "Output", 2, 2, "Position Pass (Input)|Final Output"),
};

// Writes two lowercase hex digits per byte and a space after every eighth byte, so a failed
// comparison shows which eight-byte run differs; bytes 0x5a 0x01 become "5a01".
std::string Hex(const void* p, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned b = static_cast<const unsigned char*>(p)[i];
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
    if (i % 8 == 7) s += ' ';
  }
  return s;
}

TEST(ParamsSetup, EachPlugInDeclaresItsSavedDefinitions) {
  struct Case {
    const char* what;
    const char* path;
    const std::vector<Expected>* params;
  };
  // Each path comes from a build macro naming one built plug-in file.
  const Case cases[] = {
      {"qv-Mapvex Pro", QV_PRO_PLUGIN, &kPro},
      {"qv-Mapvex", QV_MAPVEX_PLUGIN, &kPlain},
      {"qv-Kovril", QV_MATTE_PLUGIN, &kMatte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    // The host starts with one parameter, the input layer, so after setup the count must be the
    // table size plus one.
    host.out_data_defaults().num_params = 1;
    simhost::Plugin plugin = host.Load(c.path);
    ASSERT_EQ(plugin.ParamsSetup(), PF_Err_NONE);
    const std::vector<Expected>& want = *c.params;
    EXPECT_EQ(plugin.num_params(), A_long(want.size() + 1));
    const std::vector<simhost::AddedParam>& added = plugin.added_params();
    ASSERT_EQ(added.size(), want.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
      SCOPED_TRACE(want[i].def.name);
      // Index -1 asks the host to append, so the definitions must arrive in table order.
      EXPECT_EQ(added[i].index_passed, -1);
      PF_ParamDef expected = want[i].def;
      const PF_ParamDef& got = added[i].def;
      // Pointers differ per load: compare what they point at, then the rest.
      if (want[i].text != nullptr) {
        // Popups and checkboxes keep their text pointer in different union members, so the member
        // read follows the received type.
        const bool popup = got.param_type == PF_Param_POPUP;
        const A_char* ptr = popup ? got.u.pd.u.namesptr : got.u.bd.u.nameptr;
        ASSERT_NE(ptr, nullptr);
        EXPECT_EQ(added[i].choices, want[i].text);
        if (popup) {
          // With the received pointer copied in, every remaining byte, padding included, must
          // match exactly.
          expected.u.pd.u.namesptr = ptr;
        } else {
          expected.u.bd.u.nameptr = ptr;
        }
      }
      EXPECT_EQ(Hex(&got, sizeof got), Hex(&expected, sizeof expected));
    }
    // The host must have recorded no problem during load and setup.
    EXPECT_EQ(host.Problems(), "");
  }
}

}  // namespace
