// Our own declarations of the host's effect API: the records, callbacks,
// commands, flags, pixel formats and error codes that the plug-ins and the
// simulated host exchange. Names follow the host's conventions so that the
// plug-in code reads like any other effect of that host; layouts and values
// not fixed by the effects' own documentation are ours.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Exported with C linkage, so the entry point keeps its plain, unmangled name in the DLL's export
// table and the host can look it up by that name.
#define QV_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol exported even when the library is built with hidden
// visibility as the default; extern "C" again prevents name mangling.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// ---------------------------------------------------------------------------
// Scalar types
// ---------------------------------------------------------------------------
typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef unsigned char A_u_char;
typedef uint8_t A_Boolean;
typedef int64_t A_longlong;
typedef uint64_t A_u_longlong;

typedef A_long PF_Err;
typedef A_long PF_Cmd;
// 16.16 means the value times 65536: 1.0 is stored as 65536, 0.5 as 32768 and -1.5 as -98304.
typedef A_long PF_Fixed;  // signed 16.16 fixed point
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamValue;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_InFlags;
typedef A_long PF_Field;
typedef A_long PF_ChannelMask;
typedef A_u_char PF_Boolean;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_short PF_Precision;
typedef A_short PF_ValueDisplayFlags;
typedef A_u_long PF_FSliderFlags;
typedef A_long PF_PixelFormat;
typedef A_u_long PrPixelFormat;
typedef A_long AEGP_PluginID;
typedef void* AEGP_GlobalRefcon;
typedef A_long SPErr;

// A host handle: a pointer to the pointer to its block.
typedef void** PF_Handle;

// Opaque per-instance reference the host hands to every callback.
struct _PF_ProgressInfo;
typedef struct _PF_ProgressInfo* PF_ProgPtr;

// Four-character codes as 32-bit numbers, first character most significant.
constexpr A_u_long PF_FourCC(char a, char b, char c, char d) {
  // Each char goes through A_u_char before it is widened, so a char with its high bit set cannot
  // sign-extend into the higher bytes. For example, PF_FourCC('a','b','c','d') is 0x61626364.
  return (A_u_long(A_u_char(a)) << 24) | (A_u_long(A_u_char(b)) << 16) |
         (A_u_long(A_u_char(c)) << 8) | A_u_long(A_u_char(d));
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------
enum : PF_Err {
  // Zero is success and every other value is an error. AEGP_SuiteHandler throws
  // PF_Err_BAD_CALLBACK_PARAM (516) as a PF_Err exception when the basic suite is null or a suite
  // cannot be acquired.
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517,
  PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------
enum : PF_Cmd {
  // The command codes run without gaps from 0 to 24. A plug-in receives one of them as the cmd
  // argument of PF_EffectMainFunc.
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_UNUSED_0 = 2,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_UPDATE_PARAMS_UI = 14,
  PF_Cmd_EVENT = 15,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
  PF_Cmd_COMPLETELY_GENERAL = 17,
  PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
  PF_Cmd_AUDIO_RENDER = 19,
  PF_Cmd_AUDIO_SETUP = 20,
  PF_Cmd_AUDIO_SETDOWN = 21,
  PF_Cmd_ARBITRARY_CALLBACK = 22,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
};

// ---------------------------------------------------------------------------
// Versions
// ---------------------------------------------------------------------------
enum : A_long {
  PF_PLUG_IN_VERSION = 13,
  PF_PLUG_IN_SUBVERS = 27,
};

enum : A_long {
  // Stages 0 to 3 fill exactly the two-bit stage field that PF_VERSION masks with 0x3.
  PF_Stage_DEVELOP = 0,
  PF_Stage_ALPHA = 1,
  PF_Stage_BETA = 2,
  PF_Stage_RELEASE = 3,
};

// Packs an effect version: version in bits 19.., subversion 15..18,
// bug-fix version 11..14, stage 9..10, build 0..8.
constexpr A_u_long PF_VERSION(A_u_long vers, A_u_long subvers, A_u_long bugvers, A_u_long stage,
                              A_u_long build) {
  // Each field is masked before it is shifted, so an oversized value wraps within its own field
  // and cannot spill into a neighbour. A subversion of 16 becomes 0, for instance. Example:
  // PF_VERSION(1, 2, 3, PF_Stage_RELEASE, 4) = 0x80000 | 0x10000 | 0x1800 | 0x600 | 4 = 0x91E04.
  return ((vers & 0x1FFFu) << 19) | ((subvers & 0xFu) << 15) | ((bugvers & 0xFu) << 11) |
         ((stage & 0x3u) << 9) | (build & 0x1FFu);
}

// Host application ids (PF_InData::appl_id).
constexpr A_long PF_APPL_ID_PREMIERE = A_long(PF_FourCC('P', 'r', 'M', 'r'));  // 0x50724D72
// The cast to A_long keeps the value positive, because the first character's byte is below 0x80.
// The value is compared with PF_InData::appl_id.
constexpr A_long PF_APPL_ID_AFTER_EFFECTS = A_long(PF_FourCC('F', 'X', 'T', 'C'));

// Registration values.
constexpr A_u_long PF_Kind_EFFECT = PF_FourCC('e', 'F', 'K', 'T');  // 0x65464B54
constexpr A_long PF_REGISTRATION_RESERVED_INFO = 8;

// ---------------------------------------------------------------------------
// Output flags
// ---------------------------------------------------------------------------
enum : PF_OutFlags {
  // The flags are single bits ORed into PF_OutData::out_flags. Bits not listed here have no name
  // in these declarations.
  PF_OutFlag_NONE = 0,
  PF_OutFlag_KEEP_RESOURCE_OPEN = 1 << 0,
  PF_OutFlag_WIDE_TIME_INPUT = 1 << 1,
  PF_OutFlag_NON_PARAM_VARY = 1 << 2,
  PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1 << 4,
  PF_OutFlag_I_DO_DIALOG = 1 << 5,
  PF_OutFlag_USE_OUTPUT_EXTENT = 1 << 6,
  PF_OutFlag_SEND_DO_DIALOG = 1 << 7,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1 << 8,
  PF_OutFlag_I_EXPAND_BUFFER = 1 << 9,
  PF_OutFlag_PIX_INDEPENDENT = 1 << 10,
  PF_OutFlag_I_WRITE_INPUT_BUFFER = 1 << 11,
  PF_OutFlag_I_SHRINK_BUFFER = 1 << 12,
  PF_OutFlag_I_AM_OBSOLETE = 1 << 21,
  PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
};

// These bits go into PF_OutData::out_flags2, which is a separate word, so they may reuse bit
// positions that out_flags also uses.
enum : PF_OutFlags2 {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS = 1 << 6,
  PF_OutFlag2_REVEALS_ZERO_ALPHA = 1 << 7,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
  PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER = 1 << 28,
};

// ---------------------------------------------------------------------------
// Pixel formats
// ---------------------------------------------------------------------------
enum : PF_PixelFormat {
  // These are opaque tags that are compared as whole words. World's DefaultFormats reports one of
  // them in ReportedFormats::ae.
  PF_PixelFormat_ARGB32 = 0x62677261,  // 'bgra' read as a little-endian word
  PF_PixelFormat_ARGB64 = 0x36316561,
  PF_PixelFormat_ARGB128 = 0x32336561,
  // World's DefaultFormats reports this value as ae for Layout::kOther.
  PF_PixelFormat_GPU_BGRA128 = 0x47343038,
  // This is the ae answer for the BGRA layouts, whose real format is given only in the pr answer.
  PF_PixelFormat_INVALID = 0x444C4F4E,
};

// The Premiere formats have the unsigned PrPixelFormat as their underlying type, while
// PF_PixelFormat is signed. That is why ReportedFormats keeps the two answers in separate fields.
enum : PrPixelFormat {
  PrPixelFormat_BGRA_4444_8u = 0x61726762,
  // World's DefaultFormats reports this value as pr for Layout::kOther.
  PrPixelFormat_BGRA_4444_16u = 0x31617267,
  PrPixelFormat_BGRA_4444_32f = 0x61724742,
  PrPixelFormat_BGRA_4444_32f_Linear = 0x4C614742,
  PrPixelFormat_VUYA_4444_8u = 0x41595556,
};

// ---------------------------------------------------------------------------
// Geometry and pixels
// ---------------------------------------------------------------------------
struct PF_LRect {
  // UnionLRect treats a rectangle with left >= right or top >= bottom as empty, so right and
  // bottom act as exclusive bounds: {0, 0, 10, 5} spans 10 columns and 5 rows.
  A_long left, top, right, bottom;
};

struct PF_Point {
  A_long h, v;
};

struct PF_RationalScale {
  // Only num is signed, so the sign of the ratio is carried by num.
  A_long num;
  A_u_long den;
};

struct PF_Pixel {
  // Alpha comes first in memory. The BGRA8 and BGRA32f structs in world.h store the same channels
  // in the reverse order.
  A_u_char alpha, red, green, blue;
};
typedef PF_Pixel PF_Pixel8;

struct PF_Pixel16 {
  A_u_short alpha, red, green, blue;
};

struct PF_PixelFloat {
  PF_FpShort alpha, red, green, blue;
};
typedef PF_PixelFloat PF_Pixel32;

// With no padding inside the structs, World::At's sizeof(P) check matches PixelSize, and arrays of
// these pixels step exactly 4, 8 or 16 bytes.
static_assert(sizeof(PF_Pixel) == 4, "PF_Pixel is four bytes");
static_assert(sizeof(PF_Pixel16) == 8, "PF_Pixel16 is eight bytes");
static_assert(sizeof(PF_PixelFloat) == 16, "PF_PixelFloat is sixteen bytes");

constexpr A_long PF_MAX_CHAN8 = 255;
constexpr A_long PF_MAX_CHAN16 = 32768;

// A world: a block of pixels the host owns.
struct PF_LayerDef {
  // World stores its own identity here so that the host's pixel-format queries can find the world
  // again, even from a copy of the record.
  void* reserved0;
  void* reserved1;
  void* world_flags_ref;
  void* data;       // first pixel of the first row
  // Pixel (x, y) lies at data + y*rowbytes + x*pixel size. With rows of 16 bytes stored bottom-up,
  // rowbytes is -16, so row 2 lies 32 bytes below data.
  A_long rowbytes;  // signed byte distance from one row to the next
  A_long width;
  A_long height;
  PF_LRect extent_hint;  // area of interest
  // World sets kWorldFlagDeep (bit 0) in this field on worlds whose channels are 16 bits.
  A_long world_flags;
  void* platform_ref;
  PF_RationalScale pix_aspect_ratio;
  A_long origin_x;
  A_long origin_y;
  // This field holds PF_LayerDefault_MYSELF or PF_LayerDefault_NONE.
  A_long dephault;  // default of a layer parameter
};
typedef PF_LayerDef PF_EffectWorld;

constexpr A_long PF_LayerDefault_MYSELF = -1;
constexpr A_long PF_LayerDefault_NONE = 0;

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------
enum : PF_ParamType {
  // The parameter type codes skip 16 and 17, so POINT_3D is 18. param_type in PF_ParamDef selects
  // which member of PF_ParamDefUnion is meaningful.
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6,
  PF_Param_POPUP = 7,
  PF_Param_CUSTOM = 8,
  PF_Param_NO_DATA = 9,
  PF_Param_FLOAT_SLIDER = 10,
  PF_Param_ARBITRARY_DATA = 11,
  PF_Param_PATH = 12,
  PF_Param_GROUP_START = 13,
  PF_Param_GROUP_END = 14,
  PF_Param_BUTTON = 15,
  PF_Param_POINT_3D = 18,
};

enum : PF_ValueDisplayFlags {
  PF_ValueDisplayFlag_NONE = 0,
  PF_ValueDisplayFlag_PERCENT = 1 << 0,
  PF_ValueDisplayFlag_PIXEL = 1 << 1,
};

constexpr PF_FpShort AEFX_AUDIO_DEFAULT_CURVE_TOLERANCE = 0.05f;

// The lengths do not count the terminating NUL. Every array is declared with length + 1, which
// gives 32 or 256 bytes.
constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
constexpr int PF_MAX_PARAM_VALUE_LEN = 31;
constexpr int PF_MAX_PARAM_DESCRIPTION_LEN = 31;
constexpr int PF_MAX_EFFECT_MSG_LEN = 255;
constexpr int PF_MAX_EFFECT_NAME_LEN = 31;

struct PF_SliderDef {
  PF_ParamValue value;
  A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
  A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
  PF_ParamValue valid_min, valid_max;
  PF_ParamValue slider_min, slider_max;
  PF_ParamValue dephault;
};

struct PF_FixedSliderDef {
  // The fields are PF_Fixed, so a slider value of 1.5 is stored as 98304 (1.5 times 65536).
  PF_Fixed value;
  A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
  A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
  PF_Fixed valid_min, valid_max;
  PF_Fixed slider_min, slider_max;
  PF_Fixed dephault;
  A_short precision;
  A_short display_flags;
};

struct PF_FloatSliderDef {
  PF_FpLong value;
  PF_FpLong phase;
  A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
  PF_FpShort valid_min, valid_max;
  PF_FpShort slider_min, slider_max;
  PF_FpShort dephault;
  PF_Precision precision;
  PF_ValueDisplayFlags display_flags;
  PF_FSliderFlags fs_flags;
  PF_FpShort curve_tolerance;
  PF_FpShort useExponent;
  PF_FpShort exponent;
};

struct PF_AngleDef {
  // Angles are PF_Fixed too, so 90 degrees is stored as 90 * 65536 = 5898240.
  PF_Fixed value;
  PF_Fixed dephault;
  PF_Fixed valid_min, valid_max;
};

struct PF_CheckBoxDef {
  PF_ParamValue value;
  PF_Boolean dephault;
  A_char reserved;
  A_short reserved1;
  // id and nameptr share storage, so only one of them holds a meaningful value at a time.
  union {
    A_u_long id;
    const A_char* nameptr;
  } u;
};

struct PF_ColorDef {
  PF_Pixel value;
  PF_Pixel dephault;
};

struct PF_PointDef {
  PF_Fixed x_value;
  PF_Fixed y_value;
  // These three reserved bytes, together with restrict_bounds, fill a four-byte slot before the
  // next PF_Fixed.
  A_char reserved[3];
  PF_Boolean restrict_bounds;
  PF_Fixed x_dephault;
  PF_Fixed y_dephault;
};

struct PF_PopupDef {
  PF_ParamValue value;
  A_short num_choices;
  A_short dephault;
  union {
    A_u_long id;
    const A_char* namesptr;
  } u;
};

// The union is as large as its largest member, so a PF_ParamDef has room for any parameter kind.
union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_FixedSliderDef fd;
  PF_AngleDef ad;
  PF_CheckBoxDef bd;
  PF_ColorDef cd;
  PF_PointDef td;
  PF_PopupDef pd;
  PF_FloatSliderDef fs_d;
};

struct PF_ParamDef {
  union {
    A_long id;
    A_long change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
};
typedef PF_ParamDef* PF_ParamDefPtr;
// PF_ParamList is a pointer to the first element of an array of parameter pointers, which is the
// shape of the params[] argument of PF_EffectMainFunc.
typedef PF_ParamDef** PF_ParamList;

// ---------------------------------------------------------------------------
// Callbacks carried by PF_InData
// ---------------------------------------------------------------------------
struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
};

struct PF_ANSICallbacks {
  A_char* (*strcpy)(A_char* dst, const A_char* src);
  A_long (*sprintf)(A_char* dst, const A_char* fmt, ...);
};

struct PF_UtilCallbacks {
  // Sizes are 64 bits wide, so a handle can exceed 4 GB. As PF_Handle's own comment says, a handle
  // points to the pointer to its block.
  PF_Handle (*host_new_handle)(A_u_longlong size);
  void* (*host_lock_handle)(PF_Handle h);
  void (*host_unlock_handle)(PF_Handle h);
  void (*host_dispose_handle)(PF_Handle h);
  A_u_longlong (*host_get_handle_size)(PF_Handle h);
  // The handle is passed by address so that the callback can store a new handle in it.
  PF_Err (*host_resize_handle)(A_u_longlong new_size, PF_Handle* handle);
  PF_ANSICallbacks ansi;
};

// The host's basic suite: the door to every other suite.
struct SPBasicSuite {
  // AEGP_SuiteHandler counts a nonzero SPErr or a null suite as a failure. If the result is zero
  // but the suite is null, it still calls ReleaseSuite before it throws.
  SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, A_long version);
};

struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  A_long quality;
  A_u_long version_major;
  A_u_long version_minor;
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale;
  PF_Field field;
  A_long width;
  A_long height;
  PF_LRect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_InFlags in_flags;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  // AEGP_SuiteHandler throws PF_Err_BAD_CALLBACK_PARAM if it is constructed with a null basic
  // suite.
  SPBasicSuite* pica_basicP;
};

struct PF_OutData {
  A_u_long my_version;
  A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  PF_OutFlags2 out_flags2;
};

// ---------------------------------------------------------------------------
// Smart rendering
// ---------------------------------------------------------------------------
struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  PF_ChannelMask channel_mask;
  // The unused bytes fill the rest of a four-byte slot after the one-byte flag, so reserved starts
  // on a four-byte boundary.
  PF_Boolean preserve_rgb_of_zero_alpha;
  A_char unused[3];
  A_long reserved[4];
};

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  A_long solid;
  PF_Boolean reservedB[3];
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
};

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
};

struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  PF_Boolean reserved;
  A_short flags;
  // The data pointer and its deleter travel together. Whoever discards pre_render_data can
  // therefore free it without knowing its type.
  void* pre_render_data;
  void (*delete_pre_render_data_func)(void*);
};

struct PF_PreRenderCallbacks {
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                           const PF_RenderRequest* req, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_CheckoutResult* checkout_result);
};

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  // This has the same void* type as PF_PreRenderOutput::pre_render_data.
  void* pre_render_data;
};

struct PF_SmartRenderCallbacks {
  // checkout_id is an A_long, like the checkout_id passed to checkout_layer. The pixels come back
  // through the PF_EffectWorld** out parameter.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id,
                                  PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------
typedef PF_Err (*PF_EffectMainFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                    PF_ParamDef* params[], PF_LayerDef* output, void* extra);

// The host's registration callback, handed to PluginDataEntryFunction.
typedef PF_Err (*PF_PluginDataCB)(void* inPtr, const A_char* name, const A_char* match_name,
                                  const A_char* category, const A_char* entry_point_name,
                                  A_long kind, A_long api_version, A_long api_subversion,
                                  A_long reserved_info);

// The registration callback and the basic suite both arrive through this function, with the basic
// suite typed only as void*.
typedef PF_Err (*PF_PluginDataEntryFunc)(void* inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                         void* inSPBasicSuitePtr, const A_char* inHostName,
                                         const A_char* inHostVersion);
