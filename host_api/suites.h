// The host suites the plug-ins reach through the basic suite, by name and
// version. Each record lists the members the effects call; the simulated
// host fills every member.
#pragma once

#include "host_api/effect_api.h"

// Name strings and version numbers pair up as the keys under which each suite is looked up. Each
// struct is a table of function pointers with that version's layout. The three iterate suites have
// the same shape and differ only in the pixel type of their per-pixel callback. The three sampling
// suites share one parameter block, PF_SampPB, and write one pixel of their depth. The strings are
// used as given, including the lower-case "iterate" in the 16-bit and float names.
#define kPFPixelFormatSuite "PF Pixel Format Suite"
#define kPFPixelFormatSuiteVersion1 1
#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2
#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion7 7
#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1
#define kPFIterate8Suite "PF Iterate8 Suite"
#define kPFIterate8SuiteVersion1 1
#define kPFIterate16Suite "PF iterate16 Suite"
#define kPFIterate16SuiteVersion1 1
#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFIterateFloatSuiteVersion1 1
#define kPFSampling8Suite "PF Sampling8 Suite"
#define kPFSampling8SuiteVersion1 1
#define kPFSampling16Suite "PF Sampling16 Suite"
#define kPFSampling16SuiteVersion1 1
#define kPFSamplingFloatSuite "PF SamplingFloat Suite"
#define kPFSamplingFloatSuiteVersion1 1

// Formats an effect registers and formats read back from a world both use PrPixelFormat, unlike
// the PF_PixelFormat of the world suite below.
struct PF_PixelFormatSuite1 {
  PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, PrPixelFormat pixel_format);
  PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
  PF_Err (*GetPixelFormat)(PF_EffectWorld* world, PrPixelFormat* pixel_format);
};

struct PF_WorldSuite2 {
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
};

// Sizes are 64-bit. Resize takes the handle by pointer, so callers must reload the handle after it
// returns and not keep the old value.
struct PF_HandleSuite2 {
  PF_Handle (*host_new_handle)(A_u_longlong size);
  void* (*host_lock_handle)(PF_Handle h);
  void (*host_unlock_handle)(PF_Handle h);
  void (*host_dispose_handle)(PF_Handle h);
  A_u_longlong (*host_get_handle_size)(PF_Handle h);
  PF_Err (*host_resize_handle)(A_u_longlong new_size, PF_Handle* handle);
};

struct AEGP_UtilitySuite7 {
  PF_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                  AEGP_PluginID* plugin_id);
};

// sprintf is variadic, so float arguments reach it promoted to double, as with the C library
// function.
struct PF_ANSICallbacksSuite1 {
  A_long (*sprintf)(A_char* dst, const A_char* fmt, ...);
  A_char* (*strcpy)(A_char* dst, const A_char* src);
};

// The callback receives the refcon passed to iterate_origin. The matte's rows cast it back to
// their render record. A nonzero PF_Err return is the callback's error result.
typedef PF_Err (*PF_IteratePixel8Func)(void* refcon, A_long x, A_long y, PF_Pixel* in,
                                       PF_Pixel* out);
typedef PF_Err (*PF_IteratePixel16Func)(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                        PF_Pixel16* out);
typedef PF_Err (*PF_IteratePixelFloatFunc)(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                           PF_PixelFloat* out);

// One call of the pixel function per row of the area (the area is one pixel
// wide in our effects), possibly from several threads.
struct PF_Iterate8Suite1 {
  // Progress runs from progress_base to progress_final. The callback reads pixels from src and
  // writes to dst within area. Because the callback may run on several threads at once, it must
  // not write shared state through refcon.
  PF_Err (*iterate_origin)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                           PF_EffectWorld* src, const PF_LRect* area, const PF_Point* origin,
                           void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
};

// The same contract as the 8-bit suite, with PF_Pixel16 pixels.
struct PF_iterate16Suite1 {
  PF_Err (*iterate_origin)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                           PF_EffectWorld* src, const PF_LRect* area, const PF_Point* origin,
                           void* refcon, PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
};

// The same contract again, with PF_PixelFloat pixels.
struct PF_iterateFloatSuite1 {
  PF_Err (*iterate_origin)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                           PF_EffectWorld* src, const PF_LRect* area, const PF_Point* origin,
                           void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
};

// Sampling parameter block of the host's sampling suites.
struct PF_SampPB {
  // The radii and area are PF_Fixed, 16.16 fixed point: a radius of 1.5 is 0x18000.
  PF_Fixed x_radius;
  PF_Fixed y_radius;
  PF_Fixed area;
  PF_EffectWorld* src;
  A_long samp_behave;
  A_long allow_asynch;
  A_long motion_blur;
  A_long comp_mode;
  PF_Pixel* mask0;
  // Keeps the block's size and layout fixed. Fill the reserved fields with zero.
  A_long reserved[8];
};

struct PF_Sampling8Suite1 {
  // x and y are PF_Fixed source coordinates. The sampled pixel is written to dst_pixel, and
  // params->src names the world sampled.
  PF_Err (*nn_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                      PF_Pixel* dst_pixel);
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                            PF_Pixel* dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                        PF_Pixel* dst_pixel);
};

struct PF_Sampling16Suite1 {
  // The same three samplers as the 8-bit suite, writing PF_Pixel16.
  PF_Err (*nn_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                        PF_Pixel16* dst_pixel);
  PF_Err (*subpixel_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB* params, PF_Pixel16* dst_pixel);
  PF_Err (*area_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                          PF_Pixel16* dst_pixel);
};

struct PF_SamplingFloatSuite1 {
  // The same three samplers, writing PF_PixelFloat.
  PF_Err (*nn_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                            PF_PixelFloat* dst_pixel);
  PF_Err (*subpixel_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                  const PF_SampPB* params, PF_PixelFloat* dst_pixel);
  PF_Err (*area_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB* params, PF_PixelFloat* dst_pixel);
};
