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

}  // namespace shell
