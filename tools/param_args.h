// The render tool's view of an effect's parameters: the definitions that the
// plug-in added in PARAMS_SETUP, found by index or name, described as a
// user reads them, and values for them checked against what the host would
// accept.
#pragma once

#include <string>
#include <vector>

#include "host/sim_host.h"

namespace qvparams {

struct Param {
  int index = 0;
  std::string name;
  std::string group;                 // the enclosing group's name, "" outside every group
  int depth = 0;                     // how many groups enclose it
  std::string closes;                // a group end: the name of the group it closes
  PF_ParamDef def{};                 // as the plug-in added it
  std::vector<std::string> choices;  // popup: the choice names, in order
};

// The parameters as the plug-in added them, index 1 first.
std::vector<Param> FromRecorded(const std::vector<simhost::AddedParam>& added);

// "float slider", "popup", "point", ...
std::string TypeName(PF_ParamType type);
// parameter 26 "Tile X"
std::string Name(const Param& p);
// parameter 26 "Tile X" (float slider)
std::string Describe(const Param& p);
// What the parameter accepts and its default, in the units the tool takes.
std::string RangeText(const Param& p);
std::string DefaultText(const Param& p);

// The parameter that KEY names: an index, a name, or GROUP/NAME for a name
// that occurs in several groups (names compare without regard to case).
// Null, with the reason in *error, when none or several match.
const Param* Find(const std::vector<Param>& params, const std::string& key,
                  const std::string& effect, std::string* error);

// Splits "KEY=VALUE" at its last '='; false when there is none.
bool SplitKey(const std::string& arg, std::string* key, std::string* value);

// The value of a --set for `p`, as ParamSet::SetValue takes it. Refuses a
// text that is not a number (popups also take a choice's name), a value
// outside the parameter's valid range, a fraction for a whole-number
// parameter, and parameters that take no single number (points, colours,
// layers, groups), each with a message that names the parameter.
bool ParseValue(const Param& p, const std::string& text, double* value, std::string* error);

// A number: the whole text, finite or infinite, but not NaN.
bool ParseNumber(const std::string& text, double* value);

}  // namespace qvparams
