// The render driver: asks the host for the output's pixel format, records the
// matching pixel reader in the render's RenderData, asks the format of every
// layer the render reads (the input, and the texture layer of an effect whose
// settings record has one) and walks the frame, through the host's iterate
// suites in After Effects and through the BGRA row loops in Premiere Pro.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "host_api/effect_api.h"
#include "host_api/suite_handler.h"
#include "host_api/suites.h"
#include "shell/global.h"
#include "shell/pixels.h"
#include "shell/render_data.h"
#include "shell/rows.h"

namespace shell {

// The host iterates with 16-bit coordinates: a value is narrowed to a signed
// 16-bit number and widened back (70000 -> 4464, 40000 -> -25536).
inline A_long Narrow16(A_long v) {
  A_long low = A_long(std::uint32_t(v) & 0xFFFFu);
  if (low >= 0x8000) low -= 0x10000;
  return low;
}

// Iteration area: one pixel wide, as tall as the output (narrowed to 16 bits).
inline PF_LRect IterationArea(const PF_LayerDef* output) {
  PF_LRect area;
  area.left = 0;
  area.top = 0;
  area.right = 1;
  area.bottom = Narrow16(output->height);
  return area;
}

inline PF_Point IterationOrigin(const PF_InData* in_data) {
  PF_Point origin;
  origin.h = Narrow16(in_data->output_origin_x);
  origin.v = Narrow16(in_data->output_origin_y);
  return origin;
}

// Rows that Premiere Pro asks for: the output extent's height.
inline A_long ExtentRows(const PF_LayerDef* output) {
  const std::int64_t rows =
      std::int64_t(output->extent_hint.bottom) - std::int64_t(output->extent_hint.top);
  if (rows <= 0) return 0;
  return rows > INT32_MAX ? INT32_MAX : A_long(rows);
}

// ---------------------------------------------------------------------------
// Layers at another depth than the frame
// ---------------------------------------------------------------------------

// What the host's answer about a layer's pixel format says about reading it
// with the render's reader.
enum class LayerFormat {
  kUnknown,  // the query failed, or answered a code this shell doesn't know
  kSame,     // pixels the render's reader reads
  kOther,    // pixels of another layout (or none the host can name)
};

// The reader of a format the World Suite names; null for a format it names
// that no reader reads. `known` is false for any other code.
struct FormatReader {
  bool known;
  GetPixelFunc reader;
};

inline FormatReader ReaderOfWorldFormat(PF_PixelFormat format) {
  switch (format) {
    case PF_PixelFormat_ARGB32:
      return {true, GetPixel8};
    case PF_PixelFormat_ARGB64:
      return {true, GetPixel16};
    case PF_PixelFormat_ARGB128:
      return {true, GetPixelFloat};
    case PF_PixelFormat_GPU_BGRA128:
    case PF_PixelFormat_INVALID:
      return {true, nullptr};
    default:
      return {false, nullptr};
  }
}

// The same for the Pixel Format Suite's codes; the invalid-format code counts
// as an answer there too.
inline FormatReader ReaderOfPrFormat(PrPixelFormat format) {
  switch (format) {
    case PrPixelFormat_BGRA_4444_8u:
      return {true, GetPixel8_BGRA};
    case PrPixelFormat_BGRA_4444_32f:
    case PrPixelFormat_BGRA_4444_32f_Linear:
      return {true, GetPixelFloat_BGRA};
    case PrPixelFormat_BGRA_4444_16u:
    case PrPixelFormat_VUYA_4444_8u:
    case PrPixelFormat(PF_PixelFormat_INVALID):
      return {true, nullptr};
    default:
      return {false, nullptr};
  }
}

inline LayerFormat CompareFormat(const FormatReader& layer, GetPixelFunc reader) {
  if (!layer.known) return LayerFormat::kUnknown;
  return layer.reader != nullptr && layer.reader == reader ? LayerFormat::kSame
                                                           : LayerFormat::kOther;
}

// The format of `layer` as the World Suite reports it, against `reader`. A
// query that fails, or succeeds without writing, is no answer.
inline LayerFormat AskWorldFormat(const PF_WorldSuite2* suite, const PF_LayerDef* layer,
                                  GetPixelFunc reader) {
  PF_PixelFormat format = 0;  // no format has this code
  if (suite->PF_GetPixelFormat(layer, &format) != PF_Err_NONE) return LayerFormat::kUnknown;
  return CompareFormat(ReaderOfWorldFormat(format), reader);
}

inline LayerFormat AskPrFormat(const PF_PixelFormatSuite1* suite, PF_LayerDef* layer,
                               GetPixelFunc reader) {
  PrPixelFormat format = 0;
  if (suite->GetPixelFormat(layer, &format) != PF_Err_NONE) return LayerFormat::kUnknown;
  return CompareFormat(ReaderOfPrFormat(format), reader);
}

// Whether a settings record has a texture layer: a member `texture` of type
// PF_LayerDef*, which the render may point elsewhere.
template <class Record, class = void>
struct HasTextureLayer : std::false_type {};
template <class Record>
struct HasTextureLayer<Record, std::void_t<decltype(std::declval<Record&>().texture)>>
    : std::is_same<decltype(std::declval<Record&>().texture), PF_LayerDef*> {};

// A layer the render treats as having no pixels: while this object lives,
// the pointer it was given names a copy of the layer's record with no data
// (its size and everything else kept), then the layer again.
class LayerWithoutPixels {
 public:
  LayerWithoutPixels() = default;
  LayerWithoutPixels(const LayerWithoutPixels&) = delete;
  LayerWithoutPixels& operator=(const LayerWithoutPixels&) = delete;
  ~LayerWithoutPixels() {
    if (slot_ != nullptr) *slot_ = layer_;
  }

  // `*slot` is a layer (not null).
  void Replace(PF_LayerDef** slot) {
    layer_ = *slot;
    copy_ = **slot;
    copy_.data = nullptr;
    slot_ = slot;
    *slot = &copy_;
  }

 private:
  PF_LayerDef copy_{};
  PF_LayerDef* layer_ = nullptr;
  PF_LayerDef** slot_ = nullptr;
};

// A layer with pixels is asked about; one without needs no answer.
inline bool HasData(const PF_LayerDef* layer) { return layer != nullptr && layer->data != nullptr; }

// Whether the render may read `layer` (which has data) with `reader`, given
// the host's answer about its format: a layer in the render's format, or one
// the host gives no answer about whose flags prove pixels of the size the
// reader reads (an 8-bit reader on a world not marked deep, a 16-bit one on a
// world marked deep). Padding can't be told from pixels: without an answer a
// layer is never read as deeper than that, so never as float.
inline bool MayRead(LayerFormat format, GetPixelFunc reader, const PF_LayerDef* layer) {
  switch (format) {
    case LayerFormat::kSame:
      return true;
    case LayerFormat::kUnknown:
      return ReaderPixelSize(reader) == ProvenPixelSize(layer);
    case LayerFormat::kOther:
      break;
  }
  return false;
}

// Whether an effect keeps state per render: a type E::RenderState.
template <class E, class = void>
struct HasRenderState : std::false_type {};
template <class E>
struct HasRenderState<E, std::void_t<typename E::RenderState>> : std::true_type {};

// The frame through the iterate suite of its format, with the row callbacks
// of R and the reference value `refcon`.
template <class R>
PF_Err IterateRows(AEGP_SuiteHandler& suites, PF_InData* in_data, PF_PixelFormat format,
                   PF_LayerDef* input, const PF_LRect* area, const PF_Point* origin, void* refcon,
                   PF_LayerDef* output) {
  switch (format) {
    case PF_PixelFormat_ARGB128:
      return suites.IterateFloatSuite1()->iterate_origin(in_data, 0, output->height, input, area,
                                                         origin, refcon, &R::ProcessFloat, output);
    case PF_PixelFormat_ARGB64:
      return suites.Iterate16Suite1()->iterate_origin(in_data, 0, output->height, input, area,
                                                      origin, refcon, &R::Process16, output);
    default:
      return suites.Iterate8Suite1()->iterate_origin(in_data, 0, output->height, input, area,
                                                     origin, refcon, &R::Process8, output);
  }
}

template <class E>
PF_Err DoRender(PF_InData* in_data, PF_LayerDef* input, typename E::RenderData* rd,
                PF_LayerDef* output) {
  using Rows = typename E::Rows;
  // Declared first so that it is destroyed last: the iterate suite goes back
  // after the World Suite.
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const SPBasicSuite* basic = in_data->pica_basicP;

  ScopedSuite<PF_WorldSuite2> world(basic, kPFWorldSuite, kPFWorldSuiteVersion2);
  if (world.error() != 0) return world.error();
  // A host that reports success but hands back no suite: nothing is called
  // through it; the suite is still given back.
  if (world.get() == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

  const PF_LRect area = IterationArea(output);
  const PF_Point origin = IterationOrigin(in_data);

  // A layer the render may not read (MayRead: the host reports another
  // format than the output's, or gives no answer and the layer's flags don't
  // prove pixels of the output's size) is read as having no pixels for the
  // rest of the render: no input row is walked (the output keeps what the
  // host put there, as where an input row is too narrow), and a texture
  // gives transparent black wherever it is sampled while its size still
  // places the samples. A layer that is read is still held to the readers'
  // own check of its rows (HoldsPixels).
  LayerWithoutPixels inputWithout, textureWithout;

  if (IsPremiere(in_data)) {
    ScopedSuite<PF_PixelFormatSuite1> formats(basic, kPFPixelFormatSuite,
                                              kPFPixelFormatSuiteVersion1);
    if (formats.error() != 0) return formats.error();
    if (formats.get() == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

    // A failed query leaves the 8-bit default.
    PrPixelFormat format = PrPixelFormat_BGRA_4444_8u;
    formats.get()->GetPixelFormat(output, &format);
    switch (format) {
      case PrPixelFormat_BGRA_4444_8u:
        rd->getPixel = GetPixel8_BGRA;
        break;
      case PrPixelFormat_BGRA_4444_32f:
      case PrPixelFormat_BGRA_4444_32f_Linear:
        rd->getPixel = GetPixelFloat_BGRA;
        break;
      default:
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
    // Only the input's pixels are read here: a texture layer's size places
    // the samples, which come from the input.
    if (HasData(rd->input) &&
        !MayRead(AskPrFormat(formats.get(), rd->input, rd->getPixel), rd->getPixel, rd->input))
      inputWithout.Replace(&rd->input);
    const A_long rows = ExtentRows(output);
    if (rd->getPixel == GetPixel8_BGRA)
      Process8_BGRA<E>(rd->input, output, rd, rows);
    else
      ProcessFloat_BGRA<E>(rd->input, output, rd, rows);
    return PF_Err_NONE;
  }

  // A query that fails without writing leaves a format no branch accepts.
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  world.get()->PF_GetPixelFormat(output, &format);
  switch (format) {
    case PF_PixelFormat_ARGB128:
      rd->getPixel = GetPixelFloat;
      break;
    case PF_PixelFormat_ARGB64:
      rd->getPixel = GetPixel16;
      break;
    case PF_PixelFormat_ARGB32:
      rd->getPixel = GetPixel8;
      break;
    default:
      return PF_Err_BAD_CALLBACK_PARAM;
  }
  // The host's iteration still hands each row the input world's own pixel
  // addresses; the row callbacks measure them against rd->input.
  if (HasData(rd->input) &&
      !MayRead(AskWorldFormat(world.get(), rd->input, rd->getPixel), rd->getPixel, rd->input))
    inputWithout.Replace(&rd->input);
  if constexpr (HasTextureLayer<typename E::EffectData>::value) {
    PF_LayerDef** texture = &rd->effectData->texture;
    if (HasData(*texture) &&
        !MayRead(AskWorldFormat(world.get(), *texture, rd->getPixel), rd->getPixel, *texture))
      textureWithout.Replace(texture);
  }
  if constexpr (HasRenderState<E>::value) {
    // The rows of this render share one state, made now that the reader is
    // chosen and the layers are checked, and gone before they are given back.
    RenderScope<typename E::RenderData, typename E::RenderState> scope(*rd);
    return IterateRows<ScopedInPlaceRows<E>>(suites, in_data, format, input, &area, &origin, &scope,
                                             output);
  } else {
    return IterateRows<Rows>(suites, in_data, format, input, &area, &origin, rd, output);
  }
}

}  // namespace shell
