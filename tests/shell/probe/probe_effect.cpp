/*
 * Builds the probe effect's parameter list and fills its per-render record. ParamsSetup registers
 * four controls in PROBE_ index order through the host's add_param, and sets the parameter count
 * only after all four succeed. ParamsAssign runs before the kernels: it first checks the record,
 * the params array and the RenderData, and stores the verdict in arrayOk. Only when the check
 * passes does it copy the four values, and then it may throw, as the fault slider asks.
 */
#include "tests/shell/probe/probe_effect.h"

#include <cstring>
#include <new>

namespace probe {

namespace {

// Fills in the fields every definition shares, then appends it. The host's error comes back
// unchanged, so a refused add stops ParamsSetup at that parameter.
PF_Err Add(PF_InData* in_data, PF_ParamDef* def, PF_ParamType type, const char* name,
           PF_ParamIndex id) {
  def->param_type = type;
  def->uu.id = id;
  in_data->utils->ansi.strcpy(def->name, name);
  return in_data->inter.add_param(in_data->effect_ref, -1, def);
}

}  // namespace

// Each block zeroes def first, so no range, default or flag from the previous parameter leaks into
// the next one.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  PF_ParamDef def;
  PF_Err err = PF_Err_NONE;

  std::memset(&def, 0, sizeof def);
  def.u.sd.valid_min = def.u.sd.slider_min = 0;
  def.u.sd.valid_max = def.u.sd.slider_max = 7;
  // A tag default of 5 is what kernels show when no value is set. The fault slider below gets
  // range 0..2 and keeps the zeroed default 0, which throws nothing.
  def.u.sd.value = def.u.sd.dephault = 5;
  if ((err = Add(in_data, &def, PF_Param_SLIDER, "Tag", PROBE_TAG)) != PF_Err_NONE) return err;

  std::memset(&def, 0, sizeof def);
  def.u.sd.valid_min = def.u.sd.slider_min = 0;
  def.u.sd.valid_max = def.u.sd.slider_max = 2;
  if ((err = Add(in_data, &def, PF_Param_SLIDER, "Fault", PROBE_FAULT)) != PF_Err_NONE) return err;

  std::memset(&def, 0, sizeof def);
  def.u.bd.u.nameptr = "";
  if ((err = Add(in_data, &def, PF_Param_CHECKBOX, "Spare A", PROBE_SPARE_A)) != PF_Err_NONE)
    return err;

  std::memset(&def, 0, sizeof def);
  def.u.bd.value = def.u.bd.dephault = 1;
  def.u.bd.u.nameptr = "";
  if ((err = Add(in_data, &def, PF_Param_CHECKBOX, "Spare B", PROBE_SPARE_B)) != PF_Err_NONE)
    return err;

  // Reached only when all four adds succeeded, so a failed add leaves num_params as the host had
  // it.
  out_data->num_params = PROBE_NUM_PARAMS;
  return PF_Err_NONE;
}

// Returns PF_Err_NONE even when the check fails. The kernels still run then, with arrayOk 0 and
// with tag and spares left as the record already held them.
PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* input, PF_LayerDef* output, RenderData* rd) {
  EffectData* e = rd->effectData;
  if (e == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  // The shell must pass no definition for the input slot, must already have pointed rd at the same
  // input and output worlds, and must not yet have chosen a pixel reader.
  bool ok = params[PROBE_INPUT] == nullptr && rd->input == input && rd->output == output &&
            rd->getPixel == nullptr;
  // Index 0 is skipped: it is the input slot and must be null, so only indices 1..4 need a
  // definition.
  for (A_long i = 1; i < PROBE_NUM_PARAMS; ++i) ok = ok && params[i] != nullptr;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(e);
  // Every one of the record's 40 bytes must be zero. A record that kept values from an earlier
  // render fails here.
  for (std::size_t i = 0; i < sizeof(EffectData); ++i) ok = ok && bytes[i] == 0;
  // arrayOk is the only field written on this path.
  if (!ok) {
    e->arrayOk = 0;
    return PF_Err_NONE;
  }

  e->tag = params[PROBE_TAG]->u.sd.value;
  e->fault = params[PROBE_FAULT]->u.sd.value;
  e->spareA = params[PROBE_SPARE_A]->u.bd.value;
  e->spareB = params[PROBE_SPARE_B]->u.bd.value;
  e->arrayOk = 1;
  // The throw comes after the record is filled. Fault 1 throws std::bad_alloc, fault 2 throws
  // kThrownCode, and any other value returns normally.
  if (e->fault == kFaultBadAlloc) throw std::bad_alloc();
  if (e->fault == kFaultErrorCode) throw PF_Err(kThrownCode);
  return PF_Err_NONE;
}

}  // namespace probe
