/*
 * Declares the texture probe's one layer parameter and, per render, points its record at that
 * parameter's layer definition.
 */
#include "tests/shell/probe/texture_probe.h"

#include <cstring>

namespace texture_probe {

// Adds a single layer parameter with no default layer. The count is set only if the host accepted
// it.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.param_type = PF_Param_LAYER;
  def.uu.id = TEXTURE_LAYER;
  def.u.ld.dephault = PF_LayerDefault_NONE;
  in_data->utils->ansi.strcpy(def.name, "Texture");
  const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
  if (err != PF_Err_NONE) return err;
  out_data->num_params = TEXTURE_NUM_PARAMS;
  return PF_Err_NONE;
}

PF_Err ParamsAssign(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                    PF_LayerDef* /*input*/, PF_LayerDef* /*output*/, RenderData* rd) {
  EffectData* e = rd->effectData;
  // Both fields get the same pointer, so Look reports 1 unless texture is replaced between this
  // call and the kernels.
  e->texture = &params[TEXTURE_LAYER]->u.ld;
  e->assigned = e->texture;
  return PF_Err_NONE;
}

}  // namespace texture_probe
