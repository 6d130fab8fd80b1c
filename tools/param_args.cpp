/*
 * Turns the parameters an effect added, as the host recorded them, into numbered Param records
 * that know their enclosing group and popup choices. FromRecorded must run first. The text
 * functions describe a Param's type, range and default for listings and messages. Find picks a
 * parameter by index, name or GROUP/NAME, and SplitKey, ParseNumber and ParseValue turn
 * "key=value" text into a number checked against that parameter's bounds. Each failure is reported
 * through *error as a sentence that names the parameter or the key.
 */
#include "tools/param_args.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qvparams {
namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  // Goes through unsigned char because tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A number as a user reads it: up to 7 significant digits, no trailing zeros.
std::string Num(double v) {
  char buf[40];
  // For example, 0.5 prints as "0.5" and 1234567.8 as "1234568".
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

// The 16.16 fixed-point value 98304 gives 1.5.
double FromFixed(PF_Fixed v) { return double(v) / 65536.0; }

// "Low|Mid||High" gives "Low", "Mid", "", "High". Text without a bar, even empty text, gives one
// entry, and no spaces are trimmed.
std::vector<std::string> SplitChoices(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The inclusive bounds of a parameter that takes one number, and whether it
// takes whole numbers only. False for the other types.
bool Bounds(const Param& p, double* lo, double* hi, bool* whole) {
  const PF_ParamDefUnion& u = p.def.u;
  *whole = false;
  // Sliders and angles take their bounds from the definition. Checkbox and popup bounds follow
  // from their meaning, with popup choices numbered from 1.
  switch (p.def.param_type) {
    case PF_Param_FLOAT_SLIDER:
      *lo = double(u.fs_d.valid_min), *hi = double(u.fs_d.valid_max);
      return true;
    case PF_Param_SLIDER:
      *lo = double(u.sd.valid_min), *hi = double(u.sd.valid_max), *whole = true;
      return true;
    case PF_Param_FIX_SLIDER:
      *lo = FromFixed(u.fd.valid_min), *hi = FromFixed(u.fd.valid_max);
      return true;
    // The fallback bounds of -32768 to 32767 are what RangeText shows and what ParseValue
    // enforces.
    case PF_Param_ANGLE:
      // Equal bounds (0 and 0) leave the angle free within its 16.16 value.
      if (u.ad.valid_min < u.ad.valid_max)
        *lo = FromFixed(u.ad.valid_min), *hi = FromFixed(u.ad.valid_max);
      else
        *lo = -32768.0, *hi = 32767.0;
      return true;
    case PF_Param_CHECKBOX:
      *lo = 0, *hi = 1, *whole = true;
      return true;
    case PF_Param_POPUP:
      *lo = 1, *hi = double(u.pd.num_choices), *whole = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<Param> FromRecorded(const std::vector<simhost::AddedParam>& added) {
  std::vector<Param> out;
  std::vector<std::string> groups;
  for (size_t i = 0; i < added.size(); ++i) {
    Param p;
    // Indices start at 1 because index 0 is the input layer, which Find refuses.
    p.index = int(i) + 1;
    p.name = added[i].name;
    p.def = added[i].def;
    // A group end closes the innermost open group, and the group is popped before group and depth
    // are set, so the end sits at its start's depth. Start "Blur" is at depth 0, its members have
    // group "Blur" at depth 1, and the end closes "Blur" at depth 0. An end with no open group
    // gets an empty closes.
    if (p.def.param_type == PF_Param_GROUP_END && !groups.empty()) {
      p.closes = groups.back();
      groups.pop_back();
    }
    p.group = groups.empty() ? "" : groups.back();
    p.depth = int(groups.size());
    // Pushed after the start's own group and depth are set, so only the parameters after it count
    // as inside.
    if (p.def.param_type == PF_Param_GROUP_START) groups.push_back(p.name);
    if (p.def.param_type == PF_Param_POPUP) p.choices = SplitChoices(added[i].choices);
    out.push_back(p);
  }
  return out;
}

std::string TypeName(PF_ParamType type) {
  switch (type) {
    case PF_Param_LAYER:
      return "layer";
    case PF_Param_SLIDER:
      return "slider";
    case PF_Param_FIX_SLIDER:
      return "fixed slider";
    case PF_Param_ANGLE:
      return "angle";
    case PF_Param_CHECKBOX:
      return "checkbox";
    case PF_Param_COLOR:
      return "colour";
    case PF_Param_POINT:
      return "point";
    case PF_Param_POPUP:
      return "popup";
    case PF_Param_FLOAT_SLIDER:
      return "float slider";
    case PF_Param_GROUP_START:
      return "group start";
    case PF_Param_GROUP_END:
      return "group end";
    default:
      // Unknown types show their number, such as "type 42".
      return "type " + std::to_string(type);
  }
}

std::string Name(const Param& p) {
  return "parameter " + std::to_string(p.index) + " " +
         (p.def.param_type == PF_Param_GROUP_END ? "(end of " + Quoted(p.closes) + ")"
                                                 : Quoted(p.name));
}

std::string Describe(const Param& p) { return Name(p) + " (" + TypeName(p.def.param_type) + ")"; }

std::string RangeText(const Param& p) {
  switch (p.def.param_type) {
    case PF_Param_CHECKBOX:
      return "0 (off) or 1 (on)";
    case PF_Param_POPUP: {
      // The count comes from num_choices and the names from the split choices, numbered from 1: "1
      // to 3 (1 Low, 2 Mid, 3 High)".
      std::string s = "1 to " + std::to_string(p.def.u.pd.num_choices) + " (";
      for (size_t i = 0; i < p.choices.size(); ++i)
        s += (i == 0 ? "" : ", ") + std::to_string(i + 1) + " " + p.choices[i];
      return s + ")";
    }
    case PF_Param_POINT:
      return "X,Y pixels, each -32768 to 32767 (--point)";
    case PF_Param_COLOR:
      return "R,G,B, each 0 to 255 (--color)";
    case PF_Param_LAYER:
      return "a layer";
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END:
      return "-";
    default:
      break;
  }
  double lo = 0, hi = 0;
  bool whole = false;
  // Only numeric types reach this point; any other type gets "(not settable)".
  if (!Bounds(p, &lo, &hi, &whole)) return "(not settable)";
  std::string s = Num(lo) + " to " + Num(hi);
  if (p.def.param_type == PF_Param_ANGLE) s += " degrees";
  return s;
}

std::string DefaultText(const Param& p) {
  const PF_ParamDefUnion& u = p.def.u;
  switch (p.def.param_type) {
    case PF_Param_FLOAT_SLIDER:
      return Num(double(u.fs_d.dephault));
    case PF_Param_SLIDER:
      return std::to_string(u.sd.dephault);
    case PF_Param_FIX_SLIDER:
      return Num(FromFixed(u.fd.dephault));
    case PF_Param_ANGLE:
      return Num(FromFixed(u.ad.dephault));
    case PF_Param_CHECKBOX:
      return u.bd.dephault != 0 ? "1 (on)" : "0 (off)";
    case PF_Param_POPUP: {
      const int d = u.pd.dephault;
      std::string s = std::to_string(d);
      // The choice name is added only when the default lies within the list, as in "2 (Mid)";
      // otherwise only the number is shown.
      if (d >= 1 && size_t(d) <= p.choices.size()) s += " (" + p.choices[size_t(d) - 1] + ")";
      return s;
    }
    case PF_Param_POINT:
      // Point defaults print as percentages, as in "50%, 50% of the layer".
      return Num(FromFixed(u.td.x_dephault)) + "%, " + Num(FromFixed(u.td.y_dephault)) +
             "% of the layer";
    case PF_Param_COLOR:
      return std::to_string(u.cd.dephault.red) + "," + std::to_string(u.cd.dephault.green) + "," +
             std::to_string(u.cd.dephault.blue);
    case PF_Param_LAYER:
      return u.ld.dephault == PF_LayerDefault_MYSELF ? "the effect's own layer" : "none";
    default:
      return "-";
  }
}

const Param* Find(const std::vector<Param>& params, const std::string& key,
                  const std::string& effect, std::string* error) {
  const int count = int(params.size());
  // A key made only of digits is an index; an empty key is treated as a name.
  bool digits = !key.empty();
  for (char c : key) digits = digits && std::isdigit(static_cast<unsigned char>(c)) != 0;
  if (digits) {
    // Keys longer than 9 digits become -1, which keeps strtol within range and reports them as out
    // of range. A 9-digit number always fits a long.
    const long index = key.size() <= 9 ? std::strtol(key.c_str(), nullptr, 10) : -1;
    if (index == 0) {
      *error = "parameter 0 is the input layer, which the tool makes itself";
      return nullptr;
    }
    if (index < 1 || index > count) {
      *error = effect + " has no parameter " + key + " (its parameters are 1 to " +
               std::to_string(count) + "; --list shows them)";
      return nullptr;
    }
    return &params[size_t(index) - 1];
  }

  const std::string want = Lower(key);
  std::vector<const Param*> found;
  // Names are compared without regard to case, and a parameter without a name never matches.
  for (const Param& p : params)
    if (!p.name.empty() && Lower(p.name) == want) found.push_back(&p);
  // GROUP/NAME is tried only when no plain name matched. A parameter whose own name is
  // "Blur/Amount" therefore wins over the member "Amount" of group "Blur".
  if (found.empty()) {
    // GROUP/NAME
    for (const Param& p : params)
      if (!p.name.empty() && !p.group.empty() && Lower(p.group + "/" + p.name) == want)
        found.push_back(&p);
  }
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    *error = effect + " has no parameter named " + Quoted(key) + " (--list shows them)";
    return nullptr;
  }
  std::string which;
  for (size_t i = 0; i < found.size(); ++i) {
    // Lists the indices as "2, 5 and 9", each followed by its group when it has one.
    which += (i == 0                  ? ""
              : i + 1 == found.size() ? " and "
                                      : ", ") +
             std::to_string(found[i]->index);
    if (!found[i]->group.empty()) which += " (in " + Quoted(found[i]->group) + ")";
  }
  *error = Quoted(key) + " names parameters " + which + ": give the index, or GROUP/NAME";
  return nullptr;
}

bool SplitKey(const std::string& arg, std::string* key, std::string* value) {
  // The last '=' splits the text, so a key may contain '=' and the value may be empty. "=5" and
  // text without '=' are refused.
  const size_t eq = arg.rfind('=');
  if (eq == std::string::npos || eq == 0) return false;
  *key = arg.substr(0, eq);
  *value = arg.substr(eq + 1);
  return true;
}

bool ParseNumber(const std::string& text, double* value) {
  // strtod would skip leading spaces, so they are refused here. The end check refuses trailing
  // characters and NaN is refused outright, while anything strtod reads in full passes, such as
  // "1e3".
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || std::isnan(v)) return false;
  *value = v;
  return true;
}

bool ParseValue(const Param& p, const std::string& text, double* value, std::string* error) {
  const PF_ParamType type = p.def.param_type;
  const std::string idx = std::to_string(p.index);
  switch (type) {
    case PF_Param_POINT:
      *error = Name(p) + " is a point: use --point " + idx + "=X,Y";
      return false;
    case PF_Param_COLOR:
      *error = Name(p) + " is a colour: use --color " + idx + "=R,G,B";
      return false;
    case PF_Param_LAYER:
      *error = Name(p) + " is a layer: the tool gives it the checker texture";
      return false;
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END:
      *error = Name(p) + " is a group " + (type == PF_Param_GROUP_START ? "start" : "end") +
               " and holds no value";
      return false;
    default:
      break;
  }
  double lo = 0, hi = 0;
  bool whole = false;
  if (!Bounds(p, &lo, &hi, &whole)) {
    *error = Describe(p) + " can't be set by this tool";
    return false;
  }
  // For sliders the message reads, for example, "... takes whole numbers from 0 to 100".
  const std::string takes = Describe(p) + " takes " +
                            (type == PF_Param_SLIDER ? "whole numbers from " : "") + RangeText(p);

  double v = 0;
  bool number = ParseNumber(text, &v);
  // A popup also accepts a choice's name in any case. If two choices share a name, the later one
  // wins, because the loop does not stop at a match.
  if (!number && type == PF_Param_POPUP) {
    for (size_t i = 0; i < p.choices.size(); ++i)
      if (Lower(p.choices[i]) == Lower(text)) {
        v = double(i + 1);
        number = true;
      }
  }
  if (!number) {
    *error =
        Quoted(text) +
        (type == PF_Param_POPUP ? " is neither a number nor a choice: " : " is not a number: ") +
        takes;
    return false;
  }
  // This also covers checkboxes and popups, so "1.5" is refused for them.
  if (whole && v != std::floor(v)) {
    *error = text + " is not a whole number: " + takes;
    return false;
  }
  bool inside = v >= lo && v <= hi;
  // The FLT_MAX test keeps the cast to float defined. A bound of 0.1f lies slightly above 0.1, so
  // 0.1 fails the double check, but 0.1 cast to float equals the bound and counts as inside.
  if (type == PF_Param_FLOAT_SLIDER && !inside && std::fabs(v) <= double(FLT_MAX)) {
    // The host keeps the bounds in single precision: a value that rounds to
    // a bound (0.1 for a bound of 0.1f) is that bound.
    const float f = static_cast<float>(v);
    if (f >= p.def.u.fs_d.valid_min && f <= p.def.u.fs_d.valid_max) {
      inside = true;
      // Clamped in double, so the stored value is exactly the bound rather than the typed number.
      v = v < lo ? lo : v > hi ? hi : v;
    }
  }
  if (!inside) {
    *error = text + " is outside the valid range of " + Describe(p) + ": " + RangeText(p);
    return false;
  }
  *value = v;
  return true;
}

}  // namespace qvparams
