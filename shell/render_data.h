// The record of one render, handed to the effect's settings routine, to the
// render driver and, as the iterate suites' reference value, to every row
// callback and kernel of the frame.
#pragma once

#include "host_api/effect_api.h"
#include "shell/pixels.h"

namespace shell {

template <class EffectDataT>
struct RenderDataT {
  EffectDataT* effectData;  // this render's settings record
  PF_InData* inData;        // the render command's in_data
  PF_LayerDef* input;       // the effect's input layer
  PF_LayerDef* output;      // the frame being written
  GetPixelFunc getPixel;    // reader matching the render's pixel layout
};

// One render's record beside what an effect keeps for the length of that
// render and shares between its rows (E::RenderState, made from the record
// once the render's reader is known). The record comes first, so the scope's
// address is also the record's; the iterate suites are handed that pointer.
template <class RenderData, class State>
struct RenderScope {
  RenderData rd;
  State state;
  explicit RenderScope(const RenderData& record) : rd(record), state(&rd) {}
  RenderScope(const RenderScope&) = delete;
  RenderScope& operator=(const RenderScope&) = delete;
};

}  // namespace shell
